// The context-help command of the main window: a pop-up menu with "Help ..." (the
// manual in the help window) and "About ..." (the About box).
#pragma once

#include <QPoint>

class QMenu;
class QWidget;

namespace kalvero {

inline constexpr int ID_HELP_TOPICS = 32771;  // "Help ..."
inline constexpr int ID_HELP_ABOUT = 32772;   // "About ..."

// An empty pop-up menu with "Help ..." (32771) and then "About ..." (32772); each
// action's data and object name carry its command.
QMenu* CreateHelpMenu(QWidget* parent);

// Shows the help menu with its top-left corner at globalPos and answers the chosen
// command, or 0 when the menu was dismissed.
int TrackHelpMenu(QWidget* owner, const QPoint& globalPos);

// The whole command: the menu at the mouse cursor, then the chosen entry.
void OnContextHelp(QWidget* mainWindow, QWidget* cueList);

// Connects the context-help command to the main window: the caption's help button
// where the window system shows one, the F1 key, and a right click on the window's
// background (a right click on the cue list, or inside it, is left to the list).
// Call it once, while the window is being built.
void InstallContextHelp(QWidget* mainWindow, QWidget* cueList);

// One entry of the menu: 32771 shows the manual, 32772 the About box followed by the
// keyboard focus on the cue list; anything else does nothing.
void RunHelpCommand(int command, QWidget* mainWindow, QWidget* cueList);

// "Help ...": opens the manual at its main topic in the help window, centred on
// mainWindow at 1184 x 464. Nothing is shown, and no message, without a help file.
void ShowHelpTopic(QWidget* mainWindow);

}  // namespace kalvero
