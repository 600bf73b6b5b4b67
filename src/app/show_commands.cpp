// New Show, Open Show and Save Show of the main window.
#include <QFile>
#include <filesystem>

#include "app/file_chooser.h"
#include "app/main_window.h"
#include "show/show_data.h"
#include "show/show_file.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

namespace kalvero {

namespace {

const QString kFileError = QStringLiteral("File I/O Error");
const QString kSaveQuestion = QString::fromUtf8("Le Show a été modifié.\nSauvegarder ?");

// The chosen path as the bytes the file system uses.
std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

void CKalveroDlg::SetTitleFromShowName() {
    setWindowTitle(
        QStringLiteral("Kalvero    -    %1").arg(QFile::decodeName(theShowState.showName.c_str())));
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

template <typename Commit>
void CKalveroDlg::AdoptShow(const std::string& path, Commit commit) {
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
        const std::size_t slash = path.rfind('/');
        outputs_.SendShow(slash == std::string::npos ? std::string_view(path)
                                                     : std::string_view(path).substr(slash + 1));
    }
    theShowState.showPath = path;
    theShowState.showName = ShowNameFromPath(path);
    SetTitleFromShowName();
    SetModified(false);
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
    // The open show is replaced only when the whole file has been read and checked; it
    // is read without the show lock, so a chain of the open show keeps its time. The
    // spare table is held only while the file is read; it then goes with the old cues.
    ShowHeader header = theShowHeader;
    bool opened = theSpareCueTable.Allocate();
    if (opened) {
        theSpareCueTable.Clear();
        opened = ReadShowFile(path, header, theSpareCueTable);
    }
    if (!opened) {
        theSpareCueTable.Release();
        PMessageBox(this, kFileError, MB_ICONERROR);
        FocusList();
        return;
    }
    AdoptShow(path, [&] {
        theCueTable.Swap(theSpareCueTable);
        theShowHeader = header;
    });
    theSpareCueTable.Release();
    ReopenOutputs();
    FocusList();
}

void CKalveroDlg::OnSaveShow() {
    if (!ShowOpenOrComplain()) return;
    if (WriteShowFile(theShowState.showPath, theShowHeader, theCueTable, true)) {
        SetModified(false);
    } else {
        PMessageBox(this, kFileError, MB_ICONERROR);
    }
    FocusList();
}

}  // namespace kalvero
