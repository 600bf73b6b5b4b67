// The dialog base: one initialisation whichever way a dialog is started, a dialog that
// its initialisation ended, pages inside a dialog, the keys that end a dialog, and the
// controls it places from template positions.
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "process_until.h"
#include "ui/code_page_validator.h"
#include "ui/message_box.h"

namespace kalvero {
namespace {

// A dialog that records its life cycle and opens its placement helpers to the tests.
class ProbeDialog : public CDialog {
public:
    explicit ProbeDialog(QWidget* parent = nullptr) : CDialog(parent) { SetTemplateSize(100, 60); }

    using CDialog::AddButton;
    using CDialog::AddControl;
    using CDialog::AddGreyFrame;
    using CDialog::AddPicture;
    using CDialog::AddRecordTextEdit;
    using CDialog::AddText;
    using CDialog::CenterOverOwner;
    using CDialog::KeepInWorkArea;
    using CDialog::SetEditText;
    using CDialog::Units;

    std::function<bool(ProbeDialog&)> init = [](ProbeDialog&) { return true; };
    std::vector<std::string> calls;

    void OnOK() override {
        calls.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        calls.push_back("OnCancel");
        CDialog::OnCancel();
    }

protected:
    bool OnInitDialog() override {
        calls.push_back(isVisible() ? "OnInitDialog (visible)" : "OnInitDialog");
        return init(*this);
    }
    void OnShown() override { calls.push_back("OnShown"); }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
};

// Runs action once the dialog's modal loop is up; ends a dialog the action left open.
int RunModal(ProbeDialog& dialog, std::function<void()> action) {
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        action();
        if (dialog.isVisible()) dialog.EndDialog(-1);
    });
    return dialog.DoModal();
}

using Calls = std::vector<std::string>;

TEST(Dialog, DoModalInitialisesOnceBeforeTheLoopAndDestroysAfterIt) {
    ProbeDialog dialog;
    bool visibleInLoop = false;
    const int result = RunModal(dialog, [&] {
        visibleInLoop = dialog.isVisible();
        dialog.EndDialog(IDYES);
    });
    EXPECT_EQ(result, IDYES);
    EXPECT_TRUE(visibleInLoop);
    EXPECT_EQ(dialog.calls, (Calls{"OnInitDialog", "OnShown", "OnDestroy"}));

    // Run again: the loop and OnDestroy again, but never a second initialisation.
    dialog.calls.clear();
    EXPECT_EQ(RunModal(dialog, [&] { dialog.EndDialog(IDNO); }), IDNO);
    EXPECT_EQ(dialog.calls, (Calls{"OnShown", "OnDestroy"}));
}

TEST(Dialog, ShowingInitialisesOnceAndInitDialogAnswersWhatItAnswered) {
    ProbeDialog dialog;
    dialog.init = [](ProbeDialog&) { return false; };  // failed without ending the dialog
    EXPECT_FALSE(dialog.InitDialog());
    EXPECT_FALSE(dialog.InitDialog());
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.calls, (Calls{"OnInitDialog", "OnShown", "OnShown"}));

    ProbeDialog shown;
    shown.show();  // initialised before it appears
    EXPECT_EQ(shown.calls, (Calls{"OnInitDialog", "OnShown"}));
}

TEST(Dialog, ADialogEndedByItsInitialisationIsNeverShown) {
    const struct {
        const char* name;
        std::function<void(ProbeDialog&)> start;
    } ways[] = {
        {"DoModal", [](ProbeDialog& d) { EXPECT_EQ(d.DoModal(), IDABORT); }},
        {"show", [](ProbeDialog& d) { d.show(); }},
        {"InitDialog, then DoModal",
         [](ProbeDialog& d) {
             EXPECT_FALSE(d.InitDialog());
             EXPECT_EQ(d.DoModal(), IDABORT);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ProbeDialog dialog;
        dialog.init = [](ProbeDialog& d) {
            d.EndDialog(IDABORT);
            return false;
        };
        bool everShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { everShown = everShown || dialog.isVisible(); });
        watch.start(1);
        way.start(dialog);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.EndedDuringInit());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(everShown);
        EXPECT_EQ(dialog.result(), IDABORT);
        EXPECT_EQ(std::count(dialog.calls.begin(), dialog.calls.end(), "OnInitDialog"), 1);
        EXPECT_EQ(std::count(dialog.calls.begin(), dialog.calls.end(), "OnShown"), 0);
    }

    // Ended later, a dialog is no dialog that its initialisation ended.
    ProbeDialog later;
    EXPECT_EQ(RunModal(later, [&] { later.EndDialog(IDOK); }), IDOK);
    EXPECT_FALSE(later.EndedDuringInit());
}

TEST(Dialog, CreateMakesAnInitialisedChildWindow) {
    ProbeDialog owner;
    auto* page = new ProbeDialog;
    EXPECT_FALSE(page->Create(nullptr));
    EXPECT_TRUE(page->calls.empty());
    ASSERT_TRUE(page->Create(&owner));
    EXPECT_EQ(page->parentWidget(), &owner);
    EXPECT_FALSE(page->isWindow());
    EXPECT_FALSE(page->isVisible());
    owner.show();
    page->show();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->calls, (Calls{"OnInitDialog", "OnShown"}));

    auto* failing = new ProbeDialog;
    failing->init = [](ProbeDialog&) { return false; };
    EXPECT_FALSE(failing->Create(&owner));
    EXPECT_EQ(failing->parentWidget(), &owner);
}

struct KeyCase {
    const char* name;
    bool withButtons;  // a push button that Enter never presses
    bool withDefault;  // and a default button
    std::function<void(ProbeDialog&)> press;
    int result;  // -1: still open
    Calls calls;
};

TEST(Dialog, EnterEscapeAndTheCloseBox) {
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](ProbeDialog& d) { QTest::keyClick(d.findChild<QLineEdit*>(), k, m); };
    };
    const KeyCase cases[] = {
        {"Escape", true, true, key(Qt::Key_Escape), QDialog::Rejected, {"OnCancel"}},
        {"close box", true, false, [](ProbeDialog& d) { d.close(); }, QDialog::Rejected, {"OnCancel"}},
        {"Enter presses the default button", true, true, key(Qt::Key_Return), IDYES, {}},
        {"Enter without a default button", true, false, key(Qt::Key_Return), -1, {}},
        {"Enter without buttons", false, false, key(Qt::Key_Return), QDialog::Accepted, {"OnOK"}},
        {"keypad Enter without buttons",
         false,
         false,
         key(Qt::Key_Enter, Qt::KeypadModifier),
         QDialog::Accepted,
         {"OnOK"}},
        {"Shift+Enter without buttons", false, false, key(Qt::Key_Return, Qt::ShiftModifier), -1, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dialog;
        dialog.AddControl<QLineEdit>(1002, 4, 4, 40, 12);
        if (c.withButtons)
            dialog.AddButton(1003, QStringLiteral("Other"), 4, 40, 40, 12, CDialog::ButtonKind::NoEnter);
        if (c.withDefault) {
            auto* yes =
                dialog.AddButton(IDYES, QStringLiteral("Yes"), 50, 40, 40, 12, CDialog::ButtonKind::Default);
            QObject::connect(yes, &QPushButton::clicked, &dialog, [&dialog] { dialog.EndDialog(IDYES); });
        }
        bool stillOpen = false;
        Calls calls;
        const int result = RunModal(dialog, [&] {
            dialog.findChild<QLineEdit*>()->setFocus();
            dialog.calls.clear();
            c.press(dialog);
            stillOpen = dialog.isVisible();
            calls = dialog.calls;
        });
        EXPECT_EQ(stillOpen, c.result == -1);
        if (c.result != -1) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(Dialog, ControlsTakeTheirTemplatePlacesIdsAndTabOrder) {
    ProbeDialog dialog;
    const DialogUnits& du = dialog.Units();
    EXPECT_EQ(dialog.font(), DialogFont());
    EXPECT_EQ(dialog.size(), du.Size(100, 60));

    auto* edit = dialog.AddControl<QLineEdit>(1002, 8, 4, 40, 12);
    auto* push = dialog.AddButton(1003, QStringLiteral("Push"), 8, 20, 40, 12);
    auto* def = dialog.AddButton(IDOK, QStringLiteral("OK"), 50, 20, 40, 12, CDialog::ButtonKind::Default);
    auto* noEnter =
        dialog.AddButton(1004, QStringLiteral("Never"), 8, 36, 40, 12, CDialog::ButtonKind::NoEnter);
    auto* text =
        dialog.AddText(-1, QStringLiteral("<b>Name</b> :"), Qt::AlignRight | Qt::AlignVCenter, 50, 4, 40, 12);
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    auto* bitmap = dialog.AddPicture(1016, picture, 60, 36, 13, 13);
    auto* empty = dialog.AddPicture(1017, QPixmap(), 80, 36, 13, 13);
    auto* frame = dialog.AddGreyFrame(-1, 4, 2, 92, 50);

    const struct {
        QWidget* control;
        const char* name;
        QRect rect;
    } placed[] = {
        {edit, "1002", du.Rect(8, 4, 40, 12)}, {push, "1003", du.Rect(8, 20, 40, 12)},
        {def, "1", du.Rect(50, 20, 40, 12)},   {noEnter, "1004", du.Rect(8, 36, 40, 12)},
        {text, "", du.Rect(50, 4, 40, 12)},    {empty, "1017", du.Rect(80, 36, 13, 13)},
        {frame, "", du.Rect(4, 2, 92, 50)},
    };
    for (const auto& p : placed) {
        EXPECT_EQ(p.control->parentWidget(), &dialog) << p.name;
        EXPECT_EQ(p.control->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(p.control->geometry(), p.rect) << p.name;
    }

    EXPECT_FALSE(push->isDefault());
    EXPECT_TRUE(push->autoDefault());
    EXPECT_TRUE(def->isDefault());
    EXPECT_FALSE(noEnter->isDefault());
    EXPECT_FALSE(noEnter->autoDefault());

    EXPECT_EQ(text->textFormat(), Qt::PlainText);  // never markup
    EXPECT_EQ(text->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // A bitmap static sits at its cell's corner with its picture's size.
    EXPECT_EQ(bitmap->geometry(), QRect(du.Rect(60, 36, 13, 13).topLeft(), QSize(32, 32)));
    EXPECT_EQ(bitmap->pixmap().toImage(), picture.toImage());
    EXPECT_EQ(frame->frameShape(), QFrame::Box);
    EXPECT_EQ(frame->frameShadow(), QFrame::Plain);

    // Made in template order, which is the tab order.
    EXPECT_EQ(edit->nextInFocusChain(), push);
    EXPECT_EQ(push->nextInFocusChain(), def);
    EXPECT_EQ(def->nextInFocusChain(), noEnter);
}

TEST(Dialog, CentredOverItsOwnerAndKeptInTheWorkArea) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect work = screen->availableGeometry();

    QWidget owner;
    owner.setGeometry(work.left() + 100, work.top() + 100, 600, 400);
    owner.show();
    ProbeDialog dialog(&owner);
    dialog.CenterOverOwner();
    EXPECT_LE((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    // An owner hanging over the work area's corner: centred, then moved back inside.
    owner.move(work.left() - 400, work.bottom() - 100);
    dialog.CenterOverOwner();
    EXPECT_LT(dialog.frameGeometry().left(), work.left());
    dialog.KeepInWorkArea();
    EXPECT_EQ(dialog.frameGeometry().left(), work.left());
    EXPECT_EQ(dialog.frameGeometry().bottom(), work.bottom());

    ProbeDialog ownerless;
    ownerless.CenterOverOwner();
    EXPECT_LE((ownerless.frameGeometry().center() - work.center()).manhattanLength(), 2);
}

// The tooltip shows each refused character and names it by its code point too (a
// font may lack it and draw a box), then says why, in the singular or the plural.
TEST(Dialog, TheRefusalNamesEachCharacterByItsCode) {
    const struct {
        const char* characters;
        const char* text;
    } cases[] = {
        {"漢",
         "\"漢\" (U+6F22) cannot be stored: show files keep their texts in Windows-1252, which has no "
         "such character."},
        {"ω",
         "\"ω\" (U+03C9) cannot be stored: show files keep their texts in Windows-1252, which has no "
         "such character."},
        {"😀→",
         "\"😀\" (U+1F600), \"→\" (U+2192) cannot be stored: show files keep their texts in "
         "Windows-1252, which has none of these characters."},
        {"漢字→Ω",
         "\"漢\" (U+6F22), \"字\" (U+5B57), \"→\" (U+2192), \"Ω\" (U+03A9) cannot be stored: show "
         "files keep their texts in Windows-1252, which has none of these characters."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252Validator::RefusedText(QString::fromUtf8(c.characters)), QString::fromUtf8(c.text))
            << c.characters;
}

// Types text into a widget, one character per key press (any character, as a
// keyboard layout or an input method sends it).
void TypeText(QWidget* widget, const QString& text) {
    for (char32_t cp : text.toUcs4()) {
        const QString character = QString::fromUcs4(&cp, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &release);
    }
}

// A field for a record text takes what Windows-1252 holds and refuses the rest as it
// is typed or pasted, saying why; nothing is rewritten later.
TEST(Dialog, RecordTextFieldsRefuseWhatTheCodePageCannotHold) {
    ProbeDialog dialog;
    QLineEdit* edit = dialog.AddRecordTextEdit(1004, 4, 4, 80, 12);
    const auto* validator = qobject_cast<const Cp1252Validator*>(edit->validator());
    ASSERT_NE(validator, nullptr);
    QSignalSpy refusals(validator, &Cp1252Validator::refused);
    dialog.show();
    edit->setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();

    const struct {
        const char* name;
        bool paste;
        QString input;
        QString after;    // the field's text afterwards
        QString refused;  // named by the tooltip; empty: no tooltip
    } cases[] = {
        {"typed, held", false, QString::fromUtf8("Scène €"), QString::fromUtf8("Scène €"), {}},
        {"typed omega", false, QString::fromUtf8("Ω"), QString::fromUtf8("Scène €"), QString::fromUtf8("Ω")},
        {"pasted with two", true, QString::fromUtf8(" b😀c→d"), QString::fromUtf8("Scène €"),
         QString::fromUtf8("😀→")},
        {"pasted, held", true, QString::fromUtf8(" “2”"), QString::fromUtf8("Scène € “2”"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.paste) {
            clipboard->setText(c.input);
            edit->paste();
        } else {
            TypeText(edit, c.input);
        }
        EXPECT_EQ(edit->text(), c.after);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(refusals.count(), 0);
        } else {
            // One refusal per character typed, one for a whole paste.
            ASSERT_GE(refusals.count(), 1);
            EXPECT_EQ(refusals.last().at(0).toString(), c.refused);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), Cp1252Validator::RefusedText(c.refused));
            EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Windows-1252")));
        }
        refusals.clear();
    }
    QToolTip::hideText();

    // The tooltip stays while refused typing goes on, and goes with the next edit the
    // field takes (the toolkit lets a hidden tooltip fade out a moment later; one that
    // nobody hides stays up for seconds longer than this waits).
    const auto tipGoes = [] { return test::ProcessUntil([] { return !QToolTip::isVisible(); }, 3000); };
    ASSERT_TRUE(tipGoes());
    TypeText(edit, QString::fromUtf8("漢"));
    ASSERT_TRUE(QToolTip::isVisible());
    TypeText(edit, QString::fromUtf8("→"));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), Cp1252Validator::RefusedText(QString::fromUtf8("→")));
    TypeText(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("Scène € “2”x"));
    EXPECT_TRUE(tipGoes());
    // A paste that is taken, and a deletion, end it as well.
    const std::function<void()> takenEdits[] = {
        [&] {
            clipboard->setText(QStringLiteral("y"));
            edit->paste();
        },
        [&] { QTest::keyClick(edit, Qt::Key_Backspace); },
    };
    for (const auto& takenEdit : takenEdits) {
        TypeText(edit, QString::fromUtf8("Ω"));
        ASSERT_TRUE(QToolTip::isVisible());
        takenEdit();
        EXPECT_TRUE(tipGoes());
    }
    EXPECT_EQ(edit->text(), QString::fromUtf8("Scène € “2”x"));

    // A text put in by the dialog itself is shown from its start.
    ProbeDialog::SetEditText(edit, QString(200, QChar(u'x')));
    EXPECT_EQ(edit->cursorPosition(), 0);
}

}  // namespace
}  // namespace kalvero
