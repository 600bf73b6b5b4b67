// Dialog units: the dialog font with its substitutes and the conversion to pixels.
#include "ui/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace kalvero {
namespace {

TEST(DialogUnits, DialogFontIsTenPointWithAFreeSubstitute) {
    const QFont font = DialogFont();
    EXPECT_EQ(font.family(), QStringLiteral("Microsoft Sans Serif"));
    EXPECT_EQ(font.pointSize(), 10);
    // family() gives back the name that was asked for, while QFontInfo reports the font the system
    // matched, so this second lookup shows which substitute is drawn.
    const QString shown = QFontInfo(font).family();
    EXPECT_TRUE(shown == QStringLiteral("Liberation Sans") || shown == QStringLiteral("DejaVu Sans"))
        << shown.toStdString();
}

TEST(DialogUnits, ConvertsByTheFontsAverageWidthAndHeight) {
    const QFont font = DialogFont();
    const DialogUnits du(font);
    const QFontMetrics metrics(font);
    EXPECT_EQ(du.BaseY(), metrics.height());
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string holds 52 letters, so this is their average width rounded to the nearest pixel,
    // halves up: 390 pixels give 15, then 16 / 2 = 8.
    EXPECT_EQ(du.BaseX(), (letters / 26 + 1) / 2);
    EXPECT_GT(du.BaseX(), 3);

    // Adding half the divisor rounds to the nearest pixel. With a base width of 7, 2 units are 16
    // / 4 = 4 and 3 units are 23 / 4 = 5.
    for (int units : {0, 1, 2, 3, 4, 7, 40, 161, 375}) {
        EXPECT_EQ(du.X(units), (units * du.BaseX() + 2) / 4) << units;
        EXPECT_EQ(du.Y(units), (units * du.BaseY() + 4) / 8) << units;
    }
    EXPECT_EQ(du.X(4), du.BaseX());
    EXPECT_EQ(du.Y(8), du.BaseY());
    EXPECT_EQ(du.Rect(72, 40, 40, 14), QRect(du.X(72), du.Y(40), du.X(40), du.Y(14)));
    EXPECT_EQ(du.Size(161, 59), QSize(du.X(161), du.Y(59)));
}

TEST(DialogUnits, PlaceSetsGeometryAndId) {
    const DialogUnits du;
    QWidget parent;
    auto* label = new QLabel(&parent);
    du.Place(label, 1004, 8, 8, 116, 24);
    EXPECT_EQ(label->geometry(), du.Rect(8, 8, 116, 24));
    EXPECT_EQ(label->objectName(), QStringLiteral("1004"));
    EXPECT_EQ(parent.findChild<QWidget*>(QStringLiteral("1004")), label);

    auto* unnamed = new QLabel(&parent);
    // An id of -1 leaves the object name empty, so such a control cannot be found by number.
    du.Place(unnamed, -1, 0, 0, 10, 10);
    EXPECT_TRUE(unnamed->objectName().isEmpty());
}

}  // namespace
}  // namespace kalvero
