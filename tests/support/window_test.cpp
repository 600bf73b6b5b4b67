/*
 * Resets the global state the windows share before each test and takes the scripted hooks out
 * afterwards.
 */
#include "window_test.h"

#include "show/show_data.h"
#include "ui/bitmaps.h"
#include "ui/main_dialog.h"

namespace kalvero::test {

void WindowTest::SetUp() {
    ASSERT_TRUE(theCueTable.Allocate());
    theCueTable.Clear();
    SetShowHeaderDefaults(theShowHeader);
    theShowState = ShowState{};
    SetMessageBoxAnswerer([this](QWidget*, const QString& text, unsigned type) {
        messages.push_back({text, type});
        if (answers.empty()) return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

void WindowTest::TearDown() {
    // The answerer captures this fixture, so it must go before the fixture is destroyed.
    SetMessageBoxAnswerer({});
    SetBitmapLoader({});
    mainDialog = nullptr;
}

}  // namespace kalvero::test
