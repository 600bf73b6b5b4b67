#include "setup/setup_midi_dialog.h"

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
    void TearDown() override {
        midi.Close();
        SetupFixture::TearDown();
    }

    RecordingMidiBackend& UseDevices(std::vector<Device> devices) {
        auto backend = std::make_unique<RecordingMidiBackend>(std::move(devices));
        RecordingMidiBackend& ref = *backend;
        midi.SetBackend(std::move(backend));
        return ref;
    }

    // Shows the dialog and waits until its device list has been filled.
    void ShowFilled(CSetupMidiDialog& dialog) {
        QSignalSpy filled(&dialog, &CSetupMidiDialog::devicesFilled);
        dialog.show();
        ASSERT_TRUE(filled.wait(5000));
    }

    static QWidget* Control(QWidget* dialog, int id) {
        return dialog->findChild<QWidget*>(QString::number(id));
    }
    static QString LabelText(QWidget* dialog, int id) {
        return qobject_cast<QLabel*>(Control(dialog, id))->text();
    }

    LiveOutputs outputs{theShowHeader, std::make_unique<RecordingMidiBackend>()};
    MidiOutput& midi = outputs.midi();
};

TEST_F(SetupMidiTest, ChannelLabelsShowTheHeadersNames) {
    std::memcpy(theShowHeader.channelNames[0], "Lumi\xE8re", 8);
    std::memcpy(theShowHeader.channelNames[15], "Sixteen", 8);
    UseDevices({});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Setup Midi"));
    EXPECT_EQ(LabelText(&dialog, 1101), QStringLiteral("Lumière"));
    for (int c = 1; c < 15; ++c) EXPECT_EQ(LabelText(&dialog, 1101 + c), QStringLiteral("Channel"));
    EXPECT_EQ(LabelText(&dialog, 1116), QStringLiteral("Sixteen"));
}

TEST_F(SetupMidiTest, DevicesAreListedAfterTheDialogHasAppearedWithAPause) {
    UseDevices({{"Port A"}, {"", false}, {"Port C"}});
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    QString labelDuringWait;
    int rowsDuringWait = -1;
    bool waitCursorDuringWait = false;
    bool visibleDuringWait = false;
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
    EXPECT_EQ(backend.openDevice(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SetupMidiTest, EnterConfirmsTheProposedFirstDeviceAndReopensAnOpenOne) {
    RecordingMidiBackend& backend = UseDevices({{"Port A"}, {"Port B"}});
    ASSERT_EQ(midi.Open(0), nullptr);
    backend.ClearEvents();
    CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
    ShowFilled(dialog);
    QTest::keyClick(dialog.deviceList(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The open device is silenced and closed first, then opened again.
    std::vector<RecordingMidiBackend::EventKind> kinds;
    for (const auto& event : backend.events()) {
        if (event.kind != RecordingMidiBackend::EventKind::Send) kinds.push_back(event.kind);
    }
    EXPECT_EQ(kinds,
              (std::vector{RecordingMidiBackend::EventKind::Close, RecordingMidiBackend::EventKind::Open}));
    EXPECT_EQ(backend.openDevice(), 0);
}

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
        if (!devices.empty()) devices.push_back({"Open before"});
        RecordingMidiBackend& backend = UseDevices(devices);
        if (!devices.empty()) {
            ASSERT_EQ(midi.Open(static_cast<int>(devices.size()) - 1), nullptr);
        }
        CSetupMidiDialog dialog(nullptr, outputs, theShowHeader);
        ShowFilled(dialog);
        EXPECT_EQ(dialog.deviceList()->count(), static_cast<int>(devices.size()));
        if (c.row >= 0) dialog.deviceList()->setCurrentRow(c.row);
        QTest::mouseClick(Control(&dialog, IDOK), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages[0].type, MB_ICONERROR);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(midi.IsOpen());
        EXPECT_EQ(backend.openDevice(), -1);
        dialog.reject();
    }
}

TEST_F(SetupMidiTest, EscapeCancelsAndLeavesTheOpenDeviceOpen) {
    RecordingMidiBackend& backend = UseDevices({{"Port A"}, {"Port B"}});
    ASSERT_EQ(midi.Open(1), nullptr);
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
    auto* label = qobject_cast<QLabel*>(Control(&dialog, 1103));
    QRect dialogRect;
    WhenModal<COscPortNameDialog>([&](COscPortNameDialog* d) {
        dialogRect = d->frameGeometry();
        auto* edit = d->findChild<QLineEdit*>("1100");
        edit->setText(QStringLiteral("Strobe"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(dialogRect.bottomLeft(), QRect(label->mapToGlobal(QPoint(0, 0)), label->size()).bottomLeft());
    EXPECT_EQ(label->text(), QStringLiteral("Strobe"));
    dialog.reject();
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
    EXPECT_EQ(ReadShowExtensions(theShowHeader).midiOutId, Crc32("Port B", 6));

    // Switched off again: the flag goes, and a header left as it was is no change.
    CSetupMidiDialog again(nullptr, outputs, theShowHeader);
    ShowFilled(again);
    auto* reopenAgain = qobject_cast<QPushButton*>(Control(&again, kReopenToggleId));
    EXPECT_TRUE(reopenAgain->isChecked());
    QTest::mouseClick(reopenAgain, Qt::LeftButton);
    QTest::mouseClick(Control(&again, IDOK), Qt::LeftButton);
    EXPECT_TRUE(again.headerChanged);
    EXPECT_FALSE(ExtensionFlag(theShowHeader, kExtensionReopenOutputs));
    CSetupMidiDialog unchanged(nullptr, outputs, theShowHeader);
    ShowFilled(unchanged);
    QTest::mouseClick(Control(&unchanged, IDOK), Qt::LeftButton);
    EXPECT_FALSE(unchanged.headerChanged);
}

}  // namespace
}  // namespace kalvero
