// Shared by the probes that window_manager_test runs on a display of its own.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <functional>

namespace kalvero::probe {

// Dispatches events until done() holds or the time (ten seconds by default) has passed.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace kalvero::probe
