// Feeds arbitrary text to the reader of kvo load and checks what it promises: a show it
// takes has a count within the table and the magic and version of a show file, and its
// dump reads back to the very same bytes; a refusal is one short line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "show/cue_table.h"
#include "show/show_records.h"
#include "show/text_codec.h"
#include "tools/show_json.h"

using namespace kalvero;

namespace {

CueTable& Table(int which) {
    static CueTable tables[2];
    static bool allocated = tables[0].Allocate() && tables[1].Allocate();
    if (!allocated) std::abort();
    return tables[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    ShowHeader header;
    CueTable& table = Table(0);
    std::string error;
    if (!ShowFromJson(json, header, table, error)) {
        // A refusal names a path and a reason, quoting little of the input.
        if (error.empty() || error.size() > 1024 || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (!error.empty()) std::abort();
    if (table.count() < 0 || table.count() > kCueTableCapacity) std::abort();
    if (FieldText(header.magic) != kShowMagic || FieldText(header.version) != kShowVersion) std::abort();

    // What was read is dumped and read again: the same header, the same records.
    const std::string dump = ShowToJson(header, table);
    ShowHeader again;
    CueTable& second = Table(1);
    if (!ShowFromJson(dump, again, second, error)) std::abort();
    if (std::memcmp(&header, &again, sizeof header) != 0 || second.count() != table.count()) std::abort();
    if (table.count() > 0 && std::memcmp(table.records(), second.records(),
                                         sizeof(CueRecord) * static_cast<std::size_t>(table.count())) != 0)
        std::abort();
    if (ShowToJson(again, second) != dump) std::abort();
    return 0;
}
