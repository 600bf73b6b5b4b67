// Dialog templates are laid out in dialog units of the dialog font; this converts
// them to pixels (horizontal: average character width / 4; vertical: height / 8).
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace kalvero {

// Registers metric-close substitutes for the dialog font family. Called once at start.
void InstallFontSubstitutes();

// The dialog font: "Microsoft Sans Serif", 10 points.
QFont DialogFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font = DialogFont());
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

    // Places a control at a template position and names it by its id ("1004");
    // id -1 leaves the name empty.
    void Place(QWidget* control, int id, int x, int y, int width, int height) const;

    // Pixels of 4 horizontal and 8 vertical dialog units.
    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }

private:
    int baseX_ = 1;
    int baseY_ = 1;
};

}  // namespace kalvero
