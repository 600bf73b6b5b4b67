/*
 * Reads the typed number on OK, checks its range and then the records of theCueTable for a
 * duplicate, and leaves the accepted value in cueNumber for the caller; a refused number keeps the
 * dialog open.
 */
#include "editor/new_cue_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "editor/dialog_text.h"
#include "show/show_data.h"
#include "ui/color_scheme.h"
#include "ui/message_box.h"

namespace kalvero {

CNewCueDialog::CNewCueDialog(QWidget* parent) : CDialog(parent) {
    setWindowTitle(QStringLiteral("New Cue"));
    SetTemplateSize(123, 55);

    AddText(-1, QStringLiteral("Enter Cue Number :"), Qt::AlignRight | Qt::AlignVCenter, 8, 18, 64, 12);
    numberEdit_ = AddControl<QLineEdit>(1002, 74, 18, 40, 12);
    auto* okButton = AddButton(IDOK, QStringLiteral("OK"), 32, 36, 40, 12, ButtonKind::Default);
    auto* cancelButton = AddButton(IDCANCEL, QStringLiteral("Cancel"), 74, 36, 40, 12);
    connect(okButton, &QPushButton::clicked, this, &CNewCueDialog::OnOK);
    connect(cancelButton, &QPushButton::clicked, this, &CNewCueDialog::OnCancel);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

bool CNewCueDialog::OnInitDialog() {
    // Clears the number of an earlier run, so a reused dialog does not return it.
    cueNumber = 0;
    numberEdit_->setFocus();
    return true;
}

void CNewCueDialog::OnOK() {
    const int value = ReadDialogInt(numberEdit_->text());
    // Empty or unreadable text arrives as 0 and is refused by the lower bound.
    if (value < kMinCueNumber || value > kMaxCueNumber) {
        PMessageBox(this, QStringLiteral("Numéro invalide  ( 1 - 10000)."), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The whole table is searched, so nothing depends on the order of the cues.
    for (int i = 0; i < theCueTable.count(); ++i) {
        CueRecord cue;
        if (theCueTable.Get(i, cue) && cue.number == static_cast<std::uint32_t>(value)) {
            PMessageBox(this, QStringLiteral("Ce numéro existe déjà."), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    cueNumber = value;
    EndDialog(IDOK);
}

void CNewCueDialog::OnCancel() {
    cueNumber = 0;
    EndDialog(IDCANCEL);
}

}  // namespace kalvero
