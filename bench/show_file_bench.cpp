// Saving and reading a full show of 8192 cues, against writing and reading the same
// 7,930,404 bytes with plain calls in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "show/cue_table.h"
#include "show/show_file.h"
#include "show/show_records.h"
#include "test_files.h"

using namespace kalvero;

namespace {

// Builds the show once and leaves both files on disk, so each read benchmark finds its file even
// when a filter runs it alone. dir is initialised from temp, so temp must stay declared before it.
struct Fixture {
    Fixture() {
        SetShowHeaderDefaults(header);
        table.Allocate();
        for (int i = 0; i < kCueTableCapacity; ++i)
            table.Insert(MakeDefaultCue(static_cast<std::uint32_t>(i + 1)));
        // One block of 548 bytes plus 968 per cue: 548 + 968 * 8192 = 7,930,404, the number
        // repeated in the SetBytesProcessed calls below. A change of capacity or record size must
        // reach those literals too.
        bytes.resize(548 + 968 * static_cast<std::size_t>(kCueTableCapacity), 'x');
        WriteShowFile(dir + "/show.kvo", header, table, true);
        WriteShowFile(dir + "/plain.bin", header, table, true);
    }
    test::TempDir temp;
    std::string dir = temp.path();
    ShowHeader header;
    CueTable table;
    std::vector<char> bytes;
};

// The first benchmark to call this pays for the set-up, before its timed loop starts; later calls
// share the same files and table.
Fixture& F() {
    static Fixture f;
    return f;
}

void BM_WriteShowFile(benchmark::State& state) {
    auto& f = F();
    for (auto _ : state) {
        if (!WriteShowFile(f.dir + "/show.kvo", f.header, f.table, true)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 7930404);
}

void BM_PlainWrite(benchmark::State& state) {
    auto& f = F();
    const std::string path = f.dir + "/plain.bin";
    for (auto _ : state) {
        // Open, truncate, fsync and close all sit inside the timed loop, so the rate covers more
        // than the copy into the kernel.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t n = ::write(fd, f.bytes.data(), f.bytes.size());
        ::fsync(fd);
        ::close(fd);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 7930404);
}

void BM_ReadShowFile(benchmark::State& state) {
    auto& f = F();
    // Reads into a table of its own, because the fixture's table is what the write benchmark
    // saves. It is allocated once, outside the timed loop.
    ShowHeader header;
    CueTable table;
    table.Allocate();
    for (auto _ : state) {
        table.Clear();
        if (!ReadShowFile(f.dir + "/show.kvo", header, table)) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 7930404);
}

void BM_PlainRead(benchmark::State& state) {
    auto& f = F();
    const std::string path = f.dir + "/plain.bin";
    std::vector<char> buffer(f.bytes.size());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 7930404);
}

}  // namespace

BENCHMARK(BM_WriteShowFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShowFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
