// Opening a show in place of the one in memory: a good file replaces table and
// header; a refused one leaves both exactly as they were and the spare table empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/show_open.h"
#include "show/show_records.h"
#include "show/text_codec.h"
#include "test_support.h"

namespace kalvero {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class OpenShowFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.Allocate());
        ASSERT_TRUE(spare.Allocate());
        // The show in memory: cues 1 and 2, its own channel name.
        SetShowHeaderDefaults(header);
        StoreFieldText(header.channelNames[0], kHeaderNameSize, kHeaderNameSize - 1, "Open show");
        table.Insert(MakeDefaultCue(1));
        table.Insert(MakeDefaultCue(2));
        std::memcpy(&headerBefore, &header, sizeof header);

        // The file: cues 7, 8 and 9, another channel name and port table.
        ShowHeader fileHeader;
        SetShowHeaderDefaults(fileHeader);
        StoreFieldText(fileHeader.channelNames[0], kHeaderNameSize, kHeaderNameSize - 1, "From file");
        fileHeader.oscPorts[3] = 9000;
        CueTable fileTable;
        ASSERT_TRUE(fileTable.Allocate());
        for (std::uint32_t n : {7u, 8u, 9u}) fileTable.Insert(MakeDefaultCue(n));
        goodShow = dir.File("good.kvo");
        ASSERT_TRUE(WriteShowFile(goodShow, fileHeader, fileTable, true));
        // Something of an earlier open left in the spare table.
        spare.Insert(MakeDefaultCue(42));
    }

    std::uint32_t NumberAt(const CueTable& t, int index) {
        CueRecord cue;
        return t.Get(index, cue) ? cue.number : 0;
    }

    bool SpareIsEmpty() {
        if (spare.count() != 0) return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(spare.records());
        for (std::size_t i = 0; i < sizeof(CueRecord) * kCueTableCapacity; ++i) {
            if (bytes[i] != 0) return false;
        }
        return true;
    }

    TempDir dir;
    std::string goodShow;
    ShowHeader header;
    ShowHeader headerBefore;
    CueTable table;
    CueTable spare;
};

TEST_F(OpenShowFileTest, AGoodFileReplacesTableAndHeader) {
    ShowFileError error = ShowFileError::CannotOpen;
    ASSERT_TRUE(OpenShowFile(goodShow, header, table, spare, &error));
    EXPECT_EQ(error, ShowFileError::None);
    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(NumberAt(table, 0), 7u);
    EXPECT_EQ(NumberAt(table, 2), 9u);
    EXPECT_EQ(FieldText(header.channelNames[0]), "From file");
    EXPECT_EQ(header.oscPorts[3], 9000u);
    // The tables were exchanged: the spare now holds the cues that were replaced.
    ASSERT_EQ(spare.count(), 2);
    EXPECT_EQ(NumberAt(spare, 0), 1u);
    EXPECT_EQ(NumberAt(spare, 1), 2u);
}

TEST_F(OpenShowFileTest, ARefusedFileLeavesTheOpenShowAndAnEmptySpare) {
    const std::string good = ReadFileBytes(goodShow);
    // The magic and the version are checked after the records have been read, so
    // those reach the spare table first.
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    std::string countTooLarge = good;
    const std::int32_t tooMany = kCueTableCapacity + 1;
    std::memcpy(&countTooLarge[sizeof(ShowHeader)], &tooMany, 4);
    std::string wrongVersion = good;
    wrongVersion[offsetof(ShowHeader, version)] = '9';

    const struct {
        const char* name;
        std::string bytes;  // empty: no file at all
        ShowFileError error;
    } cases[] = {
        {"missing", "", ShowFileError::CannotOpen},
        {"wrong magic", wrongMagic, ShowFileError::NotShowFile},
        {"wrong version", wrongVersion, ShowFileError::UnsupportedVersion},
        {"count out of range", countTooLarge, ShowFileError::CountOutOfRange},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("refused" + std::to_string(n++) + ".kvo");
        if (!c.bytes.empty()) WriteFileBytes(path, c.bytes);
        ShowFileError error = ShowFileError::None;
        EXPECT_FALSE(OpenShowFile(path, header, table, spare, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::memcmp(&header, &headerBefore, sizeof header), 0);
        ASSERT_EQ(table.count(), 2);
        EXPECT_EQ(NumberAt(table, 0), 1u);
        EXPECT_EQ(NumberAt(table, 1), 2u);
        EXPECT_TRUE(SpareIsEmpty());
    }
    // The show stays usable: a good file afterwards opens as usual.
    ASSERT_TRUE(OpenShowFile(goodShow, header, table, spare));
    EXPECT_EQ(table.count(), 3);
}

}  // namespace
}  // namespace kalvero
