/*
 * Drives the OSC setup dialog through its real widgets, which are found by their numeric object
 * names, and checks what comes out in the show header, the recorded message boxes and the sockets
 * of the outputs. A test puts the adapter records and the header in place first, opens the dialog,
 * edits its controls and then clicks OK or presses a key. The expectations fix the order inside
 * OK: all texts are checked, then the port table and extension block are stored, then the network
 * is opened. A refused text therefore leaves the header untouched, while a network failure leaves
 * it stored with the dialog still open. Recorded messages pile up within a test, so loops over
 * cases clear them and usually reset the header before each dialog.
 */
#include "setup/setup_osc_dialog.h"

#include <arpa/inet.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "output/live_outputs.h"
#include "output/osc_output.h"
#include "output/remote_control.h"
#include "scripted_adapter_source.h"
#include "setup/network_adapters.h"
#include "setup/osc_port_name_dialog.h"
#include "setup_test_support.h"
#include "show/show_extensions.h"
#include "show/text_codec.h"
#include "udp_receiver.h"
#include "ui/report_list.h"
#include "ui/toggle_button.h"

namespace kalvero {
namespace {

using test::WhenModal;

NetworkAdapterRecord Adapter(const char* name, std::uint32_t type, bool up, std::uint32_t flags = 0,
                             const char* address = "", const char* mask = "") {
    // The name fills both leading fields; a test that needs a different displayed name overwrites
    // friendlyName afterwards.
    return {name, name, type, flags, up ? IF_OPER_STATUS_UP : IF_OPER_STATUS_DOWN, address, mask};
}

// The loopback network stands in for a stage network: its address can be bound.
NetworkAdapterRecord LoopbackStage() {
    // Up, Ethernet and with an address: enough for the dialog to select it unasked, so most tests
    // never touch the adapter list before OK.
    return Adapter("stage", IF_TYPE_ETHERNET_CSMACD, true, 0, "127.0.0.1", "255.0.0.0");
}

// Ports that nothing else on a test machine is expected to hold; each test that binds
// one has its own, since the tests may run side by side.
constexpr std::uint32_t kPortA = 47811;
constexpr std::uint32_t kPortB = 47812;
// 47813 is taken too, although it has no constant: EditTextsReadAsNumbersFromTheirStart types it
// as text and OK then opens it.
constexpr std::uint32_t kPortC = 47814;
constexpr std::uint16_t kPortD = 47815;
constexpr std::uint16_t kPortE = 47816;

using Reserved = std::array<unsigned char, sizeof(ShowHeader::reserved)>;

// Copies the bytes into an array type that compares by content; a raw array passed to EXPECT_EQ
// would decay to a pointer and compare addresses.
Reserved ReservedOf(const ShowHeader& header) {
    Reserved bytes;
    std::memcpy(bytes.data(), header.reserved, bytes.size());
    return bytes;
}

// An extension block: the tag, then the fields, then 24 bytes of which the last is
// 0x5A, so that a test sees whether they are kept.
Reserved Block(std::uint8_t osc10Ports, std::uint8_t flags, std::uint16_t remotePort) {
    // The port is stored low byte first: 8400 is 0x20D0, so the bytes are 0xD0, 0x20. Elements not
    // listed here are zero.
    Reserved bytes{'K',
                   'V',
                   'X',
                   '1',
                   osc10Ports,
                   flags,
                   static_cast<unsigned char>(remotePort & 0xFF),
                   static_cast<unsigned char>(remotePort >> 8)};
    bytes.back() = 0x5A;
    return bytes;
}

// Reserved bytes that another program put there.
Reserved Foreign() {
    // Not all zero and not starting with the tag that Block() writes, which is what makes the
    // dialog disable the extension controls instead of reading them as empty.
    Reserved bytes{};
    std::memcpy(bytes.data(), "OTHER", 5);
    return bytes;
}

// Every test gets one bindable adapter and its own outputs. Dialogs are local to the test bodies,
// so they are gone before TearDown closes the network and before the outputs they refer to are
// destroyed.
class SetupOscTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        auto source = std::make_unique<ScriptedAdapterSource>();
        // The raw pointer has to be taken before the move below, which gives the ownership away;
        // through it a test can still change the script.
        adapterSource = source.get();
        adapterSource->records = {LoopbackStage()};
        SetNetworkAdapterSource(std::move(source));
    }
    void TearDown() override {
        // Releases the ports a test has bound, including after a failed ASSERT, which returns
        // early from the test body.
        outputs.CloseNetwork();
        SetNetworkAdapterSource(nullptr);
        SetupFixture::TearDown();
    }

    // Shows the dialog without running a modal loop, so the test keeps control and can still read
    // result() and the counters after OK has hidden it. Header and adapter records must be set
    // before this call. The caller owns the dialog.
    std::unique_ptr<CSetupOSCDialog> Open() {
        auto dialog = std::make_unique<CSetupOSCDialog>(nullptr, outputs, theShowHeader);
        dialog->show();
        return dialog;
    }
    static QLineEdit* PortEdit(QWidget* d, int k) {
        // The eight entries have consecutive ids: entry 0 is 1073 and entry 7 is 1080. The LocHost
        // toggles run from 1084 to 1091 in the same way, and the name labels start at 1092.
        return d->findChild<QLineEdit*>(QString::number(1073 + k));
    }
    static QPushButton* LocHost(QWidget* d, int k) {
        return d->findChild<QPushButton*>(QString::number(1084 + k));
    }
    static QPushButton* Osc10(QWidget* d, int k) {
        return d->findChild<QPushButton*>(QString::number(kOsc10ToggleId + k));
    }
    static QLineEdit* RemotePort(QWidget* d) {
        return d->findChild<QLineEdit*>(QString::number(kRemotePortEditId));
    }
    static QPushButton* Ok(QWidget* d) { return d->findChild<QPushButton*>("1"); }
    // Call it before Open(); a dialog that is already open keeps showing what it read earlier.
    static void SetReserved(const Reserved& bytes) {
        std::memcpy(theShowHeader.reserved, bytes.data(), bytes.size());
    }

    // Not owning: valid from SetUp until TearDown replaces the source.
    ScriptedAdapterSource* adapterSource = nullptr;
    LiveOutputs outputs{theShowHeader, nullptr};
    // Must stay declared after outputs, because members are initialised in the order of their
    // declaration and this one is taken from it.
    const OscOutput& osc = outputs.osc();
};

TEST_F(SetupOscTest, AdapterListShowsFiveColumnsOfTheRecords) {
    NetworkAdapterRecord longName = Adapter("", IF_TYPE_IEEE80211, false);
    // The two leading blanks count towards the forty characters, so 38 remain after trimming.
    // Trimming first would leave "longer than" at the end instead of "longer th".
    longName.friendlyName = "  Wireless adapter with a name longer than forty characters";
    longName.ipv4Address = "10.0.0.7";
    NetworkAdapterRecord accented =
        Adapter("x", IF_TYPE_ETHERNET_CSMACD, true, 0, "192.168.1.20", "255.255.255.0");
    // A single byte 0xE9 is how the records carry the accented letter; the row must show it
    // decoded, and without the trailing blank.
    accented.friendlyName = "R\xE9seau ";
    // Type 53 is there to reach the fallback text of the Type column. These three have no address,
    // so their address cell must be empty.
    adapterSource->records = {longName, accented, Adapter("t", IF_TYPE_TUNNEL, true),
                              Adapter("f", IF_TYPE_IEEE1394, true), Adapter("w", 53, true)};
    auto d = Open();
    CXReportList* list = d->adapterList();
    EXPECT_EQ(list, d->findChild<CXReportList*>("1072"));
    ASSERT_EQ(list->RowCount(), 5);
    ASSERT_EQ(list->model()->columnCount(), 5);
    // The 384 is never compared, since the loop skips column 1; it only keeps the indexes in step
    // with the columns.
    const int widths[] = {4, 384, 88, 144, 56};
    const char* headings[] = {"", "Adapter", "Type", "IPA", "State"};
    for (int column = 0; column < 5; ++column) {
        // The adapter's name takes what the others leave.
        if (column != 1) {
            EXPECT_EQ(list->columnWidth(column), widths[column]) << column;
        }
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(headings[column]));
    }
    // Every column, State last, is in view; nothing scrolls sideways.
    EXPECT_GT(list->columnWidth(1), 0);
    // Left edge plus width is the right edge of the last column; it has to fit because the scroll
    // bar is switched off and could not bring it into view.
    EXPECT_LE(list->columnViewportPosition(4) + list->columnWidth(4), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    struct Row {
        const char* adapter;
        const char* type;
        const char* ipa;
        const char* state;
    };
    const Row rows[] = {
        {"Wireless adapter with a name longer th", "WiFi", "10.0.0.7", "OFF"},  // 40 characters, then trimmed
        {"Réseau", "Ethernet", "192.168.1.20", "ON"},
        {"t", "Tunnel", "", "ON"},
        {"f", "Firewire", "", "ON"},
        {"w", "Unknow", "", "ON"},
    };
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(d->CellText(r, 0), QString());
        EXPECT_EQ(d->CellText(r, 1), QString::fromUtf8(rows[r].adapter));
        EXPECT_EQ(d->CellText(r, 2), QString::fromUtf8(rows[r].type));
        EXPECT_EQ(d->CellText(r, 3), QString::fromUtf8(rows[r].ipa));
        EXPECT_EQ(d->CellText(r, 4), QString::fromUtf8(rows[r].state));
    }
    EXPECT_EQ(adapters.size(), 5u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SetupOscTest, TheProposedAdapterIsSelected) {
    // The two records differ in nothing but their name and the DHCP flag, so the flag must be what
    // moves the selection off the first row.
    adapterSource->records = {Adapter("a", IF_TYPE_ETHERNET_CSMACD, true),
                              Adapter("b", IF_TYPE_ETHERNET_CSMACD, true, IP_ADAPTER_DHCP_ENABLED)};
    auto d = Open();
    EXPECT_EQ(d->adapterList()->SelectedRow(), 1);
}

TEST_F(SetupOscTest, NoNetworkIsToldAndOkThenFailsAfterStoringTheTable) {
    struct Case {
        const char* what;
        bool enumerates;
        bool neighbours;
        bool empty;
    };
    // Three separate causes with one outcome. In the first and the last a usable adapter is
    // scripted, yet the list must stay empty.
    const Case cases[] = {
        {"enumeration fails", false, true, false},
        {"no adapter", true, true, true},
        {"neighbour table unreadable", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // The previous case stored kPortA; without the reset this OK would find the table
        // unchanged and portTableChanged would be 0.
        SetShowHeaderDefaults(theShowHeader);
        adapterSource->enumerateSucceeds = c.enumerates;
        adapterSource->neighbourTableReadable = c.neighbours;
        adapterSource->records = c.empty ? std::vector<NetworkAdapterRecord>{} : std::vector{LoopbackStage()};
        auto d = Open();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Pas de réseau ou\nRéseau indétectable."));
        EXPECT_EQ(messages[0].type, MB_ICONERROR);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->adapterList()->RowCount(), 0);

        // A valid port, so that OK passes its checks and gets as far as storing before the missing
        // network stops it.
        PortEdit(d.get(), 0)->setText(QString::number(kPortA));
        QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, QStringLiteral("\nErreur Réseau."));
        EXPECT_EQ(messages[1].type, MB_ICONERROR);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(theShowHeader.oscPorts[0], kPortA);
        EXPECT_EQ(d->portTableChanged, 1u);
        EXPECT_FALSE(osc.HasSocket());
    }
}

TEST_F(SetupOscTest, PortControlsShowTheHeadersTable) {
    theShowHeader.oscPorts[0] = 8000;
    theShowHeader.oscPorts[1] = 9000;
    theShowHeader.oscPortFlags[1] = OSC_PORT_LOCALHOST;
    // Six bytes: five characters and the terminating zero, which marks the end of the name within
    // its field.
    std::memcpy(theShowHeader.oscPortNames[2], "Vid\xE9o", 6);
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Setup OSC"));
    const char* texts[] = {"8000", "9000", "0", "0", "0", "0", "0", "0"};
    for (int k = 0; k < kOscPortCount; ++k) {
        EXPECT_EQ(PortEdit(d.get(), k)->text(), QString::fromUtf8(texts[k])) << k;
        EXPECT_EQ(LocHost(d.get(), k)->isChecked(), k == 1) << k;
        EXPECT_EQ(LocHost(d.get(), k)->text(), QStringLiteral("LocHost"));
        // The on face is told apart at a glance (tests/ui: toggle buttons).
        EXPECT_NE(qobject_cast<ToggleButton*>(LocHost(d.get(), k)), nullptr);
    }
    EXPECT_EQ(d->findChild<QLabel*>("1092")->text(), QStringLiteral("Port 1"));
    // Label 1094 is 1092 + 2, the entry named above; label 1092 belongs to entry 0, which has no
    // name set here and shows its number counted from one.
    EXPECT_EQ(d->findChild<QLabel*>("1094")->text(), QStringLiteral("Vidéo"));
    // Names come from show files: never taken as markup.
    EXPECT_EQ(d->findChild<QLabel*>("1094")->textFormat(), Qt::PlainText);
    EXPECT_EQ(d->portTableChanged, 0u);
}

TEST_F(SetupOscTest, PortTogglesTurnAndGiveTheFocusBackToTheList) {
    auto d = Open();
    // Both finders are static members with the same signature, so they decay to one function
    // pointer type and can share the loop.
    for (auto toggle : {&LocHost, &Osc10}) {
        QPushButton* box = toggle(d.get(), 3);
        // Moves the focus off the list first; otherwise the check below would pass even if the
        // click did nothing about the focus.
        PortEdit(d.get(), 0)->setFocus();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        EXPECT_EQ(d->focusWidget(), d->adapterList());
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(box->isChecked());
    }
    // Nothing is stored before OK.
    EXPECT_EQ(theShowHeader.oscPortFlags[3], OSC_PORT_BROADCAST);
    EXPECT_EQ(ReservedOf(theShowHeader), Reserved{});
}

TEST_F(SetupOscTest, Osc10TogglesSitUnderLocHostAndAreMadeAlike) {
    auto d = Open();
    for (int k = 0; k < kOscPortCount; ++k) {
        SCOPED_TRACE(k);
        QPushButton* locHost = LocHost(d.get(), k);
        QPushButton* osc10 = Osc10(d.get(), k);
        ASSERT_NE(osc10, nullptr);
        EXPECT_EQ(osc10->text(), QStringLiteral("OSC 1.0"));
        EXPECT_EQ(osc10->size(), locHost->size());
        EXPECT_EQ(osc10->x(), locHost->x());
        EXPECT_GT(osc10->y(), locHost->geometry().bottom());
        EXPECT_TRUE(osc10->isCheckable());
        // In a QDialog, an autoDefault button that has the focus takes the Return key, so a
        // difference here would change which button Return presses.
        EXPECT_EQ(osc10->autoDefault(), locHost->autoDefault());
        EXPECT_EQ(osc10->isDefault(), locHost->isDefault());
        EXPECT_EQ(osc10->palette(), locHost->palette());
        EXPECT_EQ(osc10->font(), locHost->font());
    }
    // The remote port and OK share the row under them.
    EXPECT_GT(RemotePort(d.get())->y(), Osc10(d.get(), 0)->geometry().bottom());
    EXPECT_EQ(Ok(d.get())->y(), RemotePort(d.get())->y());
}

TEST_F(SetupOscTest, ExtensionControlsShowTheBlock) {
    struct Case {
        const char* what;
        Reserved reserved;
        std::uint8_t down;  // bit k: OSC 1.0 of entry k is down
        const char* remote;
        bool enabled;
    };
    const Case cases[] = {
        {"no block", Reserved{}, 0, "0", true},
        {"a block", Block(0x81, 0x01, 8400), 0x81, "8400", true},
        {"a port without the remote bit is off", Block(0x02, 0x00, 8400), 0x02, "0", true},
        {"the remote bit without a port is off", Block(0x00, 0x01, 0), 0, "0", true},
        {"bytes of another program", Foreign(), 0, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetReserved(c.reserved);
        auto d = Open();
        for (int k = 0; k < kOscPortCount; ++k) {
            // Bit k belongs to entry k: 0x81 has bits 0 and 7 set, so the first and the last
            // toggle are down.
            EXPECT_EQ(Osc10(d.get(), k)->isChecked(), ((c.down >> k) & 1) != 0) << k;
            EXPECT_EQ(Osc10(d.get(), k)->isEnabled(), c.enabled) << k;
            EXPECT_EQ(Osc10(d.get(), k)->toolTip(),
                      c.enabled ? QString() : QString::fromUtf8(kForeignExtensionsTip));
            // LocHost lives in the header's own oscPortFlags, not in the extension block, so
            // foreign bytes must not lock it.
            EXPECT_TRUE(LocHost(d.get(), k)->isEnabled());
        }
        // The port is shown only if the remote bit and a port other than zero are both present;
        // either one alone reads as off.
        EXPECT_EQ(RemotePort(d.get())->text(), QString::fromUtf8(c.remote));
        EXPECT_EQ(RemotePort(d.get())->isEnabled(), c.enabled);
        EXPECT_EQ(RemotePort(d.get())->toolTip(), c.enabled ? QStringLiteral("0: remote control off")
                                                            : QString::fromUtf8(kForeignExtensionsTip));
    }
}

TEST_F(SetupOscTest, OkStoresTheExtensionBlock) {
    struct Case {
        const char* what;
        Reserved before;
        std::vector<int> clicks;  // OSC 1.0 toggles clicked
        const char* remote;       // the remote port's text, or null to leave it
        Reserved after;
        // Expected portTableChanged: the counter covers the extension block as well as the port
        // table, and one OK adds at most one however many bytes differ.
        std::uint32_t changed;
    };
    // Clicking toggles 0 and 7 flips bits 0x01 and 0x80, so 0 becomes 0x81 and 0x81 returns to 0.
    // Switching the remote port off clears flag bit 0x01 only: 0x81 becomes 0x80. Cases that end
    // with the remote port on really open 8400 on the loopback address, so that port has to be
    // free too.
    const Case cases[] = {
        {"nothing switched on leaves zero bytes as they are", Reserved{}, {}, nullptr, Reserved{}, 0},
        {"the first switch writes the tag",
         Reserved{},
         {0, 7},
         nullptr,
         {'K', 'V', 'X', '1', 0x81, 0, 0, 0},
         1},
        {"a remote port sets the bit and the port",
         Reserved{},
         {},
         "8400",
         {'K', 'V', 'X', '1', 0, 0x01, 0xD0, 0x20},
         1},
        {"switched off again, the tag stays; other flag bits and the rest are kept",
         Block(0x81, 0x81, 8400),
         {0, 7},
         "0",
         Block(0, 0x80, 0),
         1},
        {"an unchanged block is not a change",
         Block(0x04, 0x01, 8400),
         {},
         nullptr,
         Block(0x04, 0x01, 8400),
         0},
        {"off by a missing bit, confirmed off, clears the port",
         Block(0, 0, 8400),
         {},
         nullptr,
         Block(0, 0, 0),
         1},
        {"bytes of another program are never written", Foreign(), {2}, nullptr, Foreign(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        SetShowHeaderDefaults(theShowHeader);
        SetReserved(c.before);
        auto d = Open();
        // In the foreign case the toggle is disabled, so the click has no effect and OK still
        // succeeds.
        for (int k : c.clicks) QTest::mouseClick(Osc10(d.get(), k), Qt::LeftButton);
        // Null and "0" are different cases: null confirms whatever the dialog showed, "0" is typed
        // by the test.
        if (c.remote != nullptr) RemotePort(d.get())->setText(QString::fromUtf8(c.remote));
        QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(ReservedOf(theShowHeader), c.after);
        EXPECT_EQ(d->portTableChanged, c.changed);
    }
}

TEST_F(SetupOscTest, OkOpensTheRemotePortAfterTheOscSocketsAndClosesItBeforeThem) {
    const RemoteControl& remote = outputs.remote();
    auto withRemote = [&] { return Open(); };
    auto d = withRemote();
    RemotePort(d.get())->setText(QString::number(kPortD));
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_TRUE(remote.IsOpen());
    // The adapter and the local host are both 127.0.0.1 here: one socket.
    EXPECT_EQ(test::LocalAddressOf(remote.socketOf(0)), "127.0.0.1");
    EXPECT_EQ(test::LocalPortOf(remote.socketOf(0)), kPortD);
    EXPECT_EQ(remote.socketOf(1), -1);

    // The old remote port becomes a broadcast send port, bound on the same address:
    // that works because the remote port was closed before the sockets were opened.
    d = withRemote();
    // Entries are broadcast by default, so this one is bound on the adapter's address, the very
    // address and port the remote control held until now.
    PortEdit(d.get(), 0)->setText(QString::number(kPortD));
    RemotePort(d.get())->setText(QStringLiteral("0"));
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(remote.IsOpen());
    EXPECT_EQ(test::LocalPortOf(osc.socketOf(0)), kPortD);

    // A remote port that another program holds: the network error, and everything closed.
    test::UdpReceiver holder("127.0.0.1", kPortE);
    ASSERT_TRUE(holder.ok());
    d = withRemote();
    RemotePort(d.get())->setText(QString::number(kPortE));
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    // No clear() is needed before this: the two successful rounds above left the list empty.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("\nErreur Réseau."));
    EXPECT_EQ(messages[0].type, MB_ICONERROR);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(remote.IsOpen());
    // Entry 0 still has kPortD from the round before, so an OSC socket had a port to open on. None
    // may be left once the remote port has failed.
    EXPECT_FALSE(osc.HasSocket());
    // As with the port table, what OK stored before the network steps stays stored.
    EXPECT_TRUE(RemoteControlOn(theShowHeader));
    EXPECT_EQ(ReadShowExtensions(theShowHeader).remotePort, kPortE);
    EXPECT_EQ(d->portTableChanged, 1u);
}

TEST_F(SetupOscTest, OkStoresTheTableAndOpensTheSockets) {
    auto d = Open();
    PortEdit(d.get(), 0)->setText(QString::number(kPortA));
    PortEdit(d.get(), 1)->setText(QString::number(kPortB));
    QTest::mouseClick(LocHost(d.get(), 1), Qt::LeftButton);
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->portTableChanged, 1u);
    for (int k = 0; k < kOscPortCount; ++k) {
        // Entries not typed into must stay at zero and broadcast, which shows that OK writes each
        // control to its own entry.
        EXPECT_EQ(theShowHeader.oscPorts[k], k == 0 ? kPortA : k == 1 ? kPortB : 0u) << k;
        EXPECT_EQ(theShowHeader.oscPortFlags[k], k == 1 ? OSC_PORT_LOCALHOST : OSC_PORT_BROADCAST) << k;
    }
    EXPECT_GE(osc.socketOf(0), 0);
    EXPECT_GE(osc.socketOf(1), 0);
    // A port of zero means not in use, so no socket is opened; a negative number stands for none.
    for (int k = 2; k < kOscPortCount; ++k) EXPECT_LT(osc.socketOf(k), 0) << k;
    EXPECT_EQ(osc.adapterAddress(), "127.0.0.1");
    // The mask keeps the first 8 bits and leaves 24 host bits, all set to one in the broadcast
    // address: hence the three 255s.
    EXPECT_EQ(osc.broadcastAddress(), "127.255.255.255");

    // Confirming again without changes reopens the sockets but changes nothing.
    auto again = Open();
    // Return pressed in the adapter list must act like a click on OK, so this round covers the
    // keyboard path as well.
    QTest::keyClick(again->adapterList(), Qt::Key_Return);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(again->portTableChanged, 0u);
    EXPECT_GE(osc.socketOf(0), 0);
    EXPECT_GE(osc.socketOf(1), 0);
}

// The eight ports, then the remote port; an OSC 1.0 toggle turned meanwhile is not
// stored either.
TEST_F(SetupOscTest, PortChecksStopAtTheFirstFaultAndStoreNothing) {
    struct Case {
        const char* what;
        // Pairs of entry index, counted from zero, and the text typed there; entries left out keep
        // the zero of the default header.
        std::vector<std::pair<int, const char*>> edits;
        const char* text;
        // Zero is remote control off, so cases about the port table can leave this out and never
        // trip the remote check.
        const char* remote = "0";
    };
    // The two kinds of edit are read differently. A port table text counts up to its first
    // non-digit and the message quotes the number, so "99999x" gives 99999 and a value beyond 32
    // bits stops at 2147483647. The remote port must be a number as a whole and is quoted as
    // typed, without outer blanks: "12ab" and " 84 00" are both refused. "Port 4" is entry 3
    // counted from one.
    const Case cases[] = {
        {"reserved port", {{3, "80"}}, "Osc Port Error\nport ( 80 ) reserved"},
        {"above the range", {{0, "65535"}}, "Osc Port Error\nport values 0 -> 65534 ( 65535 )"},
        {"negative", {{7, "-1"}}, "Osc Port Error\nport values 0 -> 65534 ( -1 )"},
        {"first fault only", {{2, "22"}, {5, "70000"}}, "Osc Port Error\nport ( 22 ) reserved"},
        {"range before reserved in a later entry",
         {{1, "99999x"}, {4, "443"}},
         "Osc Port Error\nport values 0 -> 65534 ( 99999 )"},
        {"beyond 32 bits", {{0, "99999999999"}}, "Osc Port Error\nport values 0 -> 65534 ( 2147483647 )"},
        {"remote port above the range",
         {},
         "Osc Port Error\nremote port values 0 -> 65534 ( 65535 )",
         "65535"},
        {"negative remote port", {}, "Osc Port Error\nremote port values 0 -> 65534 ( -5 )", "-5"},
        {"reserved remote port", {}, "Osc Port Error\nremote port ( 80 ) reserved", "80"},
        {"letters in the remote port", {}, "Osc Port Error\nremote port values 0 -> 65534 ( abc )", "abc"},
        {"empty remote port", {}, "Osc Port Error\nremote port values 0 -> 65534 (  )", ""},
        {"a number followed by letters",
         {},
         "Osc Port Error\nremote port values 0 -> 65534 ( 12ab )",
         "12ab"},
        {"remote port beyond 32 bits",
         {},
         "Osc Port Error\nremote port values 0 -> 65534 ( 4294967296 )",
         "4294967296"},
        {"blanks inside the remote port",
         {},
         "Osc Port Error\nremote port values 0 -> 65534 ( 84 00 )",
         " 84 00"},
        {"the remote port is a send port",
         {{3, "47811"}},
         "Osc Port Error\nremote port ( 47811 ) used by Port 4",
         "47811"},
        {"the port table before the remote port",
         {{2, "22"}},
         "Osc Port Error\nport ( 22 ) reserved",
         "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        SetShowHeaderDefaults(theShowHeader);
        // Taken after the reset and before the dialog opens, so the comparison below covers the
        // whole header, extension bytes included.
        const ShowHeader before = theShowHeader;
        auto d = Open();
        for (const auto& [entry, text] : c.edits) PortEdit(d.get(), entry)->setText(QString::fromUtf8(text));
        // Turns an extension toggle as well, so that a block stored ahead of the port checks would
        // show up as a difference in the header.
        QTest::mouseClick(Osc10(d.get(), 1), Qt::LeftButton);
        RemotePort(d.get())->setText(QString::fromUtf8(c.remote));
        QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages[0].type, MB_ICONERROR);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(std::memcmp(&before, &theShowHeader, sizeof before), 0);
        EXPECT_EQ(d->portTableChanged, 0u);
        // The faulty text has to stay in its edit, so the operator can correct it rather than type
        // everything again.
        for (const auto& [entry, text] : c.edits)
            EXPECT_EQ(PortEdit(d.get(), entry)->text(), QString::fromUtf8(text));
        EXPECT_EQ(RemotePort(d.get())->text(), QString::fromUtf8(c.remote));
    }
}

TEST_F(SetupOscTest, EditTextsReadAsNumbersFromTheirStart) {
    // A stored port other than zero, so that reading "abc" as zero is a visible change and not
    // just the default left alone.
    theShowHeader.oscPorts[0] = 7000;
    auto d = Open();
    PortEdit(d.get(), 0)->setText(QStringLiteral("abc"));        // letters only: not in use
    PortEdit(d.get(), 1)->setText(QStringLiteral(" 47813xyz"));  // the number at its start
    // A leading sign is accepted as part of the number; the result is zero, the same as not in
    // use.
    PortEdit(d.get(), 2)->setText(QStringLiteral("+0"));
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(theShowHeader.oscPorts[0], 0u);
    EXPECT_EQ(theShowHeader.oscPorts[1], 47813u);
    EXPECT_EQ(theShowHeader.oscPorts[2], 0u);
    EXPECT_EQ(d->portTableChanged, 1u);
}

TEST_F(SetupOscTest, NetworkFailuresKeepTheStoredTableAndTheDialog) {
    struct Case {
        const char* what;
        NetworkAdapterRecord adapter;
        bool select;
    };
    // The second address comes from a block reserved for documentation, which no interface should
    // carry, so binding to it fails.
    const Case cases[] = {
        {"no adapter selected", LoopbackStage(), false},
        {"the adapter's address cannot be bound",
         Adapter("x", IF_TYPE_ETHERNET_CSMACD, true, 0, "192.0.2.77", "255.255.255.0"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        SetShowHeaderDefaults(theShowHeader);
        adapterSource->records = {c.adapter};
        auto d = Open();
        // Opening the dialog selects an adapter by itself, so the selection has to be taken away
        // afterwards to get this case.
        if (!c.select) d->adapterList()->ClearSelection();
        PortEdit(d.get(), 0)->setText(QString::number(kPortA));
        PortEdit(d.get(), 1)->setText(QString::number(kPortB));
        // A local host entry does not depend on the adapter's address, so it might open where
        // entry 0 cannot. HasSocket() being false below therefore means that OK leaves either the
        // whole set open or nothing.
        QTest::mouseClick(LocHost(d.get(), 1), Qt::LeftButton);
        QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("\nErreur Réseau."));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(theShowHeader.oscPorts[0], kPortA);
        EXPECT_EQ(theShowHeader.oscPortFlags[1], OSC_PORT_LOCALHOST);
        EXPECT_FALSE(osc.HasSocket());
    }
}

TEST_F(SetupOscTest, ChangesKeepCountingWhenAFailedOkIsFollowedByAnotherOk) {
    adapterSource->records = {Adapter("x", IF_TYPE_ETHERNET_CSMACD, true, 0, "192.0.2.77", "255.255.255.0"),
                              LoopbackStage()};
    auto d = Open();
    // Selects the unusable adapter explicitly, so the test does not rest on which of the two the
    // dialog proposes.
    d->adapterList()->SelectRow(0);
    PortEdit(d.get(), 0)->setText(QString::number(kPortC));
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    // The operator picks an adapter that works; the table stored by the first OK is
    // still a change of this dialog.
    d->adapterList()->SelectRow(1);
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The second OK finds the header already equal to the edits and adds nothing. The 1 comes from
    // the first OK, so a failed attempt must not reset the counter, and a repeated one must not
    // raise it to 2.
    EXPECT_EQ(d->portTableChanged, 1u);
}

TEST_F(SetupOscTest, RenamedPortStaysWhenTheDialogIsCancelled) {
    auto d = Open();
    // 1095 is 1092 + 3, the label of entry 3.
    auto* label = d->findChild<QLabel*>("1095");
    // Must be set up before the click: the click opens a modal dialog and does not return until
    // that dialog is closed, so the answer has to be waiting already.
    WhenModal<COscPortNameDialog>([](COscPortNameDialog* n) {
        auto* edit = n->findChild<QLineEdit*>("1100");
        edit->setText(QStringLiteral("Console"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(label->text(), QStringLiteral("Console"));
    QTest::keyClick(d->adapterList(), Qt::Key_Escape);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
    // The name goes straight into the header when the small dialog is confirmed, so cancelling the
    // outer one does not take it back.
    EXPECT_EQ(FieldText(theShowHeader.oscPortNames[3]), "Console");
    // Exactly one call, with true: the rename marks the show as modified, and Escape neither
    // repeats nor withdraws that.
    EXPECT_EQ(main.calls, std::vector<bool>{true});
    // Names are not part of what this counter tracks; only OK storing ports, flags or the
    // extension block raises it.
    EXPECT_EQ(d->portTableChanged, 0u);
}

TEST_F(SetupOscTest, TheGuardAndTheShowFlagsAreCheckedAndStoredWithTheAdapter) {
    auto guard = [](QWidget* d) { return d->findChild<QLineEdit*>(QString::number(kGoGuardEditId)); };
    auto toggle = [](QWidget* d, int id) { return d->findChild<QPushButton*>(QString::number(id)); };
    // Out of range: refused with everything as typed, nothing stored.
    for (const char* text : {"5001", "-1"}) {
        SCOPED_TRACE(text);
        messages.clear();
        auto d = Open();
        guard(d.get())->setText(QString::fromUtf8(text));
        QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("GO Guard Error\nvalues 0 -> 5000 ( %1 )").arg(QString::fromUtf8(text)));
        EXPECT_TRUE(d->isVisible());
        // Still empty, not merely unchanged in value: a refused OK must not even write the tag.
        // This is also why the loop needs no header reset.
        EXPECT_EQ(ReadExtensionBlockState(theShowHeader), ExtensionBlockState::Empty);
    }

    messages.clear();
    auto d = Open();
    EXPECT_EQ(guard(d.get())->text(), QStringLiteral("0"));
    guard(d.get())->setText(QStringLiteral("5000"));
    QTest::mouseClick(toggle(d.get(), kReopenToggleId), Qt::LeftButton);
    QTest::mouseClick(toggle(d.get(), kAutoCueStopsToggleId), Qt::LeftButton);
    QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(d->portTableChanged, 1u);
    const ShowExtensions e = ReadShowExtensions(theShowHeader);
    EXPECT_EQ(e.goGuard, 5000);
    // Compared as a whole, so the remote bit or any other flag set by mistake would fail here too.
    EXPECT_EQ(e.flags, kExtensionReopenOutputs | kExtensionAutoCueStops);
    // inet_addr gives the address in network byte order, so the stored field has to be in that
    // order as well.
    EXPECT_EQ(e.adapterAddress, ::inet_addr("127.0.0.1"));

    // Shown again as stored; a foreign header shows them disabled.
    auto again = Open();
    EXPECT_EQ(guard(again.get())->text(), QStringLiteral("5000"));
    EXPECT_TRUE(toggle(again.get(), kReopenToggleId)->isChecked());
    EXPECT_TRUE(toggle(again.get(), kAutoCueStopsToggleId)->isChecked());
    // Replaces the block just stored. The dialog opened before keeps its state; only the one
    // opened next reads these bytes.
    SetReserved(Foreign());
    auto foreign = Open();
    EXPECT_FALSE(guard(foreign.get())->isEnabled());
    EXPECT_FALSE(toggle(foreign.get(), kReopenToggleId)->isEnabled());
    EXPECT_FALSE(toggle(foreign.get(), kAutoCueStopsToggleId)->isEnabled());
}

}  // namespace
}  // namespace kalvero
