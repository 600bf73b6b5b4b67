// Toggle buttons: on and off are told apart at a glance, the text stays readable on
// both faces, and Enter never presses one.
#include "ui/toggle_button.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <vector>

#include "ui/color_scheme.h"
#include "ui/dialog.h"

namespace kalvero {
namespace {

class ToggleDialog : public CDialog {
public:
    ToggleDialog() : CDialog(nullptr) {
        SetTemplateSize(120, 40);
        toggle = AddToggleButton(1084, QStringLiteral("LocHost"), 8, 8, 32, 10);
        wide = AddToggleButton(1075, QStringLiteral("Midi"), 48, 8, 60, 10);
        ApplyDialogLook(this, PALETTE_DIALOG);
    }
    ToggleButton* toggle;
    ToggleButton* wide;
};

// The brightness (grey level) of a rendered button's face, the median of its pixels
// (the text covers far fewer of them), and of its text, the level farthest from it.
struct Faces {
    int face;
    int text;
};

Faces Measure(QWidget* button) {
    const QImage image = button->grab().toImage();
    std::vector<int> levels;
    // The inside of the button, clear of its rounded border.
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) levels.push_back(qGray(image.pixel(x, y)));
    }
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    const int face = levels[levels.size() / 2];
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    return {face, face - *lo > *hi - face ? *lo : *hi};
}

TEST(ToggleButtonTest, OnAndOffFacesDifferPlainlyAndKeepTheirTextReadable) {
    ASSERT_TRUE(TheColorScheme().Create());
    ToggleDialog dialog;
    dialog.show();
    for (ToggleButton* button : {dialog.toggle, dialog.wide}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->isCheckable());
        button->setChecked(false);
        const Faces off = Measure(button);
        button->setChecked(true);
        const Faces on = Measure(button);
        EXPECT_GE(off.face - on.face, 40) << off.face << " " << on.face;
        EXPECT_GE(std::abs(off.text - off.face), 80);
        EXPECT_GE(std::abs(on.text - on.face), 80);
        // The text of each face is on the other side of the middle grey than its face.
        EXPECT_LT(off.text, 128);
        EXPECT_GT(on.text, 128);
    }
}

TEST(ToggleButtonTest, ClicksToggleAndEnterPressesNone) {
    ToggleDialog dialog;
    dialog.show();
    QTest::mouseClick(dialog.toggle, Qt::LeftButton);
    EXPECT_TRUE(dialog.toggle->isChecked());
    QTest::mouseClick(dialog.toggle, Qt::LeftButton);
    EXPECT_FALSE(dialog.toggle->isChecked());
    EXPECT_FALSE(dialog.toggle->autoDefault());
    dialog.toggle->setFocus();
    QTest::keyClick(dialog.toggle, Qt::Key_Return);
    EXPECT_FALSE(dialog.toggle->isChecked());
}

}  // namespace
}  // namespace kalvero
