// Driving the help menu and the About box from inside the event loops they run.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

#include "ui/help_dialog.h"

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

}  // namespace kalvero::test
