/*
 * Resets the shared show state before a test and installs a message box answerer that captures the
 * fixture, which TearDown removes while the fixture still exists.
 */
#include "window_test.h"

#include <cstdlib>

#include "show/show_data.h"
#include "ui/bitmaps.h"
#include "ui/main_dialog.h"

namespace kalvero::test {

void WindowTest::SetUp() {
    ::setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
    ASSERT_TRUE(theCueTable.Allocate());
    theCueTable.Clear();
    SetShowHeaderDefaults(theShowHeader);
    theShowState = ShowState{};
    SetMessageBoxAnswerer([this](QWidget*, const QString& text, unsigned type) {
        messages.push_back({text, type});
        // The box is already recorded here, so one answered by default still appears in messages.
        if (answers.empty()) return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

void WindowTest::TearDown() {
    ::unsetenv("XDG_STATE_HOME");
    SetMessageBoxAnswerer({});
    SetBitmapLoader({});
    mainDialog = nullptr;
}

}  // namespace kalvero::test
