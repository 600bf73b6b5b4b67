/*
 * A label that turns a left-button release inside its rectangle into clicked(); dragging off it
 * before letting go sends nothing.
 */
#include "ui/clickable_label.h"

#include <QMouseEvent>

namespace kalvero {

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace kalvero
