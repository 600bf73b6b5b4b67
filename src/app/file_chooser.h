// How the show file commands ask for a file name: the real chooser is Qt's own file
// dialog (not the desktop's) in the program's dark colours, set up as the settings say;
// tests replace it to script the choices.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kalvero {

struct FileDialogSettings {
    QString title;                 // "New Kalvero File" / "Open Kalvero File"
    QString filter;                // "Kalvero Files  (*.kvo)"
    QString defaultSuffix;         // "kvo" for a new file, empty otherwise
    bool forSaving = false;        // a save dialog (true) or an open dialog
    bool overwritePrompt = false;  // ask before an existing file is chosen to be replaced
    bool fileMustExist = false;    // only existing files can be chosen
    bool createPrompt = false;     // ask before a file that does not exist is created
    QString folder;                // where the dialog starts; empty: the working folder
};

FileDialogSettings NewShowDialogSettings();
FileDialogSettings OpenShowDialogSettings();
// Save Show's other name, when the show's file was changed by another program: a save
// dialog as New Show's, without the question before a new file is created.
FileDialogSettings SaveAsDialogSettings();

// Answers true with the chosen path, or false when the user cancelled. path comes in
// as the name to offer (empty at first).
using FileChooser = std::function<bool(QWidget* owner, const FileDialogSettings& settings, QString& path)>;

// Asks for a file through the chooser. With createPrompt, a name that does not exist
// is confirmed first ("This file does not exist.\nCreate the file?", Yes/No, in the
// program's message box); any other answer than Yes goes back to the chooser, as a
// dialog that stays open would.
bool ChooseFile(QWidget* owner, const FileDialogSettings& settings, QString& path);

// Replaces the chooser (an empty function restores the real dialog).
void SetFileChooser(FileChooser chooser);

}  // namespace kalvero
