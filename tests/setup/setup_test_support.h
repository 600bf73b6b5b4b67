// Fixtures shared by the setup tests: a stand-in for the main window's modified flag,
// and driving the modal name entry window.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "show/show_data.h"
#include "ui/main_dialog.h"
#include "window_test.h"

namespace kalvero::test {

class RecordingMainDialog : public MainDialogLink {
public:
    void SetModified(bool modified) override { calls.push_back(modified); }
    QWidget* window() override { return nullptr; }
    std::vector<bool> calls;
};

// An open show with the default header, message boxes recorded (WindowTest), and a
// main window stand-in.
class SetupFixture : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        theShowState.showOpen = true;
        mainDialog = &main;
    }
    void TearDown() override {
        // Close whatever a test left open, so the next one starts clean.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        WindowTest::TearDown();
    }

    RecordingMainDialog main;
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
