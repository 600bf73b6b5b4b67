// Where the manual lives: the help location text built from programFilesFolder, its
// three parts (file, topic, viewer window), and where the help window goes on screen.
#pragma once

#include <QRect>
#include <QString>
#include <cstddef>
#include <string>

namespace kalvero {

inline constexpr std::size_t MAX_PATH = 260;

// The folder that holds the installed program's folder (<folder>/Kalvero/Kalvero). Set
// at start from the install prefix chosen at build time; the help location is built
// from it.
extern std::string programFilesFolder;

// Reads programFilesFolder afresh from the build-time install prefix, as the main window
// does when it initialises. False when there is no folder to read.
bool ReadProgramFilesFolder();

// The form of the help location; %s is the folder.
inline constexpr const char* kHelpLocationFormat = "%s/Kalvero/Kalvero.qch::/MainHeader.html>MainWnd";

// Formats the help location for folder into buffer (MAX_PATH characters with the
// terminator). A location that would not fit is refused, not cut: the buffer is left
// empty and the answer is false, so a shortened path never names some other file.
bool FormatHelpLocation(char (&buffer)[MAX_PATH], const std::string& folder);

// The three parts of a help location "FILE::TOPIC>WINDOW". The window part may be
// missing; the topic then runs to the end. False for a text without "::".
struct HelpLocation {
    QString file;
    QString topic;
    QString window;
};
bool ParseHelpLocation(const char* location, HelpLocation* parts);

inline constexpr int kHelpWindowWidth = 1184;
inline constexpr int kHelpWindowHeight = 464;

// The help window's place, centred on the main window's rectangle (left, top, right,
// bottom, with right = x + width and bottom = y + height), divisions truncating toward
// zero and no clamping to the screen.
QRect HelpWindowRect(int left, int top, int right, int bottom);

}  // namespace kalvero
