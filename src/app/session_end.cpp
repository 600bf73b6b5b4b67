// The end of a session by a signal, and the recovery copies that keep a modified show
// safe until it is saved.
#include <QApplication>
#include <QFile>
#include <QTimer>

#include "app/main_window.h"
#include "app/recovery_copy.h"
#include "show/show_data.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

namespace kalvero {

namespace {

const QString kRecoveryQuestion = QString::fromUtf8("Copie de secours trouvée\npour « %1 ».\nLa reprendre ?");
const QString kFileError = QStringLiteral("File I/O Error");
// How often dialogs that the unwinding code opens still are closed, once the session ends.
constexpr int kCloseAgainMs = 50;

QString ShowNameText(const std::string& showPath) {
    return QFile::decodeName(QByteArray::fromStdString(ShowNameFromPath(showPath)));
}

}  // namespace

void CKalveroDlg::KeepRecoveryCopy(bool modified) {
    if (!modified) {
        if (recoveryTimer_ != nullptr) recoveryTimer_->stop();
        return;
    }
    if (sessionEnded_ || !theShowState.showOpen) return;
    if (recoveryTimer_ == nullptr) {
        recoveryTimer_ = new QTimer(this);
        recoveryTimer_->setSingleShot(true);
        recoveryTimer_->setInterval(kRecoveryDelayMs);
        connect(recoveryTimer_, &QTimer::timeout, this, &CKalveroDlg::CopyModifiedShow);
    }
    // Not started again while it runs: a copy is due at most the delay after the first
    // edit since the last copy, however often the operator edits meanwhile.
    if (!recoveryTimer_->isActive()) recoveryTimer_->start();
}

void CKalveroDlg::CopyModifiedShow() {
    if (recoveryTimer_ != nullptr) recoveryTimer_->stop();
    if (!theShowState.showOpen || !theShowState.modified) return;
    // A copy that cannot be written is tried again after the next edit; nobody is there
    // to be told during a performance.
    WriteRecoveryCopy(theShowState.showPath, theShowHeader, theCueTable);
}

void CKalveroDlg::CloseDialogsAbove() {
    // Each dialog that closes hands the top of the stack to the one below it.
    for (int guard = 0; guard < 64; ++guard) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == this) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
        // A modal window that stays (it refused to close) is left to the closer timer.
        if (QApplication::activeModalWidget() == modal && modal->isVisible()) return;
    }
}

void CKalveroDlg::EndSession() {
    if (sessionEnded_) return;
    sessionEnded_ = true;
    if (recoveryTimer_ != nullptr) recoveryTimer_->stop();
    // First, while nothing has moved yet: the show as the operator left it.
    if (theShowState.showOpen && theShowState.modified) {
        WriteRecoveryCopy(theShowState.showPath, theShowHeader, theCueTable);
    }
    // Every open dialog ends as Escape would end it, so no question waits for an answer
    // and no edit half made is taken.
    CloseDialogsAbove();
    // The code below a dialog that closed may open another before it returns.
    auto* closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [this] { CloseDialogsAbove(); });
    closer->start(kCloseAgainMs);
    EndWindow();
}

void CKalveroDlg::OfferRecoveryCopy(const RecoveryCopy& copy) {
    const int answer = PMessageBox(this, kRecoveryQuestion.arg(ShowNameText(copy.showPath)),
                                   MB_YESNO | MB_ICONQUESTION | MB_FOCUSYES);
    if (answer == IDNO) DiscardRecoveryCopy(copy.showPath);
    if (answer != IDYES) return;
    // The show as it was stays when the copy cannot be read.
    ShowHeader header;
    if (!ReadIntoSpare(copy.copyPath, header)) {
        PMessageBox(this, kFileError, MB_ICONERROR);
        return;
    }
    // The show's file stays as it is on disk; the recovered show is what a save writes.
    {
        CueEngine::ShowEdit edit(engine_);
        TakeSpare(header);
        edit.ShowReplaced();
        outputs_.ShowReplaced();
    }
    StartHistory(true);
    RefillList();
}

void CKalveroDlg::OfferRecoveredShow() {
    if (theShowState.showOpen) return;
    const std::optional<RecoveryCopy> copy = NewestRecoveryCopy();
    if (!copy) return;
    const int answer = PMessageBox(this, kRecoveryQuestion.arg(ShowNameText(copy->showPath)),
                                   MB_YESNO | MB_ICONQUESTION | MB_FOCUSYES);
    if (answer == IDNO) DiscardRecoveryCopy(copy->showPath);
    if (answer != IDYES) {
        FocusList();
        return;
    }
    ShowHeader header;
    if (!ReadIntoSpare(copy->copyPath, header)) {
        PMessageBox(this, kFileError, MB_ICONERROR);
        FocusList();
        return;
    }
    AdoptShow(copy->showPath, [&] { TakeSpare(header); });
    StartHistory(true);
    ReopenOutputs();
    FocusList();
}

}  // namespace kalvero
