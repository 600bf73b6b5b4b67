#include "ui/toggle_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/color_scheme.h"

namespace kalvero {

ToggleButton::ToggleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    setAutoDefault(false);
}

void ToggleButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (isChecked()) {
        // The style only darkens a pressed face a little; the on face gets colours of
        // its own so that on and off cannot be mistaken for each other.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            option.palette.setColor(group, QPalette::Button, PressedToggleFaceColor());
            option.palette.setColor(group, QPalette::ButtonText, PressedToggleTextColor());
        }
        option.palette.setColor(QPalette::Disabled, QPalette::Button, PressedToggleFaceColor());
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace kalvero
