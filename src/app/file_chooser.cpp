/*
 * Asks the user for a show file's path. The settings functions describe one dialog each, and
 * ChooseFile runs the dialog they describe, through an installed chooser if there is one and Qt's
 * dialog otherwise. The create question is asked here, after either of them returns, so a
 * replacement chooser does not skip it.
 */
#include "app/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/color_scheme.h"
#include "ui/message_box.h"

namespace kalvero {

namespace {

// New Show and Open Show offer the same single filter.
const QString kShowFileFilter = QStringLiteral("Kalvero Files  (*.kvo)");
const QString kCreateQuestion = QStringLiteral("This file does not exist.\nCreate the file?");

FileChooser& Chooser() {
    static FileChooser chooser;
    return chooser;
}

bool RealChooser(QWidget* owner, const FileDialogSettings& settings, QString& path) {
    QFileDialog dialog(owner, settings.title);
    // Qt's own dialog, whose controls take the program's dark colours; the desktop's
    // dialog would open light in a dark booth.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilter(settings.filter);
    dialog.setAcceptMode(settings.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(settings.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt appends the suffix to a name typed without one: with "kvo", "intro" comes back as
    // "intro.kvo", the name ChooseFile then looks up on disk.
    if (!settings.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(settings.defaultSuffix);
    if (!settings.folder.isEmpty()) dialog.setDirectory(settings.folder);
    // On a repeat after a declined create question, path still holds the declined name, so the
    // dialog reopens with it filled in.
    if (!path.isEmpty()) dialog.selectFile(path);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    ApplyDialogLook(&dialog, PALETTE_DIALOG);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    path = files.front();
    return true;
}

}  // namespace

FileDialogSettings NewShowDialogSettings() {
    FileDialogSettings s;
    s.title = QStringLiteral("New Kalvero File");
    s.filter = kShowFileFilter;
    s.defaultSuffix = QStringLiteral("kvo");
    s.forSaving = true;
    s.overwritePrompt = true;
    s.fileMustExist = false;
    s.createPrompt = true;
    return s;
}

FileDialogSettings OpenShowDialogSettings() {
    FileDialogSettings s;
    s.title = QStringLiteral("Open Kalvero File");
    s.filter = kShowFileFilter;
    s.forSaving = false;
    s.overwritePrompt = true;
    s.fileMustExist = true;
    return s;
}

// Keeps New Show's suffix and overwrite prompt, but a name not yet on disk is accepted without a
// question.
FileDialogSettings SaveAsDialogSettings() {
    FileDialogSettings s = NewShowDialogSettings();
    s.title = QStringLiteral("Save Kalvero File As");
    s.createPrompt = false;
    return s;
}

// On false, path may still have changed: it keeps a name whose creation was declined before the
// user cancelled.
bool ChooseFile(QWidget* owner, const FileDialogSettings& settings, QString& path) {
    for (;;) {
        const bool chosen = Chooser() ? Chooser()(owner, settings, path) : RealChooser(owner, settings, path);
        if (!chosen) return false;
        if (!settings.createPrompt || QFileInfo::exists(path)) return true;
        if (PMessageBox(owner, kCreateQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES) return true;
    }
}

// An empty chooser brings Qt's dialog back.
void SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

}  // namespace kalvero
