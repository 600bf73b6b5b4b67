// Driving the help menu and the About box from inside the event loops they run.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/help/help_dialog.h"

namespace kalvero::test {

// Runs action once the code under test has put up what ready() waits for, from the
// event loop that code runs (the menu's or the modal box's). The watch ends with
// context (by default the application).
inline void When(std::function<bool()> ready, std::function<void()> action, QObject* context = nullptr) {
    auto* poll = new QTimer(context != nullptr ? context : qApp);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready), action = std::move(action)] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start();
}

inline void WhenPopup(std::function<void()> action, QObject* context = nullptr) {
    When([] { return QApplication::activePopupWidget() != nullptr; }, std::move(action), context);
}

inline void WhenAbout(std::function<void(CHelpDialog*)> action) {
    When([] { return qobject_cast<CHelpDialog*>(QApplication::activeModalWidget()) != nullptr; },
         [action = std::move(action)] {
             action(qobject_cast<CHelpDialog*>(QApplication::activeModalWidget()));
         });
}

// Lets queued work run; answers whether the help menu came up, with its two entries
// (it is dismissed again).
inline bool HelpMenuCameUp() {
    QObject context;
    bool cameUp = false;
    QStringList entries;
    WhenPopup(
        [&] {
            cameUp = true;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) entries << a->text();
            }
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        },
        &context);
    QCoreApplication::processEvents();
    if (cameUp) {
        EXPECT_EQ(entries, QStringList({QStringLiteral("Help ..."), QStringLiteral("About ...")}));
    }
    return cameUp;
}

// Chooses entry (1 "Help ...", 2 "About ...") of the help menu once it comes up.
inline void WhenHelpMenuChoose(int entry) {
    WhenPopup([entry] {
        for (int i = 0; i < entry; ++i) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    });
}

// Sends a right click's context-menu request where the window system would: to the
// widget under the point, from which it travels up to the window unless taken.
inline void RightClickAt(QWidget& window, const QPoint& windowPos) {
    QWidget* target = window.childAt(windowPos);
    if (target == nullptr) target = &window;
    QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(&window, windowPos),
                            window.mapToGlobal(windowPos));
    QApplication::sendEvent(target, &event);
}

}  // namespace kalvero::test
