#include "setup/osc_port_name_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <mutex>
#include <string>

#include "show/show_data.h"
#include "show/show_lock.h"
#include "show/show_records.h"
#include "show/text_codec.h"
#include "ui/color_scheme.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

namespace kalvero {

COscPortNameDialog::COscPortNameDialog(QWidget* parent)
    : CDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Enter Name :"));
    SetTemplateSize(56, 22);
    edit_ = AddRecordTextEdit(1100, 12, 4, 32, 12);
    ApplyDialogLook(this, PALETTE_DIALOG);
    FitTitle();
}

void COscPortNameDialog::FitTitle() {
    const int wanted = TitleRoom(font(), windowTitle());
    if (width() < wanted) setFixedWidth(wanted);
}

int COscPortNameDialog::TitleRoom(const QFont& font, const QString& title) {
    // Window managers draw the title in bold, no larger than the dialog font, beside the
    // window's icon and up to three buttons (minimise, maximise, close, also on a window
    // that asks for only the last), each about as wide as the bar is high, with padding
    // between them worth two more; a window narrower than that gets its title cut to "...".
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int bar = metrics.height() + 6;
    return metrics.horizontalAdvance(title) + 6 * bar + 2 * metrics.averageCharWidth();
}

bool COscPortNameDialog::OnInitDialog() {
    PlaceOnLabel();
    edit_->setMaxLength(kNameEntryMaxChars);
    SetEditText(edit_, name);
    edit_->setFocus();
    return true;
}

void COscPortNameDialog::OnShown() {
    PlaceOnLabel();
}

void COscPortNameDialog::PlaceOnLabel() {
    if (labelRect.isNull()) return;
    const int outerHeight = frameGeometry().height();
    // Lines up the window's bottom edge with the label's: a label at top 100 with height 20 has
    // bottom() 119, so a window 60 high goes to top 60.
    const QPoint topLeft(labelRect.left(), labelRect.bottom() + 1 - outerHeight);
    if (frameGeometry().topLeft() != topLeft) move(topLeft);
}

void COscPortNameDialog::OnOK() {
    name = edit_->text().left(kNameEntryMaxChars);
    CDialog::OnOK();
}

bool RenameLabel(QWidget* setupDialog, QLabel* label, ShowHeader& header, char* nameField,
                 const QString& what) {
    COscPortNameDialog dialog(setupDialog);
    dialog.labelRect = QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
    dialog.name = label->text().left(kNameEntryMaxChars);
    if (dialog.DoModal() != IDOK) return false;

    const ShowHeader before = header;
    const std::string bytes = Utf8ToCp1252(dialog.name.toUtf8().toStdString());
    {
        // The cue engine reads the header while it fires.
        std::lock_guard<PiMutex> lock(theShowLock);
        std::memset(nameField, 0, kHeaderNameSize);
        StoreFieldText(nameField, kHeaderNameSize, kNameEntryMaxChars, bytes);
    }
    label->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(nameField, kHeaderNameSize))));
    if (mainDialog != nullptr) mainDialog->HeaderEdited(before, what);
    return true;
}

}  // namespace kalvero
