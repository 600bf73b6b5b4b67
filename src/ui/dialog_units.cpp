/*
 * Turns template positions in dialog units into pixels, using base sizes measured from a font when
 * a DialogUnits is built. X, Y, Rect and Size all round through Scale, and Place applies the
 * resulting rectangle to a control.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace kalvero {

namespace {

const QString kDialogFamily = QStringLiteral("Microsoft Sans Serif");

// units * base / divisor, rounded to the nearest pixel as the dialog manager does.
int Scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    // Halves round away from zero, so negatives mirror positives: 2 units at base 7 and divisor 4
    // give (14 + 2) / 4 = 4, and -2 units give -4.
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

}  // namespace

void InstallFontSubstitutes() {
    static const bool done = [] {
        QFont::insertSubstitutions(kDialogFamily,
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)done;
}

QFont DialogFont() {
    InstallFontSubstitutes();
    QFont font(kDialogFamily);
    font.setPointSize(10);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded as the dialog manager rounds it.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width, so adding 1 before halving rounds it: 340 / 26 =
    // 13, then 14 / 2 = 7.
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
    if (baseX_ <= 0) baseX_ = 1;
    if (baseY_ <= 0) baseY_ = 1;
}

int DialogUnits::X(int units) const {
    return Scale(units, baseX_, 4);
}
int DialogUnits::Y(int units) const {
    return Scale(units, baseY_, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    // Position and size are rounded separately, so edges can differ by a pixel: at base 7, X(1) +
    // X(2) = 2 + 4 = 6, but X(3) = 5.
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const {
    return QSize(X(width), Y(height));
}

void DialogUnits::Place(QWidget* control, int id, int x, int y, int width, int height) const {
    if (control == nullptr) return;
    control->setGeometry(Rect(x, y, width, height));
    if (id >= 0) control->setObjectName(QString::number(id));
}

}  // namespace kalvero
