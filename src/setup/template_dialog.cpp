/*
 * Runs a dialog's initialisation hook before its first showing, and turns a left-button release
 * inside a label into a clicked signal.
 */
#include "setup/template_dialog.h"

#include <QMouseEvent>

namespace kalvero {

TemplateDialog::TemplateDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void TemplateDialog::setVisible(bool visible) {
    if (visible && !initialised_) {
        // Set before the call, so showing the dialog from within OnInitDialog does not run it
        // again.
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace kalvero
