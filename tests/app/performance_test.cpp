// During the performance: double-GO protection, stopping a waiting chain, and a show
// that reopens the outputs it remembers. Each is off unless the show switches it on.
#include <arpa/inet.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "loopback_show_fixture.h"
#include "oscdump_fixture.h"
#include "process_until.h"
#include "scripted_midi_input_backend.h"
#include "setup/setup_osc_dialog.h"
#include "show/show_extensions.h"
#include "show/show_file_identity.h"
#include "ui/cp_message_box.h"
#include "ui/message_box.h"

namespace kalvero::test {
namespace {

class PerformanceTest : public LoopbackShowTest {
protected:
    // Opens a show whose port entry 0 reaches the receiver; setUp changes its block.
    void OpenShowWith(const std::vector<CueRecord>& cues, const std::function<void(ShowExtensions&)>& setUp) {
        OpenShow(WriteShow("show.kvo", cues, [&](ShowHeader& header) {
            header.oscPorts[0] = receiver.port();
            header.oscPortFlags[0] = OSC_PORT_LOCALHOST;
            ShowExtensions extensions;
            setUp(extensions);
            WriteShowExtensions(header, extensions);
        }));
    }

    void Space() { QTest::keyClick(dlg->cueList(), Qt::Key_Space); }
};

TEST_F(PerformanceTest, TheGuardRefusesAGoTooSoonAfterTheLastFromEverySource) {
    OpenWindow();
    OpenShowWith({Cue(1, 0), Cue(2, 0), Cue(3, 0), Cue(4, 0)}, [](ShowExtensions& e) { e.goGuard = 500; });
    ASSERT_TRUE(messages.empty());
    auto* go = Control<QPushButton>(1006);

    Space();
    QTest::qWait(100);
    Space();  // 100 ms after the first: refused, and the GO button says so
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_EQ(dlg->guardedGoCount(), 1u);
    EXPECT_EQ(go->text(), CKalveroDlg::kGuardedGoText);
    EXPECT_EQ(Selected(), 1);  // the refused GO moved nothing

    // A double-click on a row and the GO button within the guard are refused too.
    Click(1006);
    QTest::mouseDClick(dlg->cueList()->viewport(), Qt::LeftButton, {},
                       dlg->cueList()->visualRect(dlg->cueListModel()->index(2, 1)).center());
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
    EXPECT_EQ(dlg->guardedGoCount(), 3u);

    // Once the guard has passed, GO fires again and the button reads GO.
    ASSERT_TRUE(ProcessUntil([&] { return go->text() == QStringLiteral("GO"); }));
    QTest::qWait(600);
    dlg->cueList()->SelectRow(1);
    Space();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(dlg->guardedGoCount(), 3u);
}

// MIDI in acts as the remote control port does: a GO on the selected cue, a GO with a
// cue number, STOP; the guard applies, a cue the show lacks is ignored, and each message
// acted on flashes the MIDI indicator.
TEST_F(PerformanceTest, MidiInCommandsActAsTheWindowsOwnAndMeetTheGuard) {
    auto backend =
        std::make_unique<ScriptedMidiInputBackend>(std::vector<ScriptedMidiInputBackend::Device>{{"Pad"}});
    ScriptedMidiInputBackend* pad = backend.get();
    TheLiveOutputs().SetMidiInBackend(std::move(backend));
    OpenWindow();
    OpenShowWith({Cue(1, 0), Cue(2, 0), Cue(3, 0)}, [](ShowExtensions& e) {
        e.goGuard = 500;
        e.flags = kExtensionMidiIn | kExtensionMidiShowControl;
        e.midiGoKind = 2;  // control change 20 on channel 1
        e.midiGoNumber = 20;
        e.mscDevice = 127;
    });
    Click(1018);  // AutoCue off: each GO fires one cue
    ASSERT_TRUE(dlg->outputs().OpenMidiIn(0));

    const MidiInput& input = dlg->outputs().midiIn();
    struct Step {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool waitForTheGuard;  // first
        bool acted;
        std::vector<int> fired;  // so far
        std::uint64_t flashes;   // of the MIDI indicator: the message's, and the fired cue's MIDI slot
    };
    const Step steps[] = {
        {"the controller fires the selected cue", {0xB0, 20, 127}, false, true, {1}, 2},
        {"again at once: the guard refuses it", {0xB0, 20, 127}, false, false, {1}, 0},
        {"a cue the show lacks", {0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x01, '9', '9', 0xF7}, true, false, {1}, 0},
        {"cue 3 by its number", {0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x01, '3', 0xF7}, false, true, {1, 3}, 2},
        {"STOP", {0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x02, 0xF7}, false, true, {1, 3}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.waitForTheGuard) QTest::qWait(600);
        const std::uint64_t handled = input.acceptedCount() + input.ignoredCount();
        const std::uint64_t accepted = input.acceptedCount();
        const std::uint64_t flashes = dlg->midiIndicator().SignalCount();
        ASSERT_TRUE(pad->Deliver(step.bytes));
        ASSERT_TRUE(ProcessUntil([&] { return input.acceptedCount() + input.ignoredCount() > handled; }));
        EXPECT_EQ(input.acceptedCount() - accepted, step.acted ? 1u : 0u);
        EXPECT_EQ(FiredNumbers(), step.fired);
        EXPECT_EQ(dlg->midiIndicator().SignalCount() - flashes, step.flashes);
    }
    EXPECT_EQ(dlg->guardedGoCount(), 1u);
}

TEST_F(PerformanceTest, WithoutAGuardEveryGoFires) {
    OpenWindow();
    OpenShowWith({Cue(1, 0), Cue(2, 0), Cue(3, 0)}, [](ShowExtensions&) {});
    Space();
    Space();
    Space();
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dlg->guardedGoCount(), 0u);
}

TEST_F(PerformanceTest, ChainFiringsNeitherStartNorMeetTheGuard) {
    OpenWindow();
    // Cue 2 follows 0.1 s after cue 1, well inside a 2 s guard.
    OpenShowWith({Cue(1, 0), Cue(2, 1), Cue(3, 0)}, [](ShowExtensions& e) { e.goGuard = 2000; });
    Space();
    ASSERT_TRUE(ProcessUntil([&] { return FiredNumbers().size() == 2; }));
    EXPECT_EQ(FiredNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(dlg->guardedGoCount(), 0u);
}

// A chain of three cues 0.5 s apart, and something that happens 0.1 s after the first.
struct StopCase {
    const char* what;
    bool autoCueStopsFlag;
    bool byAutoCueBox;  // clear the box; otherwise OnStop
    std::vector<int> fired;
};

TEST_F(PerformanceTest, StopEndsAWaitingChainAndTheAutoCueBoxDoesOnlyWhenTheShowSaysSo) {
    const StopCase cases[] = {
        {"stop", false, false, {1}},
        {"AutoCue box with the flag", true, true, {1}},
        {"AutoCue box without the flag: the chain goes on", false, true, {1, 2, 3}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        UseTestClock();
        OpenWindow();
        ASSERT_EQ(dlg->outputs().OpenMidi(0), nullptr);
        midi->ClearEvents();
        OpenShowWith({Cue(1, 0), Cue(2, 5), Cue(3, 5)}, [&](ShowExtensions& e) {
            if (c.autoCueStopsFlag) e.flags |= kExtensionAutoCueStops;
        });
        // The sockets serve the port table as it stands when they open.
        ASSERT_TRUE(dlg->outputs().OpenNetwork("127.0.0.1", "255.0.0.0"));
        Received();
        Space();
        Advance(100);
        if (c.byAutoCueBox) {
            Click(1018);
        } else {
            dlg->OnStop();
        }
        Settle();
        if (c.fired.size() == 1) {
            EXPECT_TRUE(Shows(1015, 157));  // the plain picture, not the wait picture
        }
        Advance(2000);
        EXPECT_TRUE(Shows(1015, 157));
        EXPECT_EQ(FiredNumbers(), c.fired);
        EXPECT_EQ(Received().size(), c.fired.size());
        // The selection stays where the chain had put it: on the cue that was next.
        EXPECT_EQ(Selected(), c.fired.size() == 1 ? 1 : -1);
        dlg.reset();
    }
}

TEST_F(PerformanceTest, AShowThatReopensItsOutputsFiresAtOnceWithoutADialog) {
    const std::uint32_t testOut = LiveOutputs::MidiDeviceId("Test Out");
    std::uint32_t adapter = ::inet_addr("127.0.0.1");
    OpenWindow();
    dlg->outputs().CloseAll();
    ASSERT_FALSE(dlg->outputs().NetworkOpen());
    OpenShowWith({Cue(10, 0), Cue(20, 0)}, [&](ShowExtensions& e) {
        e.flags = kExtensionReopenOutputs;
        e.midiOutId = testOut;
        e.adapterAddress = adapter;
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dlg->outputs().midi().IsOpen());
    EXPECT_TRUE(dlg->outputs().NetworkOpen());
    EXPECT_TRUE(Shows(1014, 155));
    EXPECT_TRUE(Shows(1076, 176));
    Space();
    EXPECT_EQ(FiredNumbers(), std::vector<int>{10});
    ASSERT_TRUE(receiver.Receive(5000));
}

TEST_F(PerformanceTest, WhatCannotBeFoundIsNamedInOneMessageAndTheOtherOutputStillOpens) {
    // A MIDI input that is there, "Pad", and one that refuses to open, "Stuck".
    TheLiveOutputs().SetMidiInBackend(std::make_unique<ScriptedMidiInputBackend>(
        std::vector<ScriptedMidiInputBackend::Device>{{"Pad"}, {"Stuck", true}}));
    struct Case {
        const char* what;
        const char* device;
        const char* input;  // nullptr: the show has MIDI in off
        const char* address;
        QString message;
        bool midiOpen;
        bool networkOpen;
    };
    const Case cases[] = {
        {"absent device", "Gone Away", nullptr, "127.0.0.1",
         QStringLiteral("Not reopened :\nMidi out not found"), false, true},
        {"absent adapter", "Test Out", nullptr, "10.9.8.7",
         QStringLiteral("Not reopened :\nAdapter 10.9.8.7 not found"), true, false},
        {"both absent", "Gone Away", nullptr, "10.9.8.7",
         QStringLiteral("Not reopened :\nMidi out not found, Adapter 10.9.8.7 not found"), false, false},
        // Three lines hold every output a show remembers, the longest address too.
        {"all three absent", "Gone Away", "Gone In", "192.168.100.200",
         QStringLiteral(
             "Not reopened :\nMidi out not found, Midi in not found\nAdapter 192.168.100.200 not found"),
         false, false},
        {"an input that fails", "Gone Away", "Stuck", "255.255.255.254",
         QStringLiteral(
             "Not reopened :\nMidi out not found, Midi Error ( input )\nAdapter 255.255.255.254 not found"),
         false, false},
        {"the input found", "Gone Away", "Pad", "10.9.8.7",
         QStringLiteral("Not reopened :\nMidi out not found, Adapter 10.9.8.7 not found"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWindow();
        dlg->outputs().CloseAll();
        messages.clear();
        OpenShowWith({Cue(10, 0)}, [&](ShowExtensions& e) {
            e.flags = kExtensionReopenOutputs;
            e.midiOutId = LiveOutputs::MidiDeviceId(c.device);
            e.adapterAddress = ::inet_addr(c.address);
            if (c.input != nullptr) {
                e.flags |= kExtensionMidiIn;
                e.midiGoKind = 1;
                e.midiInId = LiveOutputs::MidiDeviceId(c.input);
            }
        });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(dlg->outputs().midi().IsOpen(), c.midiOpen);
        EXPECT_EQ(dlg->outputs().NetworkOpen(), c.networkOpen);
        EXPECT_EQ(dlg->outputs().midiIn().IsOpen(), c.input != nullptr && std::string(c.input) == "Pad");
        // The message box shows all of it: nothing is cut at its third line.
        CPMessageBox box(nullptr, messages[0].text, MB_ICONERROR);
        ASSERT_TRUE(box.InitDialog());
        const QStringList shown = box.findChild<MessageText*>(QStringLiteral("1070"))->VisibleLines();
        EXPECT_LE(shown.size(), 3);
        EXPECT_EQ(shown.join(QString()).remove(QLatin1Char(' ')),
                  QString(c.message).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
        if (c.networkOpen) {
            Received();
            Space();
            EXPECT_TRUE(receiver.Receive(5000));
        }
        dlg.reset();
    }
}

TEST_F(PerformanceTest, AShowWithoutTheFlagOpensNothing) {
    OpenWindow();
    dlg->outputs().CloseAll();
    OpenShowWith({Cue(10, 0)}, [&](ShowExtensions& e) {
        e.midiOutId = LiveOutputs::MidiDeviceId("Test Out");
        e.adapterAddress = ::inet_addr("127.0.0.1");
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(dlg->outputs().midi().IsOpen());
    EXPECT_FALSE(dlg->outputs().NetworkOpen());
}

// State feedback, received by liblo's oscdump: what a button box or a second screen sees
// while the show is opened, a chain runs and the selection moves.
TEST_F(PerformanceTest, TheFeedbackPortHearsTheShowTheSelectionFiringsAndWaits) {
    KALVERO_REQUIRE(::access(kOscDumpPath, X_OK) == 0, "no oscdump (Debian package liblo-tools)");
    OscDump dump;
    ASSERT_TRUE(dump.ready());
    // The heartbeat comes every 100 ms, whatever happens: it is looked at on its own.
    dump.LeaveOut("/kalvero/alive ");
    OpenWindow();
    CueRecord second = Cue(20, 3);
    StoreFieldText(second.name, sizeof second.name, sizeof second.name - 1, "Sc\xE8ne");
    OpenShowWith({Cue(10, 0), second, Cue(30, 0)}, [&](ShowExtensions& e) { e.feedbackPort = dump.port(); });
    ASSERT_TRUE(messages.empty());
    EXPECT_EQ(dump.Lines(2), (std::vector<std::string>{"/kalvero/show s \"show.kvo\"",
                                                       "/kalvero/selected is 10 \"Cue  No  10\""}));
    ASSERT_TRUE(dlg->outputs().OpenNetwork("127.0.0.1", "255.0.0.0"));

    Space();  // cue 10, then after 0.3 s cue 20; cue 30 has no time and waits for GO
    EXPECT_EQ(dump.Lines(6), (std::vector<std::string>{
                                 "/kalvero/fired is 10 \"Cue  No  10\"",
                                 "/kalvero/selected is 20 \"Sc\xC3\xA8ne\"",
                                 "/kalvero/wait f 0.300000",
                                 "/kalvero/fired is 20 \"Sc\xC3\xA8ne\"",
                                 "/kalvero/wait f 0.000000",
                                 "/kalvero/selected is 30 \"Cue  No  30\"",
                             }));
    dlg->cueList()->ClearSelection();
    EXPECT_EQ(dump.Lines(1), std::vector<std::string>{"/kalvero/selected is 0 \"\""});
    EXPECT_EQ(dump.Rest(200), std::vector<std::string>{});
    // The heartbeat: the show's digest (as opened), no selection, no chain waiting.
    EXPECT_EQ(
        dump.lastLeftOut(),
        "/kalvero/alive iiif " +
            std::to_string(static_cast<std::int32_t>(ReadShowFileIdentity(theShowState.showPath).crc32)) +
            " 0 0 0.000000");
}

// A surface on the show network cannot hear what was sent before the sockets opened:
// when they open, by the OSC setup's OK or with a show that reopens its outputs, the
// feedback port hears the show and the selection again.
TEST_F(PerformanceTest, WhenTheSocketsOpenTheFeedbackPortHearsTheShowAndTheSelectionAgain) {
    KALVERO_REQUIRE(::access(kOscDumpPath, X_OK) == 0, "no oscdump (Debian package liblo-tools)");
    const struct {
        const char* what;
        bool reopens;  // the show reopens the adapter; otherwise the OSC setup's OK opens it
    } cases[] = {{"OSC setup's OK", false}, {"a show that reopens its outputs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OscDump dump;
        ASSERT_TRUE(dump.ready());
        // The heartbeat of a primary goes on beside these: it has its own test.
        dump.LeaveOut("/kalvero/alive ");
        OpenWindow();
        dlg->outputs().CloseAll();
        OpenShowWith({Cue(10, 0), Cue(20, 0)}, [&](ShowExtensions& e) {
            e.feedbackPort = dump.port();
            if (c.reopens) {
                e.flags = kExtensionReopenOutputs;
                e.adapterAddress = ::inet_addr("127.0.0.1");
            }
        });
        EXPECT_TRUE(messages.empty());
        const std::vector<std::string> first = {"/kalvero/show s \"show.kvo\"",
                                                "/kalvero/selected is 10 \"Cue  No  10\""};
        if (c.reopens) {
            EXPECT_EQ(dump.Lines(4), (std::vector<std::string>{first[0], first[1], first[0], first[1]}));
        } else {
            EXPECT_EQ(dump.Lines(2), first);
            ASSERT_FALSE(dlg->outputs().NetworkOpen());
            dlg->cueList()->SelectRow(1);
            EXPECT_EQ(dump.Lines(1), std::vector<std::string>{"/kalvero/selected is 20 \"Cue  No  20\""});
            WhenModal<CSetupOSCDialog>([](CSetupOSCDialog* d) {
                QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
            });
            Click(1013);
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(dump.Lines(2),
                      (std::vector<std::string>{first[0], "/kalvero/selected is 20 \"Cue  No  20\""}));
        }
        EXPECT_TRUE(dlg->outputs().NetworkOpen());
        EXPECT_EQ(dump.Rest(200), std::vector<std::string>{});
        dlg.reset();
    }
}

TEST_F(PerformanceTest, WithoutAFeedbackPortNothingLeaves) {
    KALVERO_REQUIRE(::access(kOscDumpPath, X_OK) == 0, "no oscdump (Debian package liblo-tools)");
    OscDump dump;
    ASSERT_TRUE(dump.ready());
    OpenWindow();
    OpenShowWith({Cue(10, 0), Cue(20, 1)}, [](ShowExtensions&) {});
    ASSERT_TRUE(dlg->outputs().OpenNetwork("127.0.0.1", "255.0.0.0"));
    Space();
    dlg->cueList()->SelectRow(0);
    EXPECT_FALSE(dlg->outputs().FeedbackOn());
    EXPECT_EQ(dump.Rest(300), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvero::test
