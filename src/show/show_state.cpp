#include "show/show_state.h"

namespace kalvero {

std::string ShowNameFromPath(const std::string& path) {
    std::string name = path;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

}  // namespace kalvero
