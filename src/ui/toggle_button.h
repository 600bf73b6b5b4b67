// A push button that stays down while it is on (a toggle, such as a page switch or an
// address choice). Its two faces differ plainly: off, the light grey face of every
// button with dark text; on, a dark face with light text.
#pragma once

#include <QPushButton>

namespace kalvero {

class ToggleButton : public QPushButton {
    Q_OBJECT
public:
    // Checkable, and never pressed by Enter.
    explicit ToggleButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kalvero
