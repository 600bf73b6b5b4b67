/*
 * Checks that a cue table stays sorted by unsigned number, closes its gaps and holds zeros past
 * the used range, and that new headers and cues start with the expected defaults. The fixture
 * gives each table test its own allocated table. Cues get in through Insert or InsertAt, or are
 * written straight into the records and then made valid by setting the count, which is how
 * unsorted content arises. Numbers reads back the used range, while AllZero looks at raw bytes
 * beyond it. The last tests work on single records and need no table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "show/cue_table.h"
#include "show/show_records.h"
#include "show/text_codec.h"

namespace kalvero {
namespace {

// Compares raw bytes, not fields, so a remnant behind a text's terminator fails the check even
// where the text itself reads as empty.
bool AllZero(const CueRecord& r) {
    static const CueRecord zero{};
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

// Stops at count(), so a count that Remove failed to lower would show up as an extra 0 at the end.
std::vector<std::uint32_t> Numbers(const CueTable& t) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < t.count(); ++i) out.push_back(t.records()[i].number);
    return out;
}

class CueTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.Allocate()); }
    // Goes through Insert, so the cues end up in ascending order whatever the order given. A
    // failed ASSERT leaves Fill, not the test that called it.
    void Fill(std::initializer_list<std::uint32_t> numbers) {
        for (auto n : numbers) ASSERT_GE(table.Insert(MakeDefaultCue(n)), 0);
    }
    CueTable table;
};

TEST_F(CueTableTest, InsertKeepsAscendingOrderAndReturnsPosition) {
    struct Case {
        std::vector<std::uint32_t> before;
        bool fromFile;  // written straight into the records, in any order, as a show file may hold them
        std::uint32_t number;
        int position;
        std::vector<std::uint32_t> after;
    };
    const Case cases[] = {
        {{}, false, 7, 0, {7}},
        {{3, 7, 9}, false, 5, 1, {3, 5, 7, 9}},
        {{3, 7, 9}, false, 1, 0, {1, 3, 7, 9}},
        {{3, 7, 9}, false, 10, 3, {3, 7, 9, 10}},
        // Numbers compare unsigned: one above 2^31 sorts after all smaller ones.
        {{3, 7}, false, 0x80000001u, 2, {3, 7, 0x80000001u}},
        {{0x80000001u}, false, 2, 0, {2, 0x80000001u}},
        // A table opened out of order is sorted as a whole.
        {{9, 3, 7}, true, 5, 1, {3, 5, 7, 9}},
        {{9, 3, 7}, true, 10, 3, {3, 7, 9, 10}},  // the new cue belongs at the end
        {{2, 1}, true, 0, 0, {0, 1, 2}},
        {{0x80000001u, 4, 1}, true, 3, 1, {1, 3, 4, 0x80000001u}},
        {{5, 1, 5}, true, 2, 1, {1, 2, 5, 5}},  // a damaged file's equal numbers stay side by side
    };
    for (const auto& c : cases) {
        table.Clear();
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            if (c.fromFile) {
                // Clear has set the count to 0, so these writes land beyond the used range. They
                // become cues when SetCountFromFile raises the count below; without that call
                // Insert would meet an empty table.
                table.records()[i] = MakeDefaultCue(c.before[i]);
            } else {
                table.Insert(MakeDefaultCue(c.before[i]));
            }
        }
        if (c.fromFile) table.SetCountFromFile(static_cast<int>(c.before.size()));
        EXPECT_EQ(table.Insert(MakeDefaultCue(c.number)), c.position) << c.number;
        EXPECT_EQ(Numbers(table), c.after) << c.number;
    }

    // Once sorted the table stays in order for every later insert.
    table.Insert(MakeDefaultCue(6));
    // Builds on what the last case left, {1, 2, 5, 5}, so a case added at the end of the list
    // changes this expectation too.
    EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2, 5, 5, 6}));
}

TEST_F(CueTableTest, FullTableRefusesInsertAndStaysUnchanged) {
    for (int i = 0; i < kCueTableCapacity; ++i) {
        ASSERT_EQ(table.Insert(MakeDefaultCue(static_cast<std::uint32_t>(i + 1))), i);
    }
    EXPECT_EQ(table.Insert(MakeDefaultCue(99999)), -1);
    EXPECT_EQ(table.count(), kCueTableCapacity);
    EXPECT_EQ(table.IndexOf(99999), -1);
    // 99999 would sort last, so the old last number still being here shows that the refused cue
    // pushed nothing out.
    EXPECT_EQ(table.records()[kCueTableCapacity - 1].number, static_cast<std::uint32_t>(kCueTableCapacity));
}

TEST_F(CueTableTest, RemoveClosesTheGapAndZeroFillsTheFreedPlace) {
    Fill({1, 2, 3});
    EXPECT_TRUE(table.Remove(2));  // the last cue
    EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(AllZero(table.records()[2]));

    EXPECT_TRUE(table.Remove(0));
    EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{2}));
    // Cue 2 has moved from place 1 to place 0. Its old place must be cleared, or a second copy of
    // it would stay behind the count.
    EXPECT_TRUE(AllZero(table.records()[1]));

    EXPECT_TRUE(table.Remove(0));  // the only cue
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(AllZero(table.records()[0]));
}

TEST_F(CueTableTest, RemoveFirstOfAFullTableMovesEverythingDown) {
    for (int i = 0; i < kCueTableCapacity; ++i)
        table.Insert(MakeDefaultCue(static_cast<std::uint32_t>(i + 1)));
    ASSERT_TRUE(table.Remove(0));
    EXPECT_EQ(table.count(), kCueTableCapacity - 1);
    EXPECT_EQ(table.records()[0].number, 2u);
    // Number i + 1 stood at place i and now stands at i - 1, so the last used place, capacity - 2,
    // holds the number equal to the capacity.
    EXPECT_EQ(table.records()[kCueTableCapacity - 2].number, static_cast<std::uint32_t>(kCueTableCapacity));
    EXPECT_TRUE(AllZero(table.records()[kCueTableCapacity - 1]));
}

TEST_F(CueTableTest, PositionsOutsideTheUsedRangeAreRefused) {
    Fill({4, 8});
    CueRecord r = MakeDefaultCue(77);
    const CueRecord copy = r;
    // With two cues, 2 is the first free place and so already refused. The last value is the
    // smallest int, written as a difference because 2147483648 does not fit an int.
    for (int index : {-1, 2, 3, kCueTableCapacity, -2147483647 - 1}) {
        EXPECT_FALSE(table.Get(index, r)) << index;
        EXPECT_FALSE(table.Replace(index, r)) << index;
        EXPECT_FALSE(table.Remove(index)) << index;
    }
    EXPECT_EQ(std::memcmp(&r, &copy, sizeof r), 0);
    EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{4, 8}));
}

// What Remove took away goes back at its place, also into a table out of number order,
// and the full table or a place outside 0..count takes nothing.
TEST_F(CueTableTest, InsertAtPutsARecordBackWhereItWas) {
    Fill({10, 20, 30});
    CueRecord removed;
    ASSERT_TRUE(table.Get(1, removed));
    ASSERT_TRUE(table.Remove(1));
    EXPECT_TRUE(table.InsertAt(1, removed));
    EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{10, 20, 30}));
    EXPECT_TRUE(table.InsertAt(3, MakeDefaultCue(5)));  // after the last: no sorting
    EXPECT_TRUE(table.InsertAt(0, MakeDefaultCue(40)));
    EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{40, 10, 20, 30, 5}));
    // The count is 5 here, so 5 would still be accepted as the place after the last cue; 6 is the
    // first one too far.
    for (int index : {-1, 6, kCueTableCapacity}) EXPECT_FALSE(table.InsertAt(index, removed)) << index;
    EXPECT_EQ(table.count(), 5);

    CueTable full;
    ASSERT_TRUE(full.Allocate());
    for (int i = 0; i < kCueTableCapacity; ++i)
        full.Insert(MakeDefaultCue(static_cast<std::uint32_t>(i + 1)));
    // Place 0 is valid in a table with room, so it is the full table that refuses. Number 1 still
    // at the front shows that no record was shifted first.
    EXPECT_FALSE(full.InsertAt(0, removed));
    EXPECT_EQ(full.records()[0].number, 1u);
}

TEST_F(CueTableTest, GetAndReplaceCopyWholeRecordsWithTailBytes) {
    Fill({4});
    CueRecord r;
    ASSERT_TRUE(table.Get(0, r));
    StoreFieldText(r.name, sizeof r.name, 61, "A much longer cue name");
    StoreFieldText(r.name, sizeof r.name, 61, "Short");
    ASSERT_TRUE(table.Replace(0, r));
    CueRecord back;
    ASSERT_TRUE(table.Get(0, back));
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(FieldText(back.name), "Short");
    // "Short" and its terminator take bytes 0 to 5. In the earlier name the word "longer" stands
    // at bytes 7 to 12, so it must still be there after the trip through the table.
    EXPECT_EQ(std::string(back.name + 7, 6), "longer");
}

TEST_F(CueTableTest, IndexOfAndClear) {
    Fill({10, 20, 30});
    EXPECT_EQ(table.IndexOf(20), 1);
    EXPECT_EQ(table.IndexOf(25), -1);
    table.Clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.IndexOf(10), -1);
    for (int i = 0; i < kCueTableCapacity; ++i) ASSERT_TRUE(AllZero(table.records()[i]));
}

TEST(CompareCuesTest, OrdersByUnsignedNumber) {
    CueRecord a{}, b{};
    a.number = 1;
    b.number = 2;
    EXPECT_EQ(CompareCues(a, b), -1);
    EXPECT_EQ(CompareCues(b, a), 1);
    EXPECT_EQ(CompareCues(a, a), 0);
    // Read as signed, this value would be -1 and sort before 2.
    a.number = 0xFFFFFFFFu;
    EXPECT_EQ(CompareCues(a, b), 1);
}

TEST(ShowRecordsTest, HeaderDefaults) {
    ShowHeader h;
    // The fill pattern exposes bytes that the defaults leave unwritten, which a zeroed header
    // would hide.
    std::memset(&h, 0xAB, sizeof h);
    SetShowHeaderDefaults(h);
    EXPECT_EQ(FieldText(h.magic), "KALVERO_FILE");
    EXPECT_EQ(FieldText(h.version), "1.0.0.1");
    for (unsigned char b : h.reserved) EXPECT_EQ(b, 0);
    for (const auto& name : h.channelNames) {
        EXPECT_EQ(FieldText(name), "Channel");
        for (std::size_t i = 7; i < kHeaderNameSize; ++i) EXPECT_EQ(name[i], 0);
    }
    for (int k = 0; k < kOscPortCount; ++k) {
        EXPECT_EQ(h.oscPorts[k], 0u);
        EXPECT_EQ(h.oscPortFlags[k], OSC_PORT_BROADCAST);
        EXPECT_EQ(FieldText(h.oscPortNames[k]), "Port " + std::to_string(k + 1));
    }
    // Magic and version are NUL-padded to their full width.
    for (std::size_t i = 12; i < 32; ++i) EXPECT_EQ(h.magic[i], 0);
}

TEST(ShowRecordsTest, DefaultCue) {
    const CueRecord c = MakeDefaultCue(12);
    EXPECT_EQ(c.number, 12u);
    EXPECT_EQ(FieldText(c.name), "Cue  No  12");
    EXPECT_EQ(c.autoTime, 0u);
    for (const auto& m : c.midi) {
        EXPECT_EQ(m.message, 0x80u);
        // The OR is zero exactly when all four fields are zero.
        EXPECT_EQ(m.enabled | m.channel | m.data1 | m.data2, 0u);
    }
    for (const auto& o : c.osc) {
        EXPECT_EQ(o.enabled | o.port | o.portFlags, 0u);
        EXPECT_EQ(FieldText(o.command), "");
    }
}

}  // namespace
}  // namespace kalvero
