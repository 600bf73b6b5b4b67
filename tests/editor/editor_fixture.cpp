/*
 * Marks the show open and empties both row clipboards before each test, so that rows copied in one
 * test cannot reach the next; the helpers fill and read the global cue table.
 */
#include "editor_fixture.h"

#include "editor/page_edit_midi.h"
#include "editor/page_edit_osc.h"
#include "show/show_data.h"

namespace kalvero::test {

void EditorTest::SetUp() {
    WindowTest::SetUp();
    theShowState.showOpen = true;
    ClearMidiRowClipboard();
    ClearOscRowClipboard();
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
