// The fixture base of the tests that drive Kalvero's windows: message boxes are recorded
// and answered from a script instead of shown, and the process-wide state the windows
// share starts every test afresh.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <vector>

#include "ui/message_box.h"  // the answers and types: IDOK, IDYES, MB_ICONERROR...

namespace kalvero::test {

// One message box a test caused: its text and its type (buttons and picture).
struct ShownMessage {
    QString text;
    unsigned type;
};

// Before each test: the cue table allocated and empty, the show header at its defaults,
// no show open, and every message box recorded in messages and answered from answers
// (IDOK once they run out). After it: the real message box, the real pictures and no
// main window again.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<ShownMessage> messages;
    std::deque<int> answers;
};

}  // namespace kalvero::test
