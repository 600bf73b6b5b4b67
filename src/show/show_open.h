// Opening a show file in place of the show in memory, so that a file that cannot be
// read or is refused never costs the show that is open.
#pragma once

#include <string>

#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/show_records.h"

namespace kalvero {

// Reads path into spare (cleared first) and a copy of header. Only when the whole
// file has been read and checked are they put in place: table and spare exchange
// their records, so spare then holds the cues that were replaced, and header takes
// the copy. On failure table and header are untouched and spare is left empty.
bool OpenShowFile(const std::string& path, ShowHeader& header, CueTable& table, CueTable& spare,
                  ShowFileError* error = nullptr);

}  // namespace kalvero
