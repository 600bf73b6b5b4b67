#include "setup/osc_port_name_dialog.h"

#include <QLineEdit>
#include <cstring>
#include <string>

#include "show/show_records.h"
#include "show/text_codec.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/main_dialog.h"

namespace kalvero {

COscPortNameDialog::COscPortNameDialog(QWidget* parent)
    : TemplateDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Enter Name :"));
    setFont(DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(56, 22));
    edit_ = new QLineEdit(this);
    du.Place(edit_, 1100, 12, 4, 32, 12);
    // Enter confirms even though the window has no default button.
    connect(edit_, &QLineEdit::returnPressed, this, &COscPortNameDialog::accept);
    ApplyDialogLook(this, PALETTE_DIALOG);
}

void COscPortNameDialog::OnInitDialog() {
    PlaceOnLabel();
    edit_->setMaxLength(kNameEntryMaxChars);
    edit_->setText(name);
    edit_->setFocus();
}

void COscPortNameDialog::showEvent(QShowEvent* event) {
    TemplateDialog::showEvent(event);
    // The window frame is known only once the window is on screen.
    PlaceOnLabel();
}

void COscPortNameDialog::PlaceOnLabel() {
    if (labelRect.isNull()) return;
    const int outerHeight = frameGeometry().height();
    const QPoint topLeft(labelRect.left(), labelRect.bottom() + 1 - outerHeight);
    if (frameGeometry().topLeft() != topLeft) move(topLeft);
}

void COscPortNameDialog::OnOK() {
    name = edit_->text().left(kNameEntryMaxChars);
    TemplateDialog::OnOK();
}

bool RenameLabel(QWidget* setupDialog, QLabel* label, char* nameField) {
    COscPortNameDialog dialog(setupDialog);
    dialog.labelRect = QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
    dialog.name = label->text().left(kNameEntryMaxChars);
    if (dialog.exec() != QDialog::Accepted) return false;

    std::memset(nameField, 0, kHeaderNameSize);
    const std::string bytes = Utf8ToCp1252(dialog.name.toUtf8().toStdString());
    StoreFieldText(nameField, kHeaderNameSize, kNameEntryMaxChars, bytes);
    label->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(nameField, kHeaderNameSize))));
    if (mainDialog != nullptr) mainDialog->SetModified(true);
    return true;
}

}  // namespace kalvero
