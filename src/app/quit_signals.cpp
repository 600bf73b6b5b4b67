#include "app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace kalvero {

namespace {

// The pipe's two ends; -1 until installed.
int quitPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit: this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &number, 1);
    errno = saved;
}

}  // namespace

bool InstallQuitSignals() {
    // One pipe for the whole run; the handlers are set again by every call.
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        quitPipe[0] = quitPipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on, so that no read or write of the program fails
    // because a signal came in.
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    return installed;
}

QuitSignalWatcher::QuitSignalWatcher(QObject* parent) : QObject(parent) {
    if (quitPipe[0] < 0) return;
    notifier_ = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPipe(); });
}

void QuitSignalWatcher::ReadPipe() {
    unsigned char numbers[16];
    ssize_t n;
    int last = 0;
    while ((n = ::read(quitPipe[0], numbers, sizeof numbers)) > 0) last = numbers[n - 1];
    if (last != 0) emit quitRequested(last);
}

}  // namespace kalvero
