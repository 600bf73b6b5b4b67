#include "ui/help/help_dialog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

#include "ui/color_scheme.h"
#include "ui/dialog_units.h"

namespace kalvero {

QString AboutText() {
    return QStringLiteral(
        "Kalvero\n"
        "version  1.0.0.6\n"
        "\n"
        "The Kalvero developers\n"
        "GPL 3.0 or later");
}

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent) {
    // Caption with close box, no context help, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kalvero Help"));
    setFont(DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(181, 75));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    du.Place(frame, -1, 36, 10, 108, 54);

    text_ = new QLabel(this);
    text_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    du.Place(text_, 1016, 42, 16, 96, 44);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

void CHelpDialog::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CHelpDialog::OnInitDialog() {
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        QRect box = frameGeometry();
        box.moveCenter(area.center());
        move(box.topLeft());
    }
    text_->setText(AboutText());
}

void CHelpDialog::keyPressEvent(QKeyEvent* event) {
    // The box has no buttons: Enter closes it as OK, Escape (in the base) as Cancel.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kalvero
