/*
 * Runs the MIDI setup dialog against recorded outputs and scripted inputs, so that no MIDI
 * hardware or server is needed. A test installs its devices in a LiveOutputs of its own, shows the
 * dialog, waits until the lists are filled and then works the controls by their numeric IDs. The
 * effects are read back in three places: the show header, the device the backend reports as open,
 * and the error messages collected by the fixture. For inputs, messages are also delivered to the
 * backend, and the commands they cause are recorded. Devices have to be installed before the
 * dialog is shown, since it lists them once after appearing.
 */
#include "setup/setup_midi_dialog.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <memory>

#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "recording_midi_backend.h"
#include "scripted_midi_input_backend.h"
#include "setup/osc_port_name_dialog.h"
#include "setup/setup_osc_dialog.h"
#include "setup_test_support.h"
#include "show/show_extensions.h"
#include "show/text_codec.h"

namespace kalvero {
namespace {

using Device = RecordingMidiBackend::Device;
using test::WhenModal;

class SetupMidiTest : public test::SetupFixture {
protected:
    // The device is closed while the base fixture is still set up, hence before its TearDown().
    void TearDown() override {
        outputs.CloseMidi();
        SetupFixture::TearDown();
    }

    // The outputs own the backend; the returned reference lasts until the next backend is
    // installed. Tests that loop over cases therefore fetch a new one in each round.
    RecordingMidiBackend& UseDevices(std::vector<Device> devices) {
        auto backend = std::make_unique<RecordingMidiBackend>(std::move(devices));
        RecordingMidiBackend& ref = *backend;
        outputs.SetMidiBackend(std::move(backend));
        return ref;
    }

    // Shows the dialog and waits until its device list has been filled.
    void ShowFilled(CSetupMidiDialog& dialog) {
        // The spy is connected before the dialog is shown, so the signal cannot be missed. A
        // failed ASSERT in this helper leaves the helper, not the test that called it.
        QSignalSpy filled(&dialog, &CSetupMidiDialog::devicesFilled);
        dialog.show();
        ASSERT_TRUE(filled.wait(5000));
    }

    // The object name of a control is its ID in decimal. An unknown ID gives null, which the
    // helpers below do not expect: they need an existing control of the matching type.
    static QWidget* Control(QWidget* dialog, int id) {
        return dialog->findChild<QWidget*>(QString::number(id));
    }
    static QString LabelText(QWidget* dialog, int id) {
        return qobject_cast<QLabel*>(Control(dialog, id))->text();
    }

    // MIDI inputs, and a handler that records what the live input asks of the window.
    ScriptedMidiInputBackend& UseInputs(std::vector<ScriptedMidiInputBackend::Device> devices) {
        // As with UseDevices(), the outputs take over the backend and the reference ends with its
        // replacement. The handler keeps a pointer to this fixture and adds to fired.
        auto backend = std::make_unique<ScriptedMidiInputBackend>(std::move(devices));
        ScriptedMidiInputBackend& ref = *backend;
        outputs.SetMidiInBackend(std::move(backend));
        outputs.SetMidiInHandler([this](const MidiInCommand& command) {
            fired.push_back(command);
            return true;
        });
        return ref;
    }
    // Hands a message to the input, reads it as the cue engine would, and lets the
    // window's thread run what that posted (a learned trigger).
    void Send(ScriptedMidiInputBackend& input, std::vector<std::uint8_t> bytes) {
        // The message must find an open input, or the test fails here. Delivery alone does nothing
        // visible: ServiceInputs() interprets the message, and the short wait runs the event loop
        // for whatever was posted to the dialog.
        ASSERT_TRUE(input.Deliver(bytes));
        outputs.ServiceInputs();
        QTest::qWait(20);
    }
    // Midi in on, with the note trigger, on the live input opened at deviceIndex.
    void OpenLiveInput(int deviceIndex, std::uint8_t note) {
        // The block is read, changed and written back, so its other fields, such as the channel
        // and the remembered input, keep their values. The trigger is in the header before the
        // input is opened. Kind 1 is the one the dialog shows as "Note on".
        ShowExtensions e = ReadShowExtensions(theShowHeader);
        e.flags |= kExtensionMidiIn;
        e.midiGoKind = 1;
        e.midiGoNumber = note;
        WriteShowExtensions(theShowHeader, e);
        ASSERT_TRUE(outputs.OpenMidiIn(deviceIndex));
    }
    static void Click(QWidget* dialog, int id) { QTest::mouseClick(Control(dialog, id), Qt::LeftButton); }
    static QString ComboText(QWidget* dialog, int id) {
        return qobject_cast<QComboBox*>(Control(dialog, id))->currentText();
    }
    static QString EditText(QWidget* dialog, int id) {
        return qobject_cast<QLineEdit*>(Control(dialog, id))->text();
    }

    // Declared before outputs and so destroyed after it: the handler stored in outputs cannot
    // outlive the vector it writes to.
    std::vector<MidiInCommand> fired;

    LiveOutputs outputs{theShowHeader, std::make_unique<RecordingMidiBackend>()};
    // Refers into outputs and must be declared after it. The tests read it after UseDevices() too,
    // so it follows the backend installed last.
    const MidiOutput& midi = outputs.midi();
};

TEST_F(SetupMidiTest, ChannelLabelsShowTheHeadersNames) {
    // Eight bytes are seven characters and the closing zero. E8 is "è" in the single-byte Western
    // code page and would not be valid UTF-8 here, so a label that reads "Lumière" proves that the
    // name was decoded and not just passed on.
    std::memcpy(theShowHeader.channelNames[0], "Lumi\xE8re", 8);
    std::memcpy(theShowHeader.channelNames[15], "Sixteen", 8);
    UseDevices({});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Setup Midi"));
    EXPECT_EQ(LabelText(&dialog, 1101), QStringLiteral("Lumière"));
    // The label of channel c, counted from 0, has the ID 1101 + c: channel 15 is 1116. The 14
    // names between the two changed ones must still be the default.
    for (int c = 1; c < 15; ++c) EXPECT_EQ(LabelText(&dialog, 1101 + c), QStringLiteral("Channel"));
    EXPECT_EQ(LabelText(&dialog, 1116), QStringLiteral("Sixteen"));
}

// In a dark booth the chosen device is grey like the cue list's selected row, not the
// style's bright blue, whether the list has the focus or not.
TEST_F(SetupMidiTest, TheListsSelectionIsGreyAsInTheCueList) {
    UseDevices({{"Port A"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    for (const char* id : {"1013", "1140"}) {
        auto* list = dialog.findChild<QListWidget*>(id);
        // A list that does not exist is passed over, so the loop alone could succeed without
        // checking anything. The assertion after it makes sure that at least the output list was
        // there.
        if (list == nullptr) continue;
        SCOPED_TRACE(id);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(list->palette().color(group, QPalette::Highlight), QColor(128, 128, 128));
            EXPECT_EQ(list->palette().color(group, QPalette::HighlightedText), QColor(240, 240, 240));
        }
    }
    ASSERT_NE(dialog.findChild<QListWidget*>("1013"), nullptr);
}

TEST_F(SetupMidiTest, DevicesAreListedAfterTheDialogHasAppearedWithAPause) {
    UseDevices({{"Port A"}, {"", false}, {"Port C"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    QString labelDuringWait;
    // Starts at -1 so that a timer that never ran is not mistaken for an empty list, which is 0.
    int rowsDuringWait = -1;
    bool waitCursorDuringWait = false;
    bool visibleDuringWait = false;
    // Fires inside the event loop of ShowFilled(), 150 ms after it is set, and so looks at the
    // dialog during its pause. The pause must be longer than that: with a shorter one the timer
    // would find three rows and the final label.
    QTimer::singleShot(150, [&] {
        labelDuringWait = LabelText(&dialog, 1082);
        rowsDuringWait = dialog.deviceList()->count();
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waitCursorDuringWait = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        visibleDuringWait = dialog.isVisible();
    });
    ShowFilled(dialog);
    EXPECT_EQ(labelDuringWait, QStringLiteral("Please wait ..."));
    EXPECT_EQ(rowsDuringWait, 0);
    EXPECT_TRUE(waitCursorDuringWait);
    EXPECT_TRUE(visibleDuringWait);

    QListWidget* list = dialog.deviceList();
    EXPECT_EQ(list, Control(&dialog, 1013));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Port A"));
    EXPECT_EQ(list->item(1)->text(), QString());  // a device whose name cannot be read
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Port C"));
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_EQ(LabelText(&dialog, 1082), QStringLiteral("Select Midi Out Port :"));
    // An override cursor applies to the whole program, so one left behind would show the wait
    // cursor in the other windows as well.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SetupMidiTest, OkOpensTheSelectedDevice) {
    RecordingMidiBackend& backend = UseDevices({{"Port A"}, {"Port B"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    dialog.deviceList()->setCurrentRow(1);
    QTest::mouseClick(Control(&dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(midi.IsOpen());
    // The row in the list is also the index of the device in the backend. This holds because
    // unreadable devices keep a row of their own, as the test above shows.
    EXPECT_EQ(backend.openDevice(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SetupMidiTest, EnterConfirmsTheProposedFirstDeviceAndReopensAnOpenOne) {
    RecordingMidiBackend& backend = UseDevices({{"Port A"}, {"Port B"}});
    // A null result means that the device was opened; otherwise there is an error to show.
    ASSERT_EQ(outputs.OpenMidi(0), nullptr);
    // Drops the opening just done for the preparation, so that the events below are those caused
    // by the dialog.
    backend.ClearEvents();
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    QTest::keyClick(dialog.deviceList(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The open device is silenced and closed first, then opened again.
    std::vector<RecordingMidiBackend::EventKind> kinds;
    // The messages sent to silence the device are left out, because their number does not matter
    // here. What counts is that Close comes before Open.
    for (const auto& event : backend.events()) {
        if (event.kind != RecordingMidiBackend::EventKind::Send) kinds.push_back(event.kind);
    }
    EXPECT_EQ(kinds,
              (std::vector{RecordingMidiBackend::EventKind::Close, RecordingMidiBackend::EventKind::Open}));
    EXPECT_EQ(backend.openDevice(), 0);
}

// One device list, the row to choose in it and the exact message expected from OK.
struct RefusedCase {
    const char* what;
    std::vector<Device> devices;
    int row;  // -1: nothing to select
    const char* text;
};

TEST_F(SetupMidiTest, RefusedOkShowsTheErrorClosesTheOldDeviceAndStays) {
    const RefusedCase cases[] = {
        {"no devices at all", {}, -1, "Midi Error"},
        {"unreadable device", {{"Port A"}, {"", false}}, 1, "Midi Error"},
        {"device that refuses to open", {{"Busy", true, true}}, 0, "Midi Error"},
        {"refused name in capitals",
         {{"Port A"}, {"MICROSOFT GS WAVETABLE SYNTH"}},
         1,
         "Midi Error\nInvalid interface."},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // With devices, the last one is open when the dialog starts.
        std::vector<Device> devices = c.devices;
        // Added at the end so that the rows of the cases stay valid. The unreadable case becomes
        // Port A, the nameless device and "Open before": index 2 is open when OK tries row 1. The
        // case without devices stays empty and has nothing open.
        if (!devices.empty()) devices.push_back({"Open before"});
        RecordingMidiBackend& backend = UseDevices(devices);
        if (!devices.empty()) {
            ASSERT_EQ(outputs.OpenMidi(static_cast<int>(devices.size()) - 1), nullptr);
        }
        CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
        ShowFilled(dialog);
        EXPECT_EQ(dialog.deviceList()->count(), static_cast<int>(devices.size()));
        if (c.row >= 0) dialog.deviceList()->setCurrentRow(c.row);
        QTest::mouseClick(Control(&dialog, IDOK), Qt::LeftButton);
        // Has to be an ASSERT, as the next lines read the first message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages[0].type, MB_ICONERROR);
        EXPECT_TRUE(dialog.isVisible());
        // A refused OK does not bring the earlier device back: it was closed for the attempt, and
        // the output stays closed until a choice succeeds.
        EXPECT_FALSE(midi.IsOpen());
        EXPECT_EQ(backend.openDevice(), -1);
        dialog.reject();
    }
}

TEST_F(SetupMidiTest, EscapeCancelsAndLeavesTheOpenDeviceOpen) {
    RecordingMidiBackend& backend = UseDevices({{"Port A"}, {"Port B"}});
    // Index 1, while the dialog proposes row 0 in other tests: if cancelling opened the proposal
    // or closed the device, the last check would see 0 or -1.
    ASSERT_EQ(outputs.OpenMidi(1), nullptr);
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    QTest::keyClick(dialog.deviceList(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(midi.IsOpen());
    EXPECT_EQ(backend.openDevice(), 1);
}

TEST_F(SetupMidiTest, RenamedChannelStaysWhenTheDialogIsCancelled) {
    UseDevices({{"Port A"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    // 1103 is 1101 + 2, so this label belongs to channelNames[2], checked below.
    auto* label = qobject_cast<QLabel*>(Control(&dialog, 1103));
    QRect dialogRect;
    // Must be set up before the click. The click opens the name dialog modally and does not return
    // until that is closed, so the steps inside it have to be waiting already.
    WhenModal<COscPortNameDialog>([&](COscPortNameDialog* d) {
        // Measured while the name dialog is open; after the click returns it is gone.
        dialogRect = d->frameGeometry();
        auto* edit = d->findChild<QLineEdit*>("1100");
        edit->setText(QStringLiteral("Strobe"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(label, Qt::LeftButton);
    // The name dialog must cover the label with their bottom left corners together. The label's
    // position is converted to screen coordinates, as frameGeometry() of a window uses them.
    EXPECT_EQ(dialogRect.bottomLeft(), QRect(label->mapToGlobal(QPoint(0, 0)), label->size()).bottomLeft());
    EXPECT_EQ(label->text(), QStringLiteral("Strobe"));
    dialog.reject();
    // The rename goes into the header at once and is not part of what Cancel gives up.
    EXPECT_EQ(FieldText(theShowHeader.channelNames[2]), "Strobe");
    EXPECT_EQ(main.calls, std::vector<bool>{true});
    EXPECT_FALSE(midi.IsOpen());
}

TEST_F(SetupMidiTest, ReopenWithTheShowRemembersTheChosenDeviceByItsNameChecksum) {
    UseDevices({{"Port A"}, {"Port B"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    auto* reopen = qobject_cast<QPushButton*>(Control(&dialog, kReopenToggleId));
    ASSERT_NE(reopen, nullptr);
    EXPECT_FALSE(reopen->isChecked());
    QTest::mouseClick(reopen, Qt::LeftButton);
    dialog.deviceList()->setCurrentRow(1);
    QTest::mouseClick(Control(&dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.headerChanged);
    EXPECT_TRUE(ExtensionFlag(theShowHeader, kExtensionReopenOutputs));
    // The checksum covers the six characters of the name without a closing zero. Unlike the row,
    // it still identifies the port when other devices come or go.
    EXPECT_EQ(ReadShowExtensions(theShowHeader).midiOutId, Crc32("Port B", 6));

    // Switched off again: the flag goes, and a header left as it was is no change.
    CSetupMidiDialog again(nullptr, outputs, theShowHeader);
    ShowFilled(again);
    auto* reopenAgain = qobject_cast<QPushButton*>(Control(&again, kReopenToggleId));
    // A new dialog takes the state of the button from the header, so this also checks that the
    // first OK was stored.
    EXPECT_TRUE(reopenAgain->isChecked());
    QTest::mouseClick(reopenAgain, Qt::LeftButton);
    QTest::mouseClick(Control(&again, IDOK), Qt::LeftButton);
    EXPECT_TRUE(again.headerChanged);
    EXPECT_FALSE(ExtensionFlag(theShowHeader, kExtensionReopenOutputs));
    // The third dialog confirms without touching anything. headerChanged must then stay false
    // although OK was pressed, or a show would count as changed after a mere look.
    CSetupMidiDialog unchanged(nullptr, outputs, theShowHeader);
    ShowFilled(unchanged);
    QTest::mouseClick(Control(&unchanged, IDOK), Qt::LeftButton);
    EXPECT_FALSE(unchanged.headerChanged);
}

TEST_F(SetupMidiTest, LearnTakesTheNextTriggerFiresNothingAndOkListensForIt) {
    UseDevices({{"Port A"}});
    ScriptedMidiInputBackend& input = UseInputs({{"Desk"}, {"Pad"}});
    OpenLiveInput(0, 60);
    const std::uint32_t deskId = Crc32("Desk", 4);
    {
        ShowExtensions e = ReadShowExtensions(theShowHeader);
        // OpenLiveInput() opens the input but does not store which one it is. Without this
        // checksum the dialog would have no remembered input to propose.
        e.midiInId = deskId;
        WriteShowExtensions(theShowHeader, e);
    }
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    // The remembered input is proposed, with the show's trigger.
    ASSERT_EQ(dialog.inputList()->count(), 2);
    EXPECT_TRUE(dialog.inputList()->item(0)->isSelected());
    EXPECT_EQ(ComboText(&dialog, kMidiGoKindId), QStringLiteral("Note on"));
    EXPECT_EQ(EditText(&dialog, kMidiGoNumberId), QStringLiteral("60"));

    dialog.inputList()->setCurrentRow(1);
    // Learning listens on the input chosen in the list, here "Pad", even though the show still
    // names "Desk": the backend changes to device 1 before OK.
    Click(&dialog, kMidiLearnId);
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(&dialog, kMidiLearnId))->text(),
              QStringLiteral("Learning ..."));
    EXPECT_EQ(input.openDevice(), 1);
    QSignalSpy learned(&dialog, &CSetupMidiDialog::triggerLearned);
    Send(input, {0xE9, 0, 64});    // pitch bend: not a trigger
    // 0x99 is a note on for channel 9 counted from 0, which the dialog shows as 10; 36 is the
    // note.
    Send(input, {0x99, 36, 100});  // taken
    Send(input, {0x99, 60, 100});  // after learning, the input fires nothing either
    ASSERT_EQ(learned.count(), 1);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(ComboText(&dialog, kMidiGoKindId), QStringLiteral("Note on"));
    EXPECT_EQ(ComboText(&dialog, kMidiGoChannelId), QStringLiteral("10"));
    EXPECT_EQ(EditText(&dialog, kMidiGoNumberId), QStringLiteral("36"));
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(&dialog, kMidiLearnId))->text(), QStringLiteral("Learn"));

    Click(&dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.headerChanged);
    const ShowExtensions e = ReadShowExtensions(theShowHeader);
    // Both bits are masked out together to prove that learning switches MIDI in on and leaves show
    // control off.
    EXPECT_EQ(e.flags & (kExtensionMidiIn | kExtensionMidiShowControl), kExtensionMidiIn);
    EXPECT_EQ(e.midiInId, Crc32("Pad", 3));
    EXPECT_EQ(e.midiGoKind, 1);
    EXPECT_EQ(e.midiGoChannel, 9);
    EXPECT_EQ(e.midiGoNumber, 36);
    EXPECT_EQ(input.openDevice(), 1);
    // Note 60 was the old trigger and must do nothing now; note 36 on the same channel fires. One
    // Go in total shows both.
    Send(input, {0x99, 60, 100});
    Send(input, {0x99, 36, 100});
    const std::vector<MidiInCommand> oneGo = {{MidiInAction::Go, 0}};
    EXPECT_EQ(fired, oneGo);
}

TEST_F(SetupMidiTest, CancelAfterLearningPutsTheInputBackAsItWas) {
    UseDevices({{"Port A"}});
    // Runs once with a live input open and once with none, since putting back means something
    // different: reopening device 0, or leaving all inputs closed.
    for (const bool openBefore : {true, false}) {
        SCOPED_TRACE(openBefore);
        ScriptedMidiInputBackend& input = UseInputs({{"Desk"}, {"Pad"}});
        // Two copies are needed. This one, from before the trigger is written, resets the header
        // for the next round; the copy named shown is what the dialog started from and what Cancel
        // must leave.
        const ShowHeader headerBefore = theShowHeader;
        if (openBefore) OpenLiveInput(0, 60);
        const ShowHeader shown = theShowHeader;
        CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
        ShowFilled(dialog);
        dialog.inputList()->setCurrentRow(1);
        Click(&dialog, kMidiLearnId);
        // Velocity 1 is still a note on, as a velocity of 0 would mean note off. Note 40 is
        // learned and then thrown away by Escape.
        Send(input, {0x90, 40, 1});
        QTest::keyClick(dialog.inputList(), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(std::memcmp(&theShowHeader, &shown, sizeof shown), 0);
        EXPECT_EQ(input.openDevice(), openBefore ? 0 : -1);
        if (openBefore) {
            // Note 60 fires again, so the old trigger is active as well as the old device.
            Send(input, {0x90, 60, 100});
            EXPECT_EQ(fired.size(), 1u);
        }
        fired.clear();
        outputs.CloseMidiIn();
        theShowHeader = headerBefore;
    }
}

TEST_F(SetupMidiTest, ShowControlAndProgramChangeAreStoredAndOpened) {
    UseDevices({{"Port A"}});
    ScriptedMidiInputBackend& input = UseInputs({{"Desk"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    // With no trigger kind chosen and show control off, the fields that belong to them are locked.
    EXPECT_FALSE(Control(&dialog, kMidiGoNumberId)->isEnabled());
    EXPECT_FALSE(Control(&dialog, kMscDeviceId)->isEnabled());
    EXPECT_FALSE(Control(&dialog, kMidiLearnId)->isEnabled());  // no input chosen yet
    dialog.inputList()->setCurrentRow(0);
    EXPECT_TRUE(Control(&dialog, kMidiLearnId)->isEnabled());
    // Index 3 is program change. Its number field stays locked because the program number itself
    // selects the cue. Channel index 2 is stored as 2, the lower half of the status byte 0xC2 sent
    // below.
    qobject_cast<QComboBox*>(Control(&dialog, kMidiGoKindId))->setCurrentIndex(3);
    qobject_cast<QComboBox*>(Control(&dialog, kMidiGoChannelId))->setCurrentIndex(2);
    EXPECT_FALSE(Control(&dialog, kMidiGoNumberId)->isEnabled());
    Click(&dialog, kMidiShowControlId);
    ASSERT_TRUE(Control(&dialog, kMscDeviceId)->isEnabled());
    qobject_cast<QLineEdit*>(Control(&dialog, kMscDeviceId))->setText(QStringLiteral("5"));
    Click(&dialog, IDOK);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const ShowExtensions e = ReadShowExtensions(theShowHeader);
    EXPECT_EQ(e.flags & (kExtensionMidiIn | kExtensionMidiShowControl),
              kExtensionMidiIn | kExtensionMidiShowControl);
    EXPECT_EQ(e.midiGoKind, 3);
    EXPECT_EQ(e.midiGoChannel, 2);
    EXPECT_EQ(e.mscDevice, 5);
    EXPECT_EQ(e.midiInId, Crc32("Desk", 4));
    ASSERT_EQ(input.openDevice(), 0);
    // Program 4 becomes cue 5: programs are counted from 0 on the wire, cues here from 1.
    Send(input, {0xC2, 4});
    // A MIDI Show Control message: 7F and 02 mark it, 05 between them is the device ID, the next
    // 01 is the lighting format and the last 01 means GO. The cue number follows as text, so '2',
    // '0' is cue 20.
    Send(input, {0xF0, 0x7F, 0x05, 0x02, 0x01, 0x01, '2', '0', 0xF7});
    Send(input, {0xF0, 0x7F, 0x06, 0x02, 0x01, 0x01, '2', '1', 0xF7});  // another device
    const std::vector<MidiInCommand> expected = {{MidiInAction::GoCue, 5}, {MidiInAction::GoCue, 20}};
    EXPECT_EQ(fired, expected);

    // Switched off again: the bits go, the input closes.
    CSetupMidiDialog off(nullptr, outputs, theShowHeader);
    ShowFilled(off);
    // Both ways of control have to go, the trigger kind and show control, before the input counts
    // as off and is closed.
    qobject_cast<QComboBox*>(Control(&off, kMidiGoKindId))->setCurrentIndex(0);
    Click(&off, kMidiShowControlId);
    Click(&off, IDOK);
    EXPECT_FALSE(MidiInOn(theShowHeader));
    EXPECT_EQ(input.openDevice(), -1);
}

TEST_F(SetupMidiTest, RefusedMidiInChoicesKeepTheDialogAndTheHeader) {
    // The settings to make in the dialog and the message OK must answer with. kind is the index in
    // the trigger box, where 0 means none.
    struct Case {
        const char* what;
        int kind;
        const char* number;
        bool msc;
        const char* device;
        bool chooseInput;
        const char* text;
    };
    const Case cases[] = {
        {"MIDI in without an input", 1, "36", false, "0", false, "Midi In Error\nno input port selected"},
        {"MSC without an input", 0, "0", true, "127", false, "Midi In Error\nno input port selected"},
        {"note beyond 127", 1, "128", false, "0", true, "Midi In Error\nnumber values 0 -> 127 ( 128 )"},
        {"controller not a number", 2, "x", false, "0", true, "Midi In Error\nnumber values 0 -> 127 ( x )"},
        {"device ID below 0", 0, "0", true, "-1", true, "Midi In Error\ndevice ID values 0 -> 127 ( -1 )"},
    };
    UseDevices({{"Port A"}});
    ScriptedMidiInputBackend& input = UseInputs({{"Desk"}});
    // Taken once before the loop, so a change left by any refused case would also show up in the
    // cases after it.
    const ShowHeader before = theShowHeader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
        ShowFilled(dialog);
        if (c.chooseInput) dialog.inputList()->setCurrentRow(0);
        qobject_cast<QComboBox*>(Control(&dialog, kMidiGoKindId))->setCurrentIndex(c.kind);
        // The text is set directly and not typed, which also works while the field is locked, as
        // it is for kind 0.
        qobject_cast<QLineEdit*>(Control(&dialog, kMidiGoNumberId))->setText(QString::fromUtf8(c.number));
        if (c.msc) Click(&dialog, kMidiShowControlId);
        qobject_cast<QLineEdit*>(Control(&dialog, kMscDeviceId))->setText(QString::fromUtf8(c.device));
        Click(&dialog, IDOK);
        ASSERT_EQ(messages.size(), 1u);
        // The message quotes the rejected text as entered, "x" as well as 128, so the person at
        // the desk sees which value was meant.
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(std::memcmp(&theShowHeader, &before, sizeof before), 0);
        // The checks come before any opening: a refused choice must not leave an input open.
        EXPECT_EQ(input.openDevice(), -1);
        dialog.reject();
    }
    // A show that never had MIDI in gets no extension block from an OK that leaves it off.
    CSetupMidiDialog plain(nullptr, outputs, theShowHeader);
    ShowFilled(plain);
    // Choosing an input without a trigger or show control is not enough to switch MIDI in on, so
    // not even the chosen input is stored.
    plain.inputList()->setCurrentRow(0);
    Click(&plain, IDOK);
    EXPECT_EQ(plain.result(), QDialog::Accepted);
    EXPECT_FALSE(plain.headerChanged);
    EXPECT_EQ(std::memcmp(&theShowHeader, &before, sizeof before), 0);
}

TEST_F(SetupMidiTest, ForeignReservedBytesDisableTheMidiInSide) {
    UseDevices({{"Port A"}});
    UseInputs({{"Desk"}});
    // Fills the area that otherwise holds the extension block with bytes that are not such a
    // block. The dialog must not take them for settings, nor write its own over them.
    std::memset(theShowHeader.reserved, 0x5A, sizeof theShowHeader.reserved);
    const ShowHeader before = theShowHeader;
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    for (int id : {kMidiInListId, kMidiGoKindId, kMidiGoChannelId, kMidiGoNumberId, kMidiLearnId,
                   kMidiShowControlId, kMscDeviceId}) {
        EXPECT_FALSE(Control(&dialog, id)->isEnabled()) << id;
    }
    // OK still works for the output side, and the comparison of the whole header proves that the
    // foreign bytes survive it.
    Click(&dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(std::memcmp(&theShowHeader, &before, sizeof before), 0);
}

}  // namespace
}  // namespace kalvero
