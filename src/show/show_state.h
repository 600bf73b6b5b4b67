// Whether a show is open, whether it has unsaved changes, and which file it is.
#pragma once

#include <string>

namespace kalvero {

inline constexpr std::size_t kMaxPathChars = 260;

struct ShowState {
    bool showOpen = false;
    bool modified = false;
    std::string showPath;  // full path as the file chooser returned it
    std::string showName;  // file name of showPath without folder and extension
};

// The file name of a path without its folder and its last extension.
std::string ShowNameFromPath(const std::string& path);

}  // namespace kalvero
