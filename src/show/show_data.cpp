/*
 * Gives the shared show objects storage; both tables start without records.
 */
#include "show/show_data.h"

namespace kalvero {

ShowHeader theShowHeader{};
CueTable theCueTable;
CueTable theSpareCueTable;
ShowState theShowState;
PiMutex theShowLock;

}  // namespace kalvero
