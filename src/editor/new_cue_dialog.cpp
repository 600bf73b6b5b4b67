#include "editor/new_cue_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editor/dialog_text.h"
#include "show/show_data.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"

namespace kalvero {

CNewCueDialog::CNewCueDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("New Cue"));
    setFont(DialogFont());
    const DialogUnits du(DialogFont());
    setFixedSize(du.Size(123, 55));

    auto* label = new QLabel(QStringLiteral("Enter Cue Number :"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    du.Place(label, -1, 8, 18, 64, 12);
    numberEdit_ = new QLineEdit(this);
    du.Place(numberEdit_, 1002, 74, 18, 40, 12);
    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    du.Place(okButton, IDOK, 32, 36, 40, 12);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    du.Place(cancelButton, IDCANCEL, 74, 36, 40, 12);
    connect(okButton, &QPushButton::clicked, this, &CNewCueDialog::OnOK);
    connect(cancelButton, &QPushButton::clicked, this, &CNewCueDialog::reject);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

int CNewCueDialog::DoModal() {
    OnInitDialog();
    return exec();
}

bool CNewCueDialog::OnInitDialog() {
    cueNumber = 0;
    numberEdit_->setFocus();
    return true;
}

void CNewCueDialog::OnOK() {
    const int value = ReadDialogInt(numberEdit_->text());
    if (value < kMinCueNumber || value > kMaxCueNumber) {
        PMessageBox(this, QStringLiteral("Numéro invalide  ( 1 - 10000)."), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    for (int i = 0; i < theCueTable.count(); ++i) {
        CueRecord cue;
        if (theCueTable.Get(i, cue) && cue.number == static_cast<std::uint32_t>(value)) {
            PMessageBox(this, QStringLiteral("Ce numéro existe déjà."), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    cueNumber = value;
    done(IDOK);
}

void CNewCueDialog::reject() {
    cueNumber = 0;
    done(IDCANCEL);
}

}  // namespace kalvero
