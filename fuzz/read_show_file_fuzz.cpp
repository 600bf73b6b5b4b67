// Feeds arbitrary bytes to ReadShowFile through a real file and checks what a
// successful read promises: a count within the table and a header with the magic,
// and a table that a new cue leaves in number order.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/text_codec.h"

using namespace kalvero;

namespace {

std::string& Path() {
    static std::string path = [] {
        char name[] = "/tmp/kalvero-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

CueTable& Table() {
    static CueTable table;
    static bool allocated = table.Allocate();
    (void)allocated;
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(Path().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);

    ShowHeader header;
    SetShowHeaderDefaults(header);
    const ShowHeader before = header;
    CueTable& table = Table();
    table.Clear();
    if (ReadShowFile(Path(), header, table)) {
        if (table.count() < 0 || table.count() > kCueTableCapacity) std::abort();
        if (FieldText(header.magic) != kShowMagic || FieldText(header.version) != kShowVersion) std::abort();
        // Every text of a read show is readable within its field.
        for (int i = 0; i < table.count(); ++i) {
            CueRecord cue;
            if (!table.Get(i, cue)) std::abort();
            if (FieldText(cue.name).size() > sizeof cue.name) std::abort();
        }
        // A cue added to a read show, in whatever order the file held its cues,
        // leaves the whole table in number order.
        const int count = table.count();
        if (count < kCueTableCapacity) {
            const std::uint32_t number = size >= 4
                                             ? (data[size - 4] | data[size - 3] << 8 | data[size - 2] << 16 |
                                                static_cast<std::uint32_t>(data[size - 1]) << 24)
                                             : 5;
            const int position = table.Insert(MakeDefaultCue(number));
            if (position < 0 || table.count() != count + 1) std::abort();
            if (table.records()[position].number != number) std::abort();
            for (int i = 1; i < table.count(); ++i) {
                if (CompareCues(table.records()[i - 1], table.records()[i]) > 0) std::abort();
            }
        }
    } else {
        if (table.count() != 0) std::abort();
        if (std::memcmp(&before, &header, sizeof header) != 0) std::abort();
    }
    return 0;
}
