// Remote control of the running window: the OSC setup switches the remote port on, then
// real peers nobody here wrote (liblo's oscsend) and kvo fire cues whose OSC rows reach a
// receiver on loopback. A remote GO during an AutoCue wait acts as the GO button does
// then, a window whose thread is held keeps neither a chain nor a remote GO waiting, and
// a flood of datagrams leaves the window drawing and GO by key firing.
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "loopback_show_fixture.h"
#include "osc_bytes.h"
#include "process_until.h"
#include "setup/setup_osc_dialog.h"
#include "show/show_extensions.h"

namespace kalvero::test {
namespace {

constexpr char kOscSendPath[] = "/usr/bin/oscsend";

// A command as a cue's OSC row without OSC 1.0 sends it: its text and one zero byte.
std::string Bare(const std::string& text) {
    return text + '\0';
}

// A window with an open show whose cues each send a note-on and "/cue/NUMBER" to a
// receiver on loopback, and whose OSC setup was confirmed with a remote port.
class RemoteGoTest : public LoopbackShowTest {
protected:
    // A show file whose port table entry 0 sends to port through the local host.
    std::string WriteShowSendingTo(const std::string& name, std::uint32_t port,
                                   const std::vector<CueRecord>& cues, std::uint8_t osc10Ports = 0) {
        return WriteShow(name, cues, [&](ShowHeader& header) {
            header.oscPorts[0] = port;
            header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
            SetOsc10Ports(header, osc10Ports);
        });
    }

    // Opens the window on the cues and confirms the OSC setup with a free remote port typed in.
    void OpenWithRemoteControl(const std::vector<CueRecord>& cues) {
        OpenWindow();
        OpenShow(WriteShowSendingTo("show.kvo", receiver.port(), cues));
        remotePort = FreeLoopbackPort();
        WhenModal<CSetupOSCDialog>([this](CSetupOSCDialog* d) {
            d->findChild<QLineEdit*>(QString::number(kRemotePortEditId))
                ->setText(QString::number(remotePort));
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        Click(1013);
        ASSERT_TRUE(messages.empty()) << messages[0].text.toStdString();
        ASSERT_TRUE(remote().IsOpen());
        ASSERT_TRUE(RemoteControlOn(theShowHeader));
    }

    const RemoteControl& remote() const { return dlg->remoteControl(); }
    std::uint64_t Handled() const { return remote().acceptedCount() + remote().ignoredCount(); }
    // Waits until count datagrams have been dealt with, and the window shows the result.
    bool WaitForHandled(std::uint64_t count) {
        const bool handled = ProcessUntil([&] { return Handled() >= count; });
        Settle();
        return handled;
    }

    std::uint16_t remotePort = 0;
};

TEST_F(RemoteGoTest, OscsendFiresTheSelectedCueAndANamedCue) {
    KALVERO_REQUIRE(::access(kOscSendPath, X_OK) == 0, "no oscsend (Debian package liblo-tools)");
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0), Cue(20, 0)}));
    const std::string port = std::to_string(remotePort);

    ASSERT_EQ(RunProgram({kOscSendPath, "127.0.0.1", port, "/kalvero/go"}).exitCode, 0);
    ASSERT_TRUE(WaitForHandled(1));
    EXPECT_EQ(Received(), std::vector<std::string>{Bare("/cue/10")});
    EXPECT_EQ(Selected(), 1);  // as after GO: AutoCue stopped in front of cue 15, whose time is 0

    ASSERT_EQ(RunProgram({kOscSendPath, "127.0.0.1", port, "/kalvero/go", "i", "20"}).exitCode, 0);
    ASSERT_TRUE(WaitForHandled(2));
    EXPECT_EQ(Received(), std::vector<std::string>{Bare("/cue/20")});

    EXPECT_EQ(FiredNumbers(), (std::vector<int>{10, 20}));
    EXPECT_EQ(remote().acceptedCount(), 2u);
    EXPECT_EQ(remote().ignoredCount(), 0u);
    EXPECT_TRUE(messages.empty());
}

// One Kalvero driving another: a second show whose cue sends "/kalvero/go 15" through a
// local host entry on the remote port, fired by kvo, with the entry's OSC 1.0 bit off
// (a bare command) and on (an OSC 1.0 message).
TEST_F(RemoteGoTest, ACueOfASecondShowFiredByKvoFiresACue) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0), Cue(20, 0)}));
    CueRecord driver = MakeDefaultCue(1);
    driver.osc[0] = {1, remotePort, OSC_PORT_LOCALHOST, {}};
    StoreFieldText(driver.osc[0].command, kOscCommandSize, kOscCommandSize - 1, "/kalvero/go 15");
    for (std::uint8_t osc10 : {0, 1}) {
        SCOPED_TRACE(osc10);
        midi->ClearEvents();
        const std::string second = WriteShowSendingTo("driver.kvo", remotePort, {driver}, osc10);
        const RunResult fired =
            RunProgram({KVO_PATH, "fire", second, "1", "--osc", "127.0.0.1", "255.0.0.0"});
        ASSERT_EQ(fired.exitCode, 0) << fired.err;
        ASSERT_TRUE(WaitForHandled(osc10 + 1u));
        EXPECT_EQ(Received(), std::vector<std::string>{Bare("/cue/15")});
        EXPECT_EQ(FiredNumbers(), std::vector<int>{15});
    }
    EXPECT_EQ(remote().ignoredCount(), 0u);

    // The window's end closes the remote port.
    dlg.reset();
    EXPECT_TRUE(UdpReceiver("127.0.0.1", remotePort).ok());
}

TEST_F(RemoteGoTest, OscsendStopEndsAWaitingChain) {
    KALVERO_REQUIRE(::access(kOscSendPath, X_OK) == 0, "no oscsend (Debian package liblo-tools)");
    // Three cues 0.5 s apart; the stop comes 0.1 s after the first fired.
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(1, 0), Cue(2, 5), Cue(3, 5)}));
    const std::string port = std::to_string(remotePort);
    QTimer::singleShot(100, dlg.get(), [&] {
        EXPECT_EQ(RunProgram({kOscSendPath, "127.0.0.1", port, "/kalvero/stop"}).exitCode, 0);
    });
    QTest::keyClick(dlg->cueList(), Qt::Key_Space);  // returns once the chain has ended
    QTest::qWait(2000);
    EXPECT_EQ(Received(), std::vector<std::string>{Bare("/cue/1")});
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_EQ(Selected(), 1);  // the cue that was next
    EXPECT_TRUE(Shows(1015, 157));
}

TEST_F(RemoteGoTest, TheGoGuardRefusesARemoteGoAndMovesNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0), Cue(20, 0)}));
    ShowExtensions extensions = ReadShowExtensions(theShowHeader);
    extensions.goGuard = 5000;
    ASSERT_TRUE(WriteShowExtensions(theShowHeader, extensions));
    UdpSender sender(remotePort);
    sender.Send(Bare("/kalvero/go"));
    ASSERT_TRUE(WaitForHandled(1));
    // Within the guard: a GO and a GO naming a cue are both refused, and the second
    // does not move the selection either.
    sender.Send(Bare("/kalvero/go"));
    sender.Send(Bare("/kalvero/go 20"));
    ASSERT_TRUE(WaitForHandled(3));
    EXPECT_EQ(FiredNumbers(), std::vector<int>{10});
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(dlg->guardedGoCount(), 2u);
    EXPECT_EQ(remote().ignoredCount(), 2u);
}

TEST_F(RemoteGoTest, CommandsMoveTheSelectionAndFlashTheOscIndicator) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0), Cue(20, 0)}));
    UdpSender sender(remotePort);
    struct Step {
        const char* command;
        bool clearSelectionFirst;
        int selected;  // afterwards
        bool accepted;
    };
    const Step steps[] = {
        {"/kalvero/select 20", false, 2, true},  {"/kalvero/next", false, 2, true},  // at the end: stays
        {"/kalvero/previous", false, 1, true},   {"/kalvero/select 0015", false, 1, true},
        {"/kalvero/select 99", false, 1, false},                                        // not in the show
        {"/kalvero/go 99", false, 1, false},     {"/kalvero/select", false, 1, false},  // no cue
        {"/kalvero/pause", false, 1, false},                                            // no such command
        {"/kalvero/stop", false, 1, true},     // no chain waits: the selection stays
        {"/kalvero/next", true, 0, true},      // from no selection: the first row
        {"/kalvero/previous", true, 2, true},  // and the last
        {"/kalvero/previous", false, 1, true},
    };
    std::uint64_t handled = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        if (step.clearSelectionFirst) dlg->cueList()->ClearSelection();
        const std::uint64_t accepted = remote().acceptedCount();
        const std::uint64_t flashes = dlg->oscIndicator().SignalCount();
        sender.Send(Bare(step.command));
        ASSERT_TRUE(WaitForHandled(++handled));
        EXPECT_EQ(Selected(), step.selected);
        EXPECT_EQ(remote().acceptedCount() - accepted, step.accepted ? 1u : 0u);
        EXPECT_EQ(dlg->oscIndicator().SignalCount() - flashes, step.accepted ? 1u : 0u);
    }
    // Nothing was fired.
    EXPECT_TRUE(FiredNumbers().empty());
    EXPECT_TRUE(Received().empty());
}

// The GO button answers "Invalid Show" without an open show; a remote command puts no
// message box in front of the operator and is ignored.
TEST_F(RemoteGoTest, WithoutAnOpenShowCommandsAreIgnoredWithoutAMessage) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0)}));
    theShowState.showOpen = false;
    UdpSender sender(remotePort);
    for (const char* command : {"/kalvero/go", "/kalvero/go 10", "/kalvero/next", "/kalvero/select 15"})
        sender.Send(Bare(command));
    ASSERT_TRUE(WaitForHandled(4));
    EXPECT_EQ(remote().ignoredCount(), 4u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(FiredNumbers().empty());
    EXPECT_EQ(Selected(), 0);
}

// Opening another show leaves the OSC sockets as they are, but the remote port listens
// only while the open show has remote control on at that port.
TEST_F(RemoteGoTest, OpeningAShowWithoutRemoteControlClosesTheRemotePort) {
    struct Case {
        const char* what;
        int portOffset;  // the next show's remote port: the port listened on plus this; -1: off
        bool staysOpen;
    };
    const Case cases[] = {
        {"same port", 0, true},
        {"another port", 1, false},
        {"off", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0)}));
        const auto port = static_cast<std::uint16_t>(c.portOffset < 0 ? 0 : remotePort + c.portOffset);
        answers.push_back(IDNO);  // the setup's change is not saved
        OpenShow(
            WriteShow("next.kvo", {Cue(10, 0)}, [&](ShowHeader& header) { SetRemoteControl(header, port); }));
        ASSERT_EQ(theShowState.showPath, dir.File("next.kvo"));
        EXPECT_EQ(remote().IsOpen(), c.staysOpen);

        const std::uint64_t before = Handled();
        UdpSender(remotePort).Send(Bare("/kalvero/go"));
        if (c.staysOpen) {
            EXPECT_TRUE(WaitForHandled(before + 1));
            EXPECT_EQ(FiredNumbers(), std::vector<int>{10});
        } else {
            // Nothing listens any more: the datagram is never read and nothing fires.
            QTest::qWait(50);
            EXPECT_EQ(Handled(), before);
            EXPECT_TRUE(FiredNumbers().empty());
        }
        midi->ClearEvents();
        messages.clear();  // the save question of the setup's change, answered No
    }
}

// During the wait for cue 15, a GO fires cue 15 at once and the chain goes on from it
// (it stops in front of cue 20, whose time is 0); cue 15 fires once. A remote GO does
// exactly what a click on GO does. A remote GO naming another cue ends the chain.
TEST_F(RemoteGoTest, ARemoteGoDuringAnAutoCueWaitActsAsTheGoButton) {
    UseTestClock();
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 3), Cue(20, 0)}));
    UdpSender sender(remotePort);
    const struct {
        const char* what;
        std::function<void()> trigger;
        std::vector<int> fired;
        int selectedAfter;
    } triggers[] = {
        {"GO button", [&] { Click(1006); }, {10, 15}, 2},
        {"remote GO", [&] { sender.Send(Bare("/kalvero/go")); }, {10, 15}, 2},
        {"remote GO naming another cue", [&] { sender.Send(Bare("/kalvero/go 20")); }, {10, 20}, -1},
    };
    for (const auto& t : triggers) {
        SCOPED_TRACE(t.what);
        midi->ClearEvents();
        dlg->cueList()->SelectRow(0);
        Click(1006);
        Advance(100);
        EXPECT_TRUE(Shows(1015, 158));
        const std::uint64_t before = Handled();
        t.trigger();
        if (std::string_view(t.what).starts_with("remote")) {
            ASSERT_TRUE(WaitForHandled(before + 1));
        }
        Settle();
        Advance(1000);
        EXPECT_EQ(FiredNumbers(), t.fired);
        EXPECT_EQ(Selected(), t.selectedAfter);
        EXPECT_TRUE(Shows(1015, 157));
        std::vector<std::string> sent;
        for (int n : t.fired) sent.push_back(Bare("/cue/" + std::to_string(n)));
        EXPECT_EQ(Received(), sent);
    }
    EXPECT_EQ(remote().acceptedCount(), 2u);
}

// The window's thread held for 1.2 s right after GO (as a busy X server or a slow
// repaint would hold it): the chain's cues 0.1 s apart and a remote GO sent at 0.6 s
// have all fired before the window's thread runs again.
TEST_F(RemoteGoTest, AHeldWindowThreadHoldsNeitherAChainNorARemoteGo) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(1, 0), Cue(2, 1), Cue(3, 1), Cue(4, 1), Cue(9, 0)}));
    std::thread remoteDesk([port = remotePort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        UdpSender(port).Send(Bare("/kalvero/go 9"));
    });
    Click(1006);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // no event is dispatched
    const std::vector<int> firedWhileHeld = FiredNumbers();
    remoteDesk.join();
    EXPECT_EQ(firedWhileHeld, (std::vector<int>{1, 2, 3, 4, 9}));
    EXPECT_EQ(Received(), (std::vector<std::string>{Bare("/cue/1"), Bare("/cue/2"), Bare("/cue/3"),
                                                    Bare("/cue/4"), Bare("/cue/9")}));
    Settle();
    EXPECT_EQ(Selected(), -1);  // past the last row
}

// 10,000 datagrams in about a second, each selecting cue 10, while a timer asks the cue
// list to redraw and a Space key press arrives half-way: the list is drawn and the key
// fires the cue during the flood, not after it.
TEST_F(RemoteGoTest, AFloodLeavesTheWindowDrawingAndGoByKeyFiring) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRemoteControl({Cue(10, 0), Cue(15, 0)}));
    Click(1018);  // AutoCue off: Space fires the selected cue and nothing more
    constexpr int kTotal = 10000;

    std::vector<std::uint64_t> paints;  // Handled() at each paint of the list
    struct PaintCounter : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) onPaint();
            return false;
        }
    } counter;
    counter.onPaint = [&] { paints.push_back(Handled()); };
    dlg->cueList()->viewport()->installEventFilter(&counter);
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, [&] { dlg->cueList()->viewport()->update(); });
    redraw.start(5);

    bool keyPressed = false;
    std::uint64_t handledAtKey = 0;
    UdpFlood flood(remotePort, Str("/kalvero/select") + Str(",i") + Be(10), kTotal, [&] {
        QMetaObject::invokeMethod(
            dlg.get(),
            [&] {
                handledAtKey = Handled();
                QTest::keyClick(dlg->cueList(), Qt::Key_Space);
                keyPressed = true;
            },
            Qt::QueuedConnection);
    });
    const int socket = remote().socketOf(0);
    const bool drained =
        ProcessUntil([&] { return flood.sent() && keyPressed && NothingWaitingOn(socket); }, 60000);
    flood.Join();
    redraw.stop();
    dlg->cueList()->viewport()->removeEventFilter(&counter);
    ASSERT_TRUE(drained);

    const std::uint64_t handled = Handled();
    EXPECT_GT(handled, 0u);
    EXPECT_LE(handled, static_cast<std::uint64_t>(kTotal));  // what the system dropped is lost
    EXPECT_EQ(remote().ignoredCount(), 0u);
    EXPECT_LT(handledAtKey, handled) << "the key waited for the whole flood";
    EXPECT_EQ(FiredNumbers(), std::vector<int>{10});
    EXPECT_EQ(Received(), std::vector<std::string>{Bare("/cue/10")});
    const auto drawnDuring =
        std::count_if(paints.begin(), paints.end(), [&](std::uint64_t n) { return n > 0 && n < handled; });
    EXPECT_GE(drawnDuring, 1) << "the list was not drawn during the flood";
}

}  // namespace
}  // namespace kalvero::test
