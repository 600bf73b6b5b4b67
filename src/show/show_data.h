// The one show of the process: its header, its cue table and its state. Every
// window works on these directly, on the user-interface thread; the cue engine's thread
// reads the table and the header under theShowLock, which the window holds while it
// changes them.
#pragma once

#include "show/cue_table.h"
#include "show/show_lock.h"
#include "show/show_records.h"
#include "show/show_state.h"

namespace kalvero {

extern ShowHeader theShowHeader;
extern CueTable theCueTable;
extern ShowState theShowState;
// A second cue table, obtained only while a show file is read into it: the show is put
// in place only when it has been read completely (OpenShowFile).
extern CueTable theSpareCueTable;
extern PiMutex theShowLock;

}  // namespace kalvero
