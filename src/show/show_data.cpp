#include "show/show_data.h"

namespace kalvero {

ShowHeader theShowHeader{};
CueTable theCueTable;
ShowState theShowState;

}  // namespace kalvero
