// The fixture base of the tests that drive Kalvero's windows: message boxes are recorded
// and answered from a script instead of shown, and the process-wide state the windows
// share starts every test afresh. WhenModal drives a modal window once it is up.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "test_files.h"
#include "ui/message_box.h"  // the answers and types: IDOK, IDYES, MB_ICONERROR...

namespace kalvero::test {

// One message box a test caused: its text and its type (buttons and picture).
struct ShownMessage {
    QString text;
    unsigned type;
};

// Before each test: the cue table allocated and empty, the show header at its defaults,
// no show open, and every message box recorded in messages and answered from answers
// (IDOK once they run out), and $XDG_STATE_HOME a folder of the test's, so that recovery
// copies never reach the user's. After it: the real message box, the real pictures and
// no main window again.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<ShownMessage> messages;
    std::deque<int> answers;
    // $XDG_STATE_HOME during the test.
    TempDir stateHome;
};

// Runs action on the next modal window of type T once it is up and ready says so
// (the caller then starts whatever opens it). It polls from timers and never waits
// inside them, so a wait of the window's own further down the stack can end. Gives
// up after a few seconds so that no test hangs.
template <typename T>
void WhenModal(
    std::function<void(T*)> action, std::function<bool(T*)> ready = [](T*) { return true; },
    int triesLeft = 500) {
    QTimer::singleShot(10, [action, ready, triesLeft] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal != nullptr && ready(modal)) {
            action(modal);
        } else if (triesLeft > 0) {
            WhenModal<T>(action, ready, triesLeft - 1);
        } else {
            ADD_FAILURE() << "no modal window appeared";
        }
    });
}

}  // namespace kalvero::test
