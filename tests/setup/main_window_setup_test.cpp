// The main window's Setup Midi and Setup OSC buttons with the real setup dialogs.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "output/osc_output.h"
#include "recording_midi_backend.h"
#include "scripted_adapter_source.h"
#include "setup/network_adapters.h"
#include "setup/setup_midi_dialog.h"
#include "setup/setup_osc_dialog.h"
#include "setup_test_support.h"
#include "udp_receiver.h"
#include "ui/report_list.h"

namespace kalvero {
namespace {

using test::WhenModal;

class MainWindowSetupTest : public test::SetupFixture {
protected:
    static void SetUpTestSuite() { theCueTable.Allocate(); }

    void SetUp() override {
        SetupFixture::SetUp();
        mainDialog = nullptr;  // the real window takes this place
        theShowState.modified = false;
        auto backend = std::make_unique<RecordingMidiBackend>(
            std::vector<RecordingMidiBackend::Device>{{"Port A"}, {"Port B"}});
        midi = backend.get();
        TheLiveOutputs().SetMidiBackend(std::move(backend));
        auto source = std::make_unique<ScriptedAdapterSource>();
        source->records = {
            {"stage", "stage", IF_TYPE_ETHERNET_CSMACD, 0, IF_OPER_STATUS_UP, "127.0.0.1", "255.0.0.0"}};
        SetNetworkAdapterSource(std::move(source));
        window = std::make_unique<CKalveroDlg>();
        ASSERT_TRUE(window->InitDialog());
        window->show();
    }
    void TearDown() override {
        window->OnDestroy();
        window.reset();
        TheLiveOutputs().CloseMidi();
        TheLiveOutputs().CloseNetwork();
        SetNetworkAdapterSource(nullptr);
        SetupFixture::TearDown();
    }

    // The picture a status control shows is the one loaded for which.
    bool Shows(int control, CKalveroDlg::Picture which) {
        auto* label = window->findChild<QLabel*>(QString::number(control));
        return label != nullptr && label->pixmap().toImage() == window->picture(which).toImage();
    }
    void Click(int id) {
        QTest::mouseClick(window->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
    }

    RecordingMidiBackend* midi = nullptr;
    std::unique_ptr<CKalveroDlg> window;
};

// Runs action on the MIDI setup once its device list is filled.
void OnMidiSetup(std::function<void(CSetupMidiDialog*)> action) {
    WhenModal<CSetupMidiDialog>(action, [](CSetupMidiDialog* d) { return d->deviceList()->count() > 0; });
}

TEST_F(MainWindowSetupTest, SetupMidiOkShowsTheGreenMAndCancelTheGreyOne) {
    OnMidiSetup([](CSetupMidiDialog* d) {
        d->deviceList()->setCurrentRow(1);
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    Click(1012);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(midi->openDevice(), 1);
    EXPECT_TRUE(Shows(1014, CKalveroDlg::PictureMidiReady));
    EXPECT_EQ(window->focusWidget(), window->cueList());

    // Cancelled: the device stays open, but the picture says not ready.
    OnMidiSetup([](CSetupMidiDialog* d) { QTest::keyClick(d->deviceList(), Qt::Key_Escape); });
    Click(1012);
    EXPECT_TRUE(TheLiveOutputs().midi().IsOpen());
    EXPECT_TRUE(Shows(1014, CKalveroDlg::PictureMidiOff));
    EXPECT_EQ(window->focusWidget(), window->cueList());
}

TEST_F(MainWindowSetupTest, SetupOscOkShowsTheSignalAndMarksAChangedTableModified) {
    // The default table has no port: the OK opens no socket, nothing can be sent, and
    // the picture says so.
    WhenModal<CSetupOSCDialog>([](CSetupOSCDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);  // nothing changed
    });
    Click(1013);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(TheLiveOutputs().osc().HasSocket());
    EXPECT_TRUE(Shows(1076, CKalveroDlg::PictureOscOff));
    EXPECT_FALSE(theShowState.modified);

    WhenModal<CSetupOSCDialog>([](CSetupOSCDialog* d) {
        d->findChild<QLineEdit*>("1073")->setText(QStringLiteral("47821"));
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    Click(1013);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(theShowHeader.oscPorts[0], 47821u);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_TRUE(Shows(1016, CKalveroDlg::PictureModified));
    EXPECT_GE(TheLiveOutputs().osc().socketOf(0), 0);
    EXPECT_TRUE(Shows(1076, CKalveroDlg::PictureOscReady));
    EXPECT_EQ(window->focusWidget(), window->cueList());
}

TEST_F(MainWindowSetupTest, SetupOscCancelLeavesThePictureButKeepsAStoredTableModified) {
    WhenModal<CSetupOSCDialog>([](CSetupOSCDialog* d) { QTest::keyClick(d->adapterList(), Qt::Key_Escape); });
    Click(1013);
    EXPECT_TRUE(Shows(1076, CKalveroDlg::PictureOscOff));
    EXPECT_FALSE(theShowState.modified);

    // An OK that stored the table and then failed on the network, then Cancel: the
    // header holds the new table, so the show has changed.
    WhenModal<CSetupOSCDialog>([](CSetupOSCDialog* d) {
        d->adapterList()->ClearSelection();
        d->findChild<QLineEdit*>("1073")->setText(QStringLiteral("47822"));
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        d->reject();
    });
    Click(1013);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("\nErreur Réseau."));
    EXPECT_EQ(theShowHeader.oscPorts[0], 47822u);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_TRUE(Shows(1076, CKalveroDlg::PictureOscOff));
}

// The OSC picture shows whether anything can be sent. A good OK opens the sockets; an
// OK that then fails on the network (the remote port held by another program, no
// adapter chosen) closes them all, and the picture goes back to off with them, whether
// the dialog is then cancelled or confirmed again.
TEST_F(MainWindowSetupTest, OscPictureFollowsTheSocketsThroughAFailedOk) {
    test::UdpReceiver holder("127.0.0.1");  // another program holds this port
    ASSERT_TRUE(holder.ok());
    const auto remoteEdit = [](CSetupOSCDialog* d) {
        return d->findChild<QLineEdit*>(QString::number(kRemotePortEditId));
    };
    const struct {
        const char* name;
        std::function<void(CSetupOSCDialog*)> spoil;
    } cases[] = {
        {"remote port held",
         [&](CSetupOSCDialog* d) { remoteEdit(d)->setText(QString::number(holder.port())); }},
        {"no adapter", [](CSetupOSCDialog* d) { d->adapterList()->ClearSelection(); }},
    };
    // A send port that is free at the moment.
    const std::uint16_t sendPort = test::UdpReceiver("127.0.0.1").port();
    ASSERT_NE(sendPort, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhenModal<CSetupOSCDialog>([&](CSetupOSCDialog* d) {
            d->findChild<QLineEdit*>("1073")->setText(QString::number(sendPort));
            remoteEdit(d)->setText(QStringLiteral("0"));
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        Click(1013);
        ASSERT_TRUE(TheLiveOutputs().osc().HasSocket());
        EXPECT_TRUE(Shows(1076, CKalveroDlg::PictureOscReady));

        messages.clear();
        WhenModal<CSetupOSCDialog>([&](CSetupOSCDialog* d) {
            c.spoil(d);
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
            d->reject();
        });
        Click(1013);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("\nErreur Réseau."));
        EXPECT_FALSE(TheLiveOutputs().osc().HasSocket());
        EXPECT_TRUE(Shows(1076, CKalveroDlg::PictureOscOff));
        EXPECT_EQ(window->focusWidget(), window->cueList());
    }
}

TEST_F(MainWindowSetupTest, SetupButtonsWithoutAShowSayInvalidShow) {
    theShowState.showOpen = false;
    Click(1012);
    Click(1013);
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages) {
        EXPECT_EQ(message.text, QStringLiteral("Invalid Show"));
        EXPECT_EQ(message.type, MB_ICONERROR);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace kalvero
