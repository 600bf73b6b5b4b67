#include "editor_fixture.h"

#include "editor/page_edit_midi.h"
#include "editor/page_edit_osc.h"
#include "show/show_data.h"
#include "ui/message_box.h"

namespace kalvero::test {

void EditorTest::SetUp() {
    ASSERT_TRUE(theCueTable.Allocate());
    SetShowHeaderDefaults(theShowHeader);
    theShowState = ShowState{};
    theShowState.showOpen = true;
    MakeShow({});
    ClearMidiRowClipboard();
    ClearOscRowClipboard();
    SetMessageBoxAnswerer([this](QWidget*, const QString& text, unsigned type) {
        messages.push_back({text, type});
        return IDOK;
    });
}

void EditorTest::TearDown() {
    SetMessageBoxAnswerer({});
}

void EditorTest::MakeShow(std::initializer_list<std::uint32_t> numbers) {
    theCueTable.Clear();
    for (std::uint32_t number : numbers) theCueTable.Insert(MakeDefaultCue(number));
}

CueRecord EditorTest::CueAt(int index) {
    CueRecord cue{};
    EXPECT_TRUE(theCueTable.Get(index, cue));
    return cue;
}

}  // namespace kalvero::test
