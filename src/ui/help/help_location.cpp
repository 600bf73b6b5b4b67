#include "ui/help/help_location.h"

#include <cstdio>
#include <cstring>

#ifndef KALVERO_PROGRAM_FILES_FOLDER
#define KALVERO_PROGRAM_FILES_FOLDER "/opt"
#endif

namespace kalvero {

std::string programFilesFolder = KALVERO_PROGRAM_FILES_FOLDER;

bool ReadProgramFilesFolder() {
    programFilesFolder = KALVERO_PROGRAM_FILES_FOLDER;
    return !programFilesFolder.empty();
}

bool FormatHelpLocation(char (&buffer)[MAX_PATH], const std::string& folder) {
    std::memset(buffer, 0, sizeof buffer);
    // A folder with an embedded NUL would silently name a shorter path.
    if (folder.find('\0') != std::string::npos) return false;
    const int written = std::snprintf(buffer, sizeof buffer, kHelpLocationFormat, folder.c_str());
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) {
        std::memset(buffer, 0, sizeof buffer);
        return false;
    }
    return true;
}

bool ParseHelpLocation(const char* location, HelpLocation* parts) {
    if (location == nullptr || parts == nullptr) return false;
    const QString text = QString::fromUtf8(location);
    // The topic and window parts are fixed and short; the folder may hold anything,
    // so the separators are looked for from the end.
    int windowAt = text.lastIndexOf(QLatin1Char('>'));
    const int topicAt = text.lastIndexOf(QLatin1String("::"), windowAt < 0 ? -1 : windowAt);
    if (topicAt < 0) return false;
    if (windowAt < topicAt) windowAt = -1;
    parts->file = text.left(topicAt);
    if (windowAt < 0) {
        parts->topic = text.mid(topicAt + 2);
        parts->window.clear();
    } else {
        parts->topic = text.mid(topicAt + 2, windowAt - topicAt - 2);
        parts->window = text.mid(windowAt + 1);
    }
    return !parts->file.isEmpty();
}

QRect HelpWindowRect(int left, int top, int right, int bottom) {
    const int x = left - (left - right + kHelpWindowWidth) / 2;
    const int y = top - (top - bottom + kHelpWindowHeight) / 2;
    return QRect(x, y, kHelpWindowWidth, kHelpWindowHeight);
}

}  // namespace kalvero
