// Fixtures shared by the setup tests: a stand-in for the main window's modified flag.
#pragma once

#include <QApplication>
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

}  // namespace kalvero::test
