// The main window at work: opening a show of 8192 cues and filling the list, against
// reading the same file alone; and a chain of 50 cues with 0.1 s auto-follow times
// firing OSC datagrams to a receiver on the loopback interface.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/file_chooser.h"
#include "app/kalvero_app.h"
#include "app/main_window.h"
#include "output/osc_output.h"
#include "show/show_data.h"
#include "show/show_file.h"
#include "show/text_codec.h"
#include "test_files.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

using namespace kalvero;
using Clock = std::chrono::steady_clock;

namespace {

struct Fixture {
    Fixture() {
        theCueTable.Allocate();
        theSpareCueTable.Allocate();
        SetShowHeaderDefaults(theShowHeader);
        CueTable table;
        table.Allocate();
        for (int i = 0; i < kCueTableCapacity; ++i) {
            CueRecord cue = MakeDefaultCue(static_cast<std::uint32_t>(i + 1));
            cue.autoTime = i % 3;
            table.Insert(cue);
        }
        bigShow = dir + "/big.kvo";
        WriteShowFile(bigShow, theShowHeader, table, true);
        SetMessageBoxAnswerer([](QWidget*, const QString&, unsigned) { return IDNO; });
        SetFileChooser([this](QWidget*, const FileDialogSettings&, QString& path) {
            path = QString::fromStdString(chosen);
            return true;
        });
        window = std::make_unique<CKalveroDlg>();
        window->InitDialog();
        window->show();
        QApplication::processEvents();
    }
    ~Fixture() { window.reset(); }
    test::TempDir temp;
    std::string dir = temp.path();
    std::string bigShow;
    std::string chosen;
    std::unique_ptr<CKalveroDlg> window;
};

Fixture& F() {
    static Fixture f;
    return f;
}

// The data work of Open Show without the window: clear a table, read the file into
// it, and alternate between two tables as the window's spare table does.
void BM_ReadShowFileAlone(benchmark::State& state) {
    auto& f = F();
    ShowHeader header;
    CueTable tables[2];
    tables[0].Allocate();
    tables[1].Allocate();
    int next = 0;
    for (auto _ : state) {
        CueTable& table = tables[next];
        next ^= 1;
        table.Clear();
        if (!ReadShowFile(f.bigShow, header, table)) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_ReadShowFileAlone)->Unit(benchmark::kMillisecond);

// Open Show as the button runs it: read into the spare table, swap, refill the list
// and select the first row; with paint = 1, one synchronous repaint of the window
// follows (the visible rows drawn).
void BM_OpenShowAndFillCueList(benchmark::State& state) {
    auto& f = F();
    f.chosen = f.bigShow;
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        theShowState.modified = false;
        f.window->OnOpenShow();
        if (paint) f.window->repaint();
        if (f.window->cueList()->RowCount() != kCueTableCapacity) state.SkipWithError("list not filled");
    }
}
BENCHMARK(BM_OpenShowAndFillCueList)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 50 cues, each with 0.1 s auto-follow time and one OSC slot to the local host.
void BM_AutoCueChain50(benchmark::State& state) {
    auto& f = F();
    constexpr int kCues = 50;

    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (receiver < 0 || ::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no loopback receiver");
        return;
    }
    socklen_t length = sizeof address;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint32_t port = ntohs(address.sin_port);
    timeval timeout{0, 200'000};
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);

    SetShowHeaderDefaults(theShowHeader);
    theShowHeader.oscPorts[0] = port;
    theShowHeader.oscPortFlags[0] = OSC_PORT_LOCALHOST;
    CueTable table;
    table.Allocate();
    for (int i = 0; i < kCues; ++i) {
        CueRecord cue = MakeDefaultCue(static_cast<std::uint32_t>(i + 1));
        cue.autoTime = 1;
        cue.osc[0].enabled = 1;
        cue.osc[0].port = port;
        cue.osc[0].portFlags = OSC_PORT_LOCALHOST;
        StoreFieldText(cue.osc[0].command, kOscCommandSize, kOscCommandSize - 1,
                       "/cue/" + std::to_string(i + 1));
        table.Insert(cue);
    }
    const std::string chain = f.dir + "/chain.kvo";
    WriteShowFile(chain, theShowHeader, table, true);
    f.chosen = chain;
    theShowState.modified = false;
    f.window->OnOpenShow();
    TheOscOutput().ClosePorts();
    if (!TheOscOutput().OpenPorts("127.0.0.1", "255.0.0.0")) {
        state.SkipWithError("OSC sockets could not be opened");
        ::close(receiver);
        return;
    }

    double worstInterval = 0, total = 0;
    for (auto _ : state) {
        // Arrival times are the kernel's receive time stamps, so the receiving
        // thread's own scheduling does not blur the figures.
        std::vector<double> arrivals;  // milliseconds
        std::atomic<bool> stop{false};
        std::thread listen([&] {
            char buffer[128];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            while (!stop && static_cast<int>(arrivals.size()) < kCues) {
                iovec io{buffer, sizeof buffer};
                msghdr message{};
                message.msg_iov = &io;
                message.msg_iovlen = 1;
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                if (::recvmsg(receiver, &message, 0) <= 0) continue;
                for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                        timespec stamp;
                        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                        arrivals.push_back(stamp.tv_sec * 1e3 + stamp.tv_nsec / 1e6);
                    }
                }
            }
        });
        f.window->cueList()->SelectRow(0);
        f.window->OnGo();
        stop = true;
        listen.join();
        if (static_cast<int>(arrivals.size()) != kCues) {
            state.SkipWithError("datagrams missing");
            break;
        }
        for (int i = 1; i < kCues; ++i) {
            const double ms =
                std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
            worstInterval = std::max(worstInterval, std::abs(ms - 100.0));
        }
        total = std::chrono::duration<double, std::milli>(arrivals.back() - arrivals.front()).count();
    }
    state.counters["worst_interval_deviation_ms"] = worstInterval;
    state.counters["chain_ms"] = total;
    state.counters["chain_deviation_ms"] = std::abs(total - 4900.0);
    TheOscOutput().ClosePorts();
    ::close(receiver);
}
BENCHMARK(BM_AutoCueChain50)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    F().window.reset();
    return 0;
}
