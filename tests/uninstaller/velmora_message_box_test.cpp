// Velmora's message boxes on the real toolkit: caption, no owner, icon, buttons and the
// answers of OK, Cancel and Escape.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "test_support.h"
#include "uninstaller/linux_platform.h"

namespace velmora {
namespace {

// Runs `act` on the message box once it is shown.
void WhenShown(std::function<void(QMessageBox*)> act) {
    // The timer fires only once an event loop runs, so this must be called before the blocking
    // MessageBox call, whose own loop then delivers it. The lambda copies `act`, which therefore
    // outlives this function and survives each retry.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            WhenShown(act);  // not shown yet: look again on the next turn
            return;
        }
        act(box);
    });
}

// The arguments are empty because these tests call nothing on the platform but MessageBox.
LinuxPlatform MakePlatform() {
    return LinuxPlatform(PlatformLayout{}, InvokingUser{}, TestScript{});
}

TEST(VelmoraMessageBox, ShowsTheTextWithCaptionIconAndButtons) {
    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::Icon shownIcon;
        int buttonCount;
    };
    const Case cases[] = {
        {MessageIcon::Error, MessageButtons::Ok, QMessageBox::Critical, 1},
        {MessageIcon::Warning, MessageButtons::Ok, QMessageBox::Warning, 1},
        {MessageIcon::Information, MessageButtons::OkCancel, QMessageBox::Information, 2},
    };
    for (const Case& c : cases) {
        LinuxPlatform platform = MakePlatform();
        QString title, text;
        // These start values differ from what every case expects, so a callback that never ran
        // fails the checks below.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        bool owned = true;
        // Capturing locals by reference works because the callback runs inside the MessageBox call
        // below, while they are still in scope. The values are copied out here, while the box is
        // still open.
        WhenShown([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            owned = box->parentWidget() != nullptr;
            // The click comes last because it closes the box and lets MessageBox return.
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        EXPECT_EQ(platform.MessageBox(QString::fromUtf8("Erreur.\nFichiers."), c.icon, c.buttons), IDOK);
        EXPECT_EQ(title, QStringLiteral("Velmora"));
        EXPECT_EQ(text, QString::fromUtf8("Erreur.\nFichiers."));
        EXPECT_EQ(icon, c.shownIcon);
        EXPECT_EQ(buttons, c.buttonCount);
        EXPECT_FALSE(owned);
    }
}

TEST(VelmoraMessageBox, CancelAndEscapeAnswerCancel) {
    LinuxPlatform platform = MakePlatform();
    WhenShown([](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton); });
    EXPECT_EQ(platform.MessageBox(QStringLiteral("?"), MessageIcon::Information, MessageButtons::OkCancel),
              IDCANCEL);
    // The key goes to the box itself, not to a button, and must give the same answer as clicking
    // Cancel.
    WhenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(platform.MessageBox(QStringLiteral("?"), MessageIcon::Information, MessageButtons::OkCancel),
              IDCANCEL);
    // With OK as the only button there is no Cancel to report, so Escape must answer IDOK here.
    WhenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(platform.MessageBox(QStringLiteral("!"), MessageIcon::Error, MessageButtons::Ok), IDOK);
    // Return, with no button clicked, must choose OK even though Cancel is offered.
    WhenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(platform.MessageBox(QStringLiteral("?"), MessageIcon::Information, MessageButtons::OkCancel),
              IDOK);
}

}  // namespace
}  // namespace velmora
