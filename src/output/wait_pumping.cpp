#include "output/wait_pumping.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <thread>

namespace kalvero {

void WaitPumping(int milliseconds) {
    const int ms = milliseconds < 0 ? 0 : milliseconds;
    // A thread without an event dispatcher (one not started by Qt) has nothing to
    // dispatch: it just waits.
    if (QCoreApplication::instance() == nullptr || QAbstractEventDispatcher::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

}  // namespace kalvero
