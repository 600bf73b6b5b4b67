// New Show, Open Show and Save Show of the main window.
#include <QFile>
#include <filesystem>

#include "app/file_chooser.h"
#include "app/main_window.h"
#include "app/recovery_copy.h"
#include "show/show_data.h"
#include "show/show_file.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

namespace kalvero {

namespace {

const QString kFileError = QStringLiteral("File I/O Error");
const QString kSaveQuestion = QString::fromUtf8("Le Show a été modifié.\nSauvegarder ?");
// Save Show over a file that another program changed since it was opened or saved here.
// No, where the focus starts, keeps that file and offers another name.
const QString kReplaceChangedQuestion = QString::fromUtf8(
    "Le fichier a été modifié\npar un autre programme.\nLe remplacer ?\n( Non : sous un autre nom )");

// The chosen path as the bytes the file system uses.
std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The file's name without its folder, as the feedback port hears it.
std::string_view FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

}  // namespace

void CKalveroDlg::SetTitleFromShowName() {
    if (!theShowState.showOpen) return;
    QString title =
        QStringLiteral("Kalvero    -    %1").arg(QFile::decodeName(theShowState.showName.c_str()));
    // The role goes into the title too, where a window list shows it.
    if (!roleShown_.isEmpty()) title += QStringLiteral("    -    ") + roleShown_;
    // What an undo would do is never a guess.
    const QString hint = UndoHint();
    if (!hint.isEmpty()) title += QStringLiteral("    -    ") + hint;
    setWindowTitle(title);
}

bool CKalveroDlg::OfferToSave() {
    if (!theShowState.modified) return true;
    const int answer = PMessageBox(this, kSaveQuestion, MB_YESNO | MB_ICONEXCLAMATION | MB_FOCUSYES);
    if (answer == IDNO) return true;
    // Escape or the close box (or a box that could not be shown) answers neither:
    // the operator stays with the show, nothing is discarded.
    if (answer != IDYES) return false;
    OnSaveShow();
    return !theShowState.modified;
}

bool CKalveroDlg::ChooseReplacementShow(FileDialogSettings settings, std::string& path) {
    // With a show open, the dialog starts in its folder, where the next show most
    // likely is.
    if (theShowState.showOpen && !theShowState.showPath.empty()) {
        settings.folder = QFile::decodeName(
            QByteArray::fromStdString(std::filesystem::path(theShowState.showPath).parent_path().native()));
    }
    QString chosen;
    if (!ChooseFile(this, settings, chosen)) return false;
    // A save that failed, or a question left without an answer, keeps the open show.
    if (theShowState.showOpen && !OfferToSave()) return false;
    path = PathBytes(chosen);
    return true;
}

void CKalveroDlg::RememberShowFile() {
    showFile_ = ReadShowFileIdentity(theShowState.showPath);
    // Two machines compare the shows they play by this digest.
    engine_.SetShowDigest(showFile_.known ? showFile_.crc32 : 0);
}

bool CKalveroDlg::ReadIntoSpare(const std::string& path, ShowHeader& header) {
    // The spare table is held only while the file is read; it then goes with the old
    // cues. The file is read without the show lock, so a chain of the open show keeps
    // its time.
    header = theShowHeader;
    if (!theSpareCueTable.Allocate()) return false;
    theSpareCueTable.Clear();
    if (ReadShowFile(path, header, theSpareCueTable)) return true;
    theSpareCueTable.Release();
    return false;
}

void CKalveroDlg::TakeSpare(const ShowHeader& header) {
    theCueTable.Swap(theSpareCueTable);
    theShowHeader = header;
    theSpareCueTable.Release();
}

void CKalveroDlg::ResendFeedbackState() {
    if (theShowState.showOpen) outputs_.SendShow(FileNameOf(theShowState.showPath));
    engine_.ResendSelection();
}

void CKalveroDlg::AdoptShow(const std::string& path, const std::function<void()>& commit) {
    // The show given up was saved or its changes were declined: its copy is no longer
    // wanted.
    if (theShowState.showOpen) DiscardRecoveryCopy(theShowState.showPath);
    {
        // The show changes between two moments of the engine: a waiting chain ends and
        // fires nothing of either show, and the first row is the next cue.
        CueEngine::ShowEdit edit(engine_);
        commit();
        edit.ShowReplaced();
        theShowState.showOpen = true;
        outputs_.ShowReplaced();
        // The feedback port hears the file's name without its folder, then (as the edit
        // ends) the selection.
        outputs_.SendShow(FileNameOf(path));
    }
    theShowState.showPath = path;
    theShowState.showName = ShowNameFromPath(path);
    RememberShowFile();
    StartHistory(false);
    RefillList();
    list_->scrollToTop();
}

void CKalveroDlg::OnNewShow() {
    std::string path;
    if (!ChooseReplacementShow(NewShowDialogSettings(), path)) {
        FocusList();
        return;
    }
    // The new, empty show (the header without cues) is written before the open one is
    // given up, so a failed write leaves the open show as it was.
    if (!WriteShowFile(path, theShowHeader, theCueTable, false)) {
        PMessageBox(this, kFileError, MB_ICONERROR);
        FocusList();
        return;
    }
    AdoptShow(path, [] { theCueTable.Clear(); });
    FocusList();
}

void CKalveroDlg::OnOpenShow() {
    std::string path;
    if (!ChooseReplacementShow(OpenShowDialogSettings(), path)) {
        FocusList();
        return;
    }
    OpenShow(path);
}

void CKalveroDlg::OpenShow(const std::string& path) {
    // The open show is replaced only when the whole file has been read and checked.
    ShowHeader header;
    if (!ReadIntoSpare(path, header)) {
        PMessageBox(this, kFileError, MB_ICONERROR);
        FocusList();
        return;
    }
    AdoptShow(path, [&] { TakeSpare(header); });
    // A copy left by a session that ended with this show modified is offered first, so
    // that the outputs open as the recovered show says.
    if (const std::optional<RecoveryCopy> copy = FindRecoveryCopy(path)) OfferRecoveryCopy(*copy);
    ReopenOutputs();
    FocusList();
}

bool CKalveroDlg::ChooseSaveAsPath(std::string& path) {
    FileDialogSettings settings = SaveAsDialogSettings();
    settings.folder = QFile::decodeName(
        QByteArray::fromStdString(std::filesystem::path(theShowState.showPath).parent_path().native()));
    QString chosen;
    if (!ChooseFile(this, settings, chosen)) return false;
    path = PathBytes(chosen);
    return true;
}

void CKalveroDlg::OnSaveShow() {
    if (!ShowOpenOrComplain()) return;
    std::string path = theShowState.showPath;
    // Another writer's file is replaced only when the operator says so; the answer that
    // keeps it (where the focus starts) saves under another name instead.
    if (ShowFileChangedSince(path, showFile_)) {
        const int answer = PMessageBox(this, kReplaceChangedQuestion, MB_YESNO | MB_ICONEXCLAMATION);
        if (answer != IDYES && (answer != IDNO || !ChooseSaveAsPath(path))) {
            FocusList();
            return;
        }
    }
    if (!WriteShowFile(path, theShowHeader, theCueTable, true)) {
        PMessageBox(this, kFileError, MB_ICONERROR);
        FocusList();
        return;
    }
    // The copy of the show's old name goes with the save; a show saved under another
    // name is that file from now on.
    DiscardRecoveryCopy(theShowState.showPath);
    if (path != theShowState.showPath) {
        theShowState.showPath = path;
        theShowState.showName = ShowNameFromPath(path);
        SetTitleFromShowName();
        DiscardRecoveryCopy(path);
    }
    RememberShowFile();
    MarkSaved();
    FocusList();
}

}  // namespace kalvero
