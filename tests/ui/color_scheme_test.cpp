// The colour scheme: the two palettes, Create/Release, and the colours that
// ApplyCtlColor and ApplyDialogLook give to real widgets.
#include "ui/color_scheme.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>

#include "ui/report_list.h"

namespace kalvero {
namespace {

// Checks the two palettes at three depths: the stored entries, the QPalette roles that
// ApplyCtlColor and ApplyDialogLook set on widgets, and the pixels of grabbed widgets. The table
// is shared by the whole process through TheColorScheme, so it is created anew before each test,
// and a test may release it without upsetting the next. Where a whole dialog is coloured, the
// tests add its controls first and call ApplyDialogLook after.
class ColorSchemeTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on a
    // created table.
    void SetUp() override { ASSERT_TRUE(TheColorScheme().Create()); }
};

struct KindCase {
    int kind;
    QColor mainBk;
    QColor dialogBk;
};

const QColor kMainText(160, 160, 160);
const QColor kDialogText(184, 184, 184);

// One row for each of the seven kinds. Edit and list boxes share a background, buttons have their
// own, and the rest use that of the dialog; the text colour depends on the palette alone.
const KindCase kKinds[] = {
    {CTLCOLOR_MSGBOX, QColor(0, 0, 0), QColor(32, 32, 32)},
    {CTLCOLOR_EDIT, QColor(0, 0, 64), QColor(0, 0, 88)},
    {CTLCOLOR_LISTBOX, QColor(0, 0, 64), QColor(0, 0, 88)},
    {CTLCOLOR_BTN, QColor(128, 128, 128), QColor(160, 160, 160)},
    {CTLCOLOR_DLG, QColor(0, 0, 0), QColor(32, 32, 32)},
    {CTLCOLOR_SCROLLBAR, QColor(0, 0, 0), QColor(32, 32, 32)},
    {CTLCOLOR_STATIC, QColor(0, 0, 0), QColor(32, 32, 32)},
};

// The background and text roles that a control of each kind paints with.
QPalette::ColorRole BackgroundRole(int kind) {
    switch (kind) {
        case CTLCOLOR_EDIT:
        case CTLCOLOR_LISTBOX: return QPalette::Base;
        case CTLCOLOR_BTN: return QPalette::Button;
        default: return QPalette::Window;
    }
}
// Must pair with BackgroundRole: Base with Text, Button with ButtonText, Window with WindowText.
// Kinds without a case fall to the Window pair.
QPalette::ColorRole TextRole(int kind) {
    switch (kind) {
        case CTLCOLOR_EDIT:
        case CTLCOLOR_LISTBOX: return QPalette::Text;
        case CTLCOLOR_BTN: return QPalette::ButtonText;
        default: return QPalette::WindowText;
    }
}

TEST_F(ColorSchemeTest, EntriesHoldThePalettesColours) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.kind);
        const ColorEntry& main = TheColorScheme().Entry(PALETTE_MAIN, c.kind);
        const ColorEntry& dialog = TheColorScheme().Entry(PALETTE_DIALOG, c.kind);
        EXPECT_EQ(ColorFromRef(main.bkColor), c.mainBk);
        EXPECT_EQ(ColorFromRef(dialog.bkColor), c.dialogBk);
        EXPECT_EQ(ColorFromRef(main.textColor), kMainText);
        EXPECT_EQ(ColorFromRef(dialog.textColor), kDialogText);
        EXPECT_TRUE(main.bkBrush);
        EXPECT_TRUE(dialog.bkBrush);
    }
    // COLORREF is 0x00BBGGRR.
    EXPECT_EQ(TheColorScheme().Entry(PALETTE_DIALOG, CTLCOLOR_EDIT).bkColor, 0x580000u);
    // In the line above, 0x58 is 88 in the blue byte, so (0, 0, 88); with red and blue swapped it
    // would be 0x000058. Grey 128 is 0x80 in each byte and reads the same either way.
    EXPECT_EQ(TheColorScheme().Entry(PALETTE_MAIN, CTLCOLOR_BTN).bkColor, 0x808080u);
}

TEST_F(ColorSchemeTest, ReleaseZeroesAndCreateRestartsCleanly) {
    auto expectAll = [](bool created) {
        for (int palette : {PALETTE_MAIN, PALETTE_DIALOG}) {
            for (int kind = 0; kind < 7; ++kind) {
                const ColorEntry& e = TheColorScheme().Entry(palette, kind);
                EXPECT_EQ(e.bkBrush, created);
                // Zero colours are expected only after a release. In a created table zero proves
                // nothing, as the main dialog background is black, so bkBrush has to tell the two
                // states apart.
                if (!created) {
                    EXPECT_EQ(e.bkColor, 0u);
                    EXPECT_EQ(e.textColor, 0u);
                }
            }
        }
    };
    TheColorScheme().Release();
    expectAll(false);
    TheColorScheme().Release();  // twice: still harmless
    expectAll(false);

    ColorScheme fresh;  // never created
    fresh.Release();
    EXPECT_FALSE(fresh.Entry(PALETTE_MAIN, CTLCOLOR_DLG).bkBrush);

    ASSERT_TRUE(TheColorScheme().Create());
    ASSERT_TRUE(TheColorScheme().Create());  // twice: the same table, nothing added
    expectAll(true);
    EXPECT_EQ(ColorFromRef(TheColorScheme().Entry(PALETTE_DIALOG, CTLCOLOR_DLG).bkColor), QColor(32, 32, 32));
}

TEST_F(ColorSchemeTest, ApplyCtlColorGivesEachKindItsColours) {
    for (const KindCase& c : kKinds) {
        for (int palette : {PALETTE_MAIN, PALETTE_DIALOG}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " palette " << palette);
            QWidget widget;
            ASSERT_TRUE(TheColorScheme().ApplyCtlColor(&widget, c.kind, palette));
            const QColor bk = palette == PALETTE_MAIN ? c.mainBk : c.dialogBk;
            const QColor text = palette == PALETTE_MAIN ? kMainText : kDialogText;
            // Qt picks the group by whether the window is active, so both must hold the colour or
            // it would change when the user turns to another window.
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                EXPECT_EQ(widget.palette().color(group, BackgroundRole(c.kind)), bk);
                EXPECT_EQ(widget.palette().color(group, TextRole(c.kind)), text);
            }
            // A plain child widget does not paint its Window colour unless this is on.
            EXPECT_TRUE(widget.autoFillBackground());
        }
    }
}

TEST_F(ColorSchemeTest, KindOutsideTheSevenLeavesTheWidgetUntouched) {
    for (int kind : {-1, 7, 100}) {
        QLineEdit edit;
        QPalette pal = edit.palette();
        // An unusual colour is planted so that a reset to the defaults would show up as well as a
        // recolouring.
        pal.setColor(QPalette::Base, QColor(1, 2, 3));
        edit.setPalette(pal);
        EXPECT_FALSE(TheColorScheme().ApplyCtlColor(&edit, kind, PALETTE_DIALOG)) << kind;
        EXPECT_EQ(edit.palette(), pal);
        EXPECT_FALSE(edit.autoFillBackground());
    }
    QLineEdit edit;
    EXPECT_FALSE(TheColorScheme().ApplyCtlColor(&edit, CTLCOLOR_EDIT, 2));
    EXPECT_FALSE(TheColorScheme().ApplyCtlColor(nullptr, CTLCOLOR_EDIT, PALETTE_MAIN));
    // Kind 7 is one past the last, and Entry answers it with an entry that has no brush.
    EXPECT_FALSE(TheColorScheme().Entry(PALETTE_MAIN, 7).bkBrush);
}

// What the screen shows: the centre of an empty edit box and a corner of the dialog.
TEST_F(ColorSchemeTest, EditBoxAndDialogAreDrawnInTheirColours) {
    struct Case {
        int palette;
        QColor editBk;
        QColor dialogBk;
    } cases[] = {{PALETTE_DIALOG, QColor(0, 0, 88), QColor(32, 32, 32)},
                 {PALETTE_MAIN, QColor(0, 0, 64), QColor(0, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        QDialog dialog;
        dialog.resize(200, 100);
        auto* edit = new QLineEdit(&dialog);
        edit->setGeometry(20, 20, 120, 30);
        ApplyDialogLook(&dialog, c.palette);
        const QImage image = dialog.grab().toImage();
        EXPECT_EQ(image.pixelColor(5, 5), c.dialogBk);
        // The box spans x 20 to 140 and y 20 to 50, so (80, 35) is its centre, read while it is
        // still empty.
        EXPECT_EQ(image.pixelColor(80, 35), c.editBk);

        // The text in the edit box is drawn in the palette's text colour.
        edit->setText(QStringLiteral("MMMMMMMM"));
        const QImage withText = edit->grab().toImage();
        // Both edit backgrounds have red 0, so red comes from the text. Smoothed glyph edges are
        // dimmer, hence the maximum: 184 or 160 is reached where a stroke covers a pixel fully.
        // Four columns at each side are skipped to leave out the frame.
        int brightest = 0;
        for (int y = 0; y < withText.height(); ++y)
            for (int x = 4; x < withText.width() - 4; ++x)
                brightest = std::max(brightest, withText.pixelColor(x, y).red());
        EXPECT_EQ(brightest, c.palette == PALETTE_DIALOG ? 184 : 160);
    }
}

TEST_F(ColorSchemeTest, DialogLookColoursEveryControlByKind) {
    QDialog dialog;
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* check = new QCheckBox(QStringLiteral("Auto"), &dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* list = new QListWidget(&dialog);
    auto* combo = new QComboBox(&dialog);
    auto* label = new QLabel(QStringLiteral("Port"), &dialog);
    auto* scroll = new QScrollBar(&dialog);
    auto* frame = new QFrame(&dialog);
    frame->setFrameShape(QFrame::Box);
    auto* report = new CXReportList(&dialog);
    QStandardItemModel model(2, 2);
    report->setModel(&model);
    // The report takes its own look before the dialog does. The checks below expect its 48 grey to
    // be there afterwards, not the (0, 0, 88) of the other lists.
    report->ApplyLook(0);
    QDialog other(&dialog);  // a separate window: not touched

    ApplyDialogLook(&dialog, PALETTE_DIALOG);

    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(32, 32, 32));
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor(160, 160, 160));
    // A push button's label is dark on the grey face, readable.
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(32, 32, 32));
    EXPECT_EQ(check->palette().color(QPalette::Base), kDialogText);  // light tick box
    EXPECT_EQ(check->palette().color(QPalette::Window), QColor(32, 32, 32));
    EXPECT_EQ(check->palette().color(QPalette::WindowText), kDialogText);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, list, combo}) {
        EXPECT_EQ(w->palette().color(QPalette::Base), QColor(0, 0, 88)) << w->metaObject()->className();
        EXPECT_EQ(w->palette().color(QPalette::Text), kDialogText) << w->metaObject()->className();
    }
    // The button part of a combo box has the colour of its field, not the grey 160 of a push
    // button.
    EXPECT_EQ(combo->palette().color(QPalette::Button), QColor(0, 0, 88));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(32, 32, 32));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), kDialogText);
    EXPECT_EQ(scroll->palette().color(QPalette::Window), QColor(32, 32, 32));
    EXPECT_EQ(frame->palette().color(QPalette::WindowText), GreyFrameColor());
    // Left unfilled, so the frame does not paint over what lies behind it.
    EXPECT_FALSE(frame->autoFillBackground());
    EXPECT_EQ(report->palette().color(QPalette::Base), QColor(48, 48, 48));
    EXPECT_EQ(report->palette().color(QPalette::Text), QColor(160, 160, 160));
    EXPECT_NE(other.palette().color(QPalette::Window), QColor(32, 32, 32));

    // The list's own scroll bars are controls of the list: left to the list.
    QPushButton mainButton;
    ASSERT_TRUE(TheColorScheme().ApplyCtlColor(&mainButton, CTLCOLOR_BTN, PALETTE_MAIN));
    EXPECT_EQ(mainButton.palette().color(QPalette::Button), QColor(128, 128, 128));
    // A push button's label takes the dialog background of its palette, black here and 32 above.
    // On a plain QWidget the same call sets the entry's text colour instead.
    EXPECT_EQ(mainButton.palette().color(QPalette::ButtonText), QColor(0, 0, 0));

    EXPECT_NE(report->verticalScrollBar()->palette().color(QPalette::Window), QColor(32, 32, 32));
}

// The colour that covers most of an image.
QColor MostCommonColour(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    // Starting at -1 lets the first entry win. On a tie the result depends on the hash order, and
    // an image without pixels gives black.
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor::fromRgb(best);
}

TEST_F(ColorSchemeTest, ADropDownListOpensInTheColoursOfItsBox) {
    QDialog dialog;
    auto* combo = new QComboBox(&dialog);
    for (int n = 1; n <= 16; ++n) combo->addItem(QString::number(n));
    combo->setMaxVisibleItems(5);
    combo->setGeometry(10, 10, 60, 22);
    ApplyDialogLook(&dialog, PALETTE_DIALOG);
    dialog.resize(200, 200);
    dialog.show();

    combo->showPopup();
    // The list opens in a window of its own, so its colours are read there; a grab of the dialog
    // would not contain it.
    QWidget* popup = combo->view()->window();
    ASSERT_NE(popup, &dialog);
    ASSERT_TRUE(popup->isVisible());
    const QImage image = popup->grab().toImage();
    EXPECT_EQ(MostCommonColour(image), QColor(0, 0, 88));
    // The entries are written in the box's text colour.
    bool textSeen = false;
    // The loops stop at the first exact match, which also keeps a later pixel from setting
    // textSeen back to false.
    for (int y = 0; y < image.height() && !textSeen; ++y)
        for (int x = 0; x < image.width() && !textSeen; ++x) textSeen = image.pixelColor(x, y) == kDialogText;
    EXPECT_TRUE(textSeen);
    combo->hidePopup();
}

}  // namespace
}  // namespace kalvero
