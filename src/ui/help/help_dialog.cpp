/*
 * Builds the About box: the constructor lays out a frame around an empty label, OnInitDialog fills
 * in the text, and OnShown centres the window.
 */
#include "ui/help/help_dialog.h"

#include <QLabel>

#include "ui/color_scheme.h"

namespace kalvero {

QString AboutText() {
    return QStringLiteral(
        "Kalvero\n"
        "version  1.0.0.6\n"
        "\n"
        "The Kalvero developers\n"
        "GPL 3.0 or later");
}

CHelpDialog::CHelpDialog(QWidget* parent) : CDialog(parent) {
    // Caption with close box, no context help, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kalvero Help"));
    SetTemplateSize(181, 75);

    AddGreyFrame(-1, 36, 10, 108, 54);
    // The text sits 6 units inside the frame at the left, top and right: 36 + 6 = 42, 10 + 6 = 16,
    // 108 - 12 = 96.
    text_ = AddText(1016, QString(), Qt::AlignHCenter | Qt::AlignTop, 42, 16, 96, 44);
    text_->setWordWrap(true);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

bool CHelpDialog::OnInitDialog() {
    text_->setText(AboutText());
    return true;
}

void CHelpDialog::OnShown() {
    // Without a parent the window stays where it appeared.
    if (parentWidget() != nullptr) CenterOverOwner();
}

}  // namespace kalvero
