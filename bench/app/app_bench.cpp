// The main window at work: opening a show of 8192 cues and filling the list, against
// reading the same file alone; the step error of a chain of 0.1 s auto-follow times,
// with the window free, a modal dialog open, or the window's thread held; a remote GO
// and a MIDI in GO from their arrival to the cue's datagram on loopback, also with the
// window's thread held; and the GO key to the cue's datagram against the GUI floor.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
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
#include "output/live_outputs.h"
#include "output/osc_output.h"
#include "scripted_adapter_source.h"
#include "scripted_midi_input_backend.h"
#include "setup/network_adapters.h"
#include "setup/setup_osc_dialog.h"
#include "show/show_data.h"
#include "show/show_extensions.h"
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

// A loopback socket on a port of the system's choice, whose receive calls give up after
// timeoutMs; its port, or 0.
std::uint16_t BindLoopback(int fd, int timeoutMs) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return ntohs(address.sin_port);
}

// Nanoseconds on the clock of the kernel's receive time stamps.
double RealtimeNs() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

// A receiver whose datagrams carry the kernel's receive time; answers it in nanoseconds,
// or a negative value when nothing came.
double ReceiveStamp(int receiver) {
    char buffer[128];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(receiver, &message, 0) <= 0) return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            return stamp.tv_sec * 1e9 + stamp.tv_nsec;
        }
    }
    return -1;
}

// Percentiles of a sample, sorted in place.
void ReportPercentiles(benchmark::State& state, std::vector<double>& values, const std::string& name) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_median_us"] = values[values.size() / 2];
    state.counters[name + "_p99_us"] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    state.counters[name + "_max_us"] = values.back();
}

// Opens, through the window, a show of cues 1 .. count whose OSC slot sends "/cue/K" to
// port on the local host through port table entry 0, each with autoTime; setUp changes
// the header first. The AutoCue box is then set to autoCue.
void OpenShowOfCues(Fixture& f, std::uint16_t port, int count, std::uint32_t autoTime, bool autoCue,
                    const std::function<void(ShowHeader&)>& setUp = {}) {
    SetShowHeaderDefaults(theShowHeader);
    theShowHeader.oscPorts[0] = port;
    theShowHeader.oscPortFlags[0] = OSC_PORT_LOCALHOST;
    if (setUp) setUp(theShowHeader);
    CueTable table;
    table.Allocate();
    for (int i = 1; i <= count; ++i) {
        CueRecord cue = MakeDefaultCue(static_cast<std::uint32_t>(i));
        cue.autoTime = autoTime;
        cue.osc[0] = {1, port, OSC_PORT_LOCALHOST, {}};
        StoreFieldText(cue.osc[0].command, kOscCommandSize, kOscCommandSize - 1, "/cue/" + std::to_string(i));
        table.Insert(cue);
    }
    f.chosen = f.dir + "/bench.kvo";
    WriteShowFile(f.chosen, theShowHeader, table, true);
    theShowState.modified = false;
    f.window->OnOpenShow();
    auto* box = f.window->findChild<QAbstractButton*>("1018");
    if (box != nullptr && box->isChecked() != autoCue) box->click();
}

// What the window does while a chain runs.
enum class WindowLoad {
    Free,    // waits for events, as in a show
    Dialog,  // the cue editor is open, modal, for the whole chain
    Held,    // the window's thread is held for 2 s, then free for 0.5 s, over and over
};

// Runs the window's thread as load says until done is set.
void RunWindow(CKalveroDlg& window, WindowLoad load, const std::atomic<bool>& done) {
    switch (load) {
        case WindowLoad::Free:
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            break;
        case WindowLoad::Dialog: {
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (!done) return;
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                }
            });
            closer.start(100);
            window.cueList()->SelectRow(0);
            window.OnEditCue();  // modal until the chain is done
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            break;
        }
        case WindowLoad::Held:
            while (!done) {
                // Nothing is dispatched: no paint, no key, no timer.
                for (int i = 0; i < 200 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const auto until = Clock::now() + std::chrono::milliseconds(500);
                while (!done && Clock::now() < until) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                                    50);
                }
            }
            break;
    }
}

// From a trigger to the cue's datagram at receiver, samples times, in microseconds: a
// peer thread reads the clock, triggers and waits for the datagram, then pauses 0.5 ms,
// while the window's thread runs as load says. The arrival is the kernel's receive time
// stamp, so the peer's own wake-up after it does not count. Fewer samples when a
// datagram did not come.
std::vector<double> TimeTriggers(CKalveroDlg& window, WindowLoad load, int receiver, int samples,
                                 const std::function<void()>& trigger) {
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    std::vector<double> micros;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        for (int i = 0; i < samples; ++i) {
            const double start = RealtimeNs();
            trigger();
            const double arrived = ReceiveStamp(receiver);
            if (arrived < 0) break;
            micros.push_back((arrived - start) / 1e3);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done = true;
    });
    RunWindow(window, load, done);
    peer.join();
    return micros;
}

// A chain of steps + 1 cues 0.1 s apart, each with one OSC slot to a receiver on loopback.
// Step error: the k-th cue's arrival (the kernel's receive time stamp) minus the first
// cue's arrival plus k times 0.1 s, while the window is free, shows a modal dialog, or
// has its thread held (arg). The cue engine's thread priority is reported beside it.
void BM_ChainStepError(benchmark::State& state) {
    auto& f = F();
    const auto load = static_cast<WindowLoad>(state.range(0));
    const int steps = static_cast<int>(state.range(1));
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    const std::uint16_t port = BindLoopback(receiver, 2000);
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Room for every datagram of the chain, whatever the reading thread does.
    const int room = 1 << 20;
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    if (port == 0) {
        state.SkipWithError("no loopback receiver");
        return;
    }
    OpenShowOfCues(f, port, steps + 1, 1, true);
    TheLiveOutputs().CloseNetwork();
    if (!TheLiveOutputs().OpenNetwork("127.0.0.1", "255.0.0.0")) {
        state.SkipWithError("OSC sockets could not be opened");
        ::close(receiver);
        return;
    }
    std::vector<double> errors;  // microseconds, absolute
    for (auto _ : state) {
        errors.clear();
        std::vector<double> arrivals;  // nanoseconds
        std::atomic<bool> done{false};
        std::thread listen([&] {
            while (static_cast<int>(arrivals.size()) <= steps) {
                const double at = ReceiveStamp(receiver);
                if (at < 0) break;
                arrivals.push_back(at);
            }
            done = true;
        });
        f.window->cueList()->SelectRow(0);
        f.window->OnGo();
        RunWindow(*f.window, load, done);
        listen.join();
        if (static_cast<int>(arrivals.size()) != steps + 1) {
            state.SkipWithError("datagrams missing");
            break;
        }
        for (int k = 1; k <= steps; ++k) {
            errors.push_back(std::abs(arrivals[k] - (arrivals[0] + k * 100e6)) / 1e3);
        }
    }
    ReportPercentiles(state, errors, "step_error");
    state.counters["engine_priority"] = f.window->engine().realTimePriority();
    TheLiveOutputs().CloseNetwork();
    ::close(receiver);
}
BENCHMARK(BM_ChainStepError)
    ->ArgNames({"window", "steps"})
    ->Args({0, 500})
    ->Args({1, 500})
    ->Args({2, 500})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Confirms the OSC setup of the window as the operator does, on a loopback adapter.
bool ConfirmOscSetup(CKalveroDlg& window) {
    auto source = std::make_unique<ScriptedAdapterSource>();
    source->records = {
        {"stage", "stage", IF_TYPE_ETHERNET_CSMACD, 0, IF_OPER_STATUS_UP, "127.0.0.1", "255.0.0.0"}};
    SetNetworkAdapterSource(std::move(source));
    std::function<void()> pressOk = [&pressOk] {
        auto* dialog = qobject_cast<CSetupOSCDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(10, pressOk);
            return;
        }
        dialog->findChild<QPushButton*>("1")->click();
    };
    QTimer::singleShot(10, pressOk);
    window.OnSetupOsc();
    SetNetworkAdapterSource(nullptr);
    return window.remoteControl().IsOpen();
}

// A client sends "/kalvero/go 1" as an OSC 1.0 message to the window's remote port and
// waits for the datagram of cue 1 on a receiver; the time between the send and the
// receipt, through RemoteControl, the cue engine, LiveOutputs and OscOutput, while the
// window's thread waits for events as it does in a show (held 0), or is held (held 1).
void BM_RemoteGoToCueDatagram(benchmark::State& state) {
    auto& f = F();
    const auto load = state.range(0) != 0 ? WindowLoad::Held : WindowLoad::Free;
    constexpr int kSamples = 2000;
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    const std::uint16_t port = BindLoopback(receiver, 1000);
    const int spare = ::socket(AF_INET, SOCK_DGRAM, 0);
    const std::uint16_t remotePort = BindLoopback(spare, 0);
    ::close(spare);
    if (port == 0 || remotePort == 0 || client < 0) {
        state.SkipWithError("no loopback sockets");
        return;
    }

    OpenShowOfCues(f, port, 1, 0, true, [&](ShowHeader& header) { SetRemoteControl(header, remotePort); });
    if (!ConfirmOscSetup(*f.window)) {
        state.SkipWithError("the remote port did not open");
        ::close(receiver);
        ::close(client);
        return;
    }

    // "/kalvero/go" ",i" 1
    static const char kGo[] = "/kalvero/go\0,i\0\0\0\0\0\1";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(remotePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<double> micros;
    for (auto _ : state) {
        micros = TimeTriggers(*f.window, load, receiver, kSamples, [&] {
            ::sendto(client, kGo, sizeof kGo - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        });
        if (static_cast<int>(micros.size()) != kSamples) {
            state.SkipWithError("cue datagrams missing");
            break;
        }
    }
    ReportPercentiles(state, micros, "remote_go");
    TheLiveOutputs().CloseNetwork();
    ::close(receiver);
    ::close(client);
}
BENCHMARK(BM_RemoteGoToCueDatagram)
    ->ArgName("held")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// A note on written into the MIDI input from a thread of its own, as a MIDI back-end
// delivers it, to the cue's datagram at a receiver on loopback: the MIDI input's ring,
// the cue engine, LiveOutputs and OscOutput, while the window's thread waits for events
// (held 0) or is held (held 1). AutoCue off: each GO fires the selected cue.
void BM_MidiInGoToCueDatagram(benchmark::State& state) {
    auto& f = F();
    const auto load = state.range(0) != 0 ? WindowLoad::Held : WindowLoad::Free;
    constexpr int kSamples = 2000;
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    const std::uint16_t port = BindLoopback(receiver, 1000);
    if (port == 0) {
        state.SkipWithError("no loopback sockets");
        return;
    }
    OpenShowOfCues(f, port, 1, 0, false, [](ShowHeader& header) {
        ShowExtensions extensions;
        extensions.flags = kExtensionMidiIn;
        extensions.midiGoKind = 1;  // note on, channel 1, note 60
        extensions.midiGoNumber = 60;
        WriteShowExtensions(header, extensions);
    });
    auto backend =
        std::make_unique<ScriptedMidiInputBackend>(std::vector<ScriptedMidiInputBackend::Device>{{"Pad"}});
    ScriptedMidiInputBackend* pad = backend.get();
    TheLiveOutputs().SetMidiInBackend(std::move(backend));
    TheLiveOutputs().CloseNetwork();
    if (!TheLiveOutputs().OpenNetwork("127.0.0.1", "255.0.0.0") || !TheLiveOutputs().OpenMidiIn(0)) {
        state.SkipWithError("outputs could not be opened");
        ::close(receiver);
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const std::vector<std::uint8_t> note = {0x90, 60, 100};
        micros = TimeTriggers(*f.window, load, receiver, kSamples, [&] { pad->Deliver(note); });
        if (static_cast<int>(micros.size()) != kSamples) {
            state.SkipWithError("cue datagrams missing");
            break;
        }
    }
    ReportPercentiles(state, micros, "midi_in_go");
    TheLiveOutputs().CloseMidiIn();
    TheLiveOutputs().SetMidiInBackend(nullptr);
    TheLiveOutputs().CloseNetwork();
    ::close(receiver);
}
BENCHMARK(BM_MidiInGoToCueDatagram)
    ->ArgName("held")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// A widget whose key presses each send one datagram, on the window's thread: what a key
// costs from the event queue to the wire with nothing in between, the GUI floor that the
// GO key's own figure is read against.
class KeyToWireProbe : public QWidget {
public:
    KeyToWireProbe(int socket, const sockaddr_in& to) : socket_(socket), to_(to) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Space || event->isAutoRepeat()) return;
        static const char kDatagram[] = "/floor";
        ::sendto(socket_, kDatagram, sizeof kDatagram, 0, reinterpret_cast<const sockaddr*>(&to_),
                 sizeof to_);
    }

private:
    int socket_;
    sockaddr_in to_;
};

// The Space bar, posted into the window's event queue from another thread as the window
// system would deliver it, to the cue's datagram at a receiver on loopback (AutoCue off:
// each GO fires the selected cue); and the same key to the probe widget above, which
// sends at once. Samples alternate, so both meet the same machine.
void BM_GoKeyToCueDatagram(benchmark::State& state) {
    auto& f = F();
    constexpr int kSamples = 2000;
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    const std::uint16_t port = BindLoopback(receiver, 1000);
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const int probeSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (port == 0 || probeSocket < 0) {
        state.SkipWithError("no loopback sockets");
        return;
    }
    OpenShowOfCues(f, port, 1, 0, false);
    TheLiveOutputs().CloseNetwork();
    if (!TheLiveOutputs().OpenCuePorts("127.0.0.1", "255.0.0.0")) {
        state.SkipWithError("OSC sockets could not be opened");
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    KeyToWireProbe probe(probeSocket, to);
    probe.show();
    QWidget* list = f.window->cueList();

    // The first key event makes the application's keyboard device, a QObject that must
    // belong to this thread; the events posted from the other thread then find it.
    { QKeyEvent first(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier); }
    std::vector<double> key, floor;  // microseconds
    for (auto _ : state) {
        key.clear();
        floor.clear();
        std::atomic<bool> done{false};
        std::thread poster([&] {
            for (int i = 0; i < 2 * kSamples; ++i) {
                QWidget* target = i % 2 == 0 ? list : static_cast<QWidget*>(&probe);
                const double start = RealtimeNs();
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space,
                                                                  Qt::NoModifier, QStringLiteral(" ")));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space,
                                                                  Qt::NoModifier, QStringLiteral(" ")));
                const double arrived = ReceiveStamp(receiver);
                if (arrived < 0) break;
                (i % 2 == 0 ? key : floor).push_back((arrived - start) / 1e3);
                // The window's thread goes back to waiting for events before the next key.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        poster.join();
        if (static_cast<int>(key.size()) != kSamples || static_cast<int>(floor.size()) != kSamples) {
            state.SkipWithError("datagrams missing");
            break;
        }
    }
    ReportPercentiles(state, key, "go_key");
    ReportPercentiles(state, floor, "gui_floor");
    TheLiveOutputs().CloseNetwork();
    ::close(receiver);
    ::close(probeSocket);
}
BENCHMARK(BM_GoKeyToCueDatagram)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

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
