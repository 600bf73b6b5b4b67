// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a service manager, Ctrl+C in a
// terminal) as a request to quit: the signal handler only writes the signal's number
// into a pipe, and the event loop reads it there, so the window ends the session with
// its own code, never inside a signal handler.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kalvero {

// Installs the handlers for the three signals (the pipe is made by the first call). False
// when the pipe or a handler could not be set up: the signals then end the program as
// they would by default.
bool InstallQuitSignals();

// Watches the pipe from the event loop of the thread it is made on. A signal that came
// before the watcher existed is read as soon as that loop runs.
class QuitSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);

signals:
    void quitRequested(int signal);

private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kalvero
