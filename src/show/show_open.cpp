/*
 * Loads a show in two stages, filling spare storage first and exchanging it with the open show
 * only after success.
 */
#include "show/show_open.h"

namespace kalvero {

bool OpenShowFile(const std::string& path, ShowHeader& header, CueTable& table, CueTable& spare,
                  ShowFileError* error) {
    spare.Clear();
    ShowHeader read = header;
    if (!ReadShowFile(path, read, spare, error)) {
        spare.Clear();
        return false;
    }
    table.Swap(spare);
    header = read;
    return true;
}

}  // namespace kalvero
