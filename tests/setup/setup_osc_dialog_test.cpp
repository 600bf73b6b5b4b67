#include "setup/setup_osc_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "output/osc_output.h"
#include "scripted_adapter_source.h"
#include "setup/network_adapters.h"
#include "setup/osc_port_name_dialog.h"
#include "setup_test_support.h"
#include "show/text_codec.h"
#include "ui/report_list.h"
#include "ui/toggle_button.h"

namespace kalvero {
namespace {

using test::WhenModal;

NetworkAdapterRecord Adapter(const char* name, std::uint32_t type, bool up, std::uint32_t flags = 0,
                             const char* address = "", const char* mask = "") {
    return {name, name, type, flags, up ? IF_OPER_STATUS_UP : IF_OPER_STATUS_DOWN, address, mask};
}

// The loopback network stands in for a stage network: its address can be bound.
NetworkAdapterRecord LoopbackStage() {
    return Adapter("stage", IF_TYPE_ETHERNET_CSMACD, true, 0, "127.0.0.1", "255.0.0.0");
}

// Ports that nothing else on a test machine is expected to hold; each test that binds
// one has its own, since the tests may run side by side.
constexpr std::uint32_t kPortA = 47811;
constexpr std::uint32_t kPortB = 47812;
constexpr std::uint32_t kPortC = 47814;

class SetupOscTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        auto source = std::make_unique<ScriptedAdapterSource>();
        adapterSource = source.get();
        adapterSource->records = {LoopbackStage()};
        SetNetworkAdapterSource(std::move(source));
    }
    void TearDown() override {
        osc.CloseAllForced();
        SetNetworkAdapterSource(nullptr);
        SetupFixture::TearDown();
    }

    std::unique_ptr<CSetupOSCDialog> Open() {
        auto dialog = std::make_unique<CSetupOSCDialog>(nullptr, osc, theShowHeader);
        dialog->show();
        return dialog;
    }
    static QLineEdit* PortEdit(QWidget* d, int k) {
        return d->findChild<QLineEdit*>(QString::number(1073 + k));
    }
    static QPushButton* LocHost(QWidget* d, int k) {
        return d->findChild<QPushButton*>(QString::number(1084 + k));
    }
    static QPushButton* Ok(QWidget* d) { return d->findChild<QPushButton*>("1"); }

    ScriptedAdapterSource* adapterSource = nullptr;
    OscOutput osc{theShowHeader};
};

TEST_F(SetupOscTest, AdapterListShowsFiveColumnsOfTheRecords) {
    NetworkAdapterRecord longName = Adapter("", IF_TYPE_IEEE80211, false);
    longName.friendlyName = "  Wireless adapter with a name longer than forty characters";
    longName.ipv4Address = "10.0.0.7";
    NetworkAdapterRecord accented =
        Adapter("x", IF_TYPE_ETHERNET_CSMACD, true, 0, "192.168.1.20", "255.255.255.0");
    accented.friendlyName = "R\xE9seau ";
    adapterSource->records = {longName, accented, Adapter("t", IF_TYPE_TUNNEL, true),
                              Adapter("f", IF_TYPE_IEEE1394, true), Adapter("w", 53, true)};
    auto d = Open();
    CXReportList* list = d->adapterList();
    EXPECT_EQ(list, d->findChild<CXReportList*>("1072"));
    ASSERT_EQ(list->RowCount(), 5);
    ASSERT_EQ(list->model()->columnCount(), 5);
    const int widths[] = {4, 384, 88, 144, 56};
    const char* headings[] = {"", "Adapter", "Type", "IPA", "State"};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list->columnWidth(column), widths[column]) << column;
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(headings[column]));
    }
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
    const Case cases[] = {
        {"enumeration fails", false, true, false},
        {"no adapter", true, true, true},
        {"neighbour table unreadable", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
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
    EXPECT_EQ(d->findChild<QLabel*>("1094")->text(), QStringLiteral("Vidéo"));
    // Names come from show files: never taken as markup.
    EXPECT_EQ(d->findChild<QLabel*>("1094")->textFormat(), Qt::PlainText);
    EXPECT_EQ(d->portTableChanged, 0u);
}

TEST_F(SetupOscTest, LocHostBoxTogglesAndGivesTheFocusBackToTheList) {
    auto d = Open();
    PortEdit(d.get(), 0)->setFocus();
    QTest::mouseClick(LocHost(d.get(), 3), Qt::LeftButton);
    EXPECT_TRUE(LocHost(d.get(), 3)->isChecked());
    EXPECT_EQ(d->focusWidget(), d->adapterList());
    QTest::mouseClick(LocHost(d.get(), 3), Qt::LeftButton);
    EXPECT_FALSE(LocHost(d.get(), 3)->isChecked());
    EXPECT_EQ(theShowHeader.oscPortFlags[3], OSC_PORT_BROADCAST);  // nothing is stored before OK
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
        EXPECT_EQ(theShowHeader.oscPorts[k], k == 0 ? kPortA : k == 1 ? kPortB : 0u) << k;
        EXPECT_EQ(theShowHeader.oscPortFlags[k], k == 1 ? OSC_PORT_LOCALHOST : OSC_PORT_BROADCAST) << k;
    }
    EXPECT_GE(osc.socketOf(0), 0);
    EXPECT_GE(osc.socketOf(1), 0);
    for (int k = 2; k < kOscPortCount; ++k) EXPECT_LT(osc.socketOf(k), 0) << k;
    EXPECT_EQ(osc.adapterAddress(), "127.0.0.1");
    EXPECT_EQ(osc.broadcastAddress(), "127.255.255.255");

    // Confirming again without changes reopens the sockets but changes nothing.
    auto again = Open();
    QTest::keyClick(again->adapterList(), Qt::Key_Return);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(again->portTableChanged, 0u);
    EXPECT_GE(osc.socketOf(0), 0);
    EXPECT_GE(osc.socketOf(1), 0);
}

TEST_F(SetupOscTest, PortChecksStopAtTheFirstFaultAndStoreNothing) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> edits;
        const char* text;
    };
    const Case cases[] = {
        {"reserved port", {{3, "80"}}, "Osc Port Error\nport ( 80 ) reserved"},
        {"above the range", {{0, "65535"}}, "Osc Port Error\nport values 0 -> 65534 ( 65535 )"},
        {"negative", {{7, "-1"}}, "Osc Port Error\nport values 0 -> 65534 ( -1 )"},
        {"first fault only", {{2, "22"}, {5, "70000"}}, "Osc Port Error\nport ( 22 ) reserved"},
        {"range before reserved in a later entry",
         {{1, "99999x"}, {4, "443"}},
         "Osc Port Error\nport values 0 -> 65534 ( 99999 )"},
        {"beyond 32 bits", {{0, "99999999999"}}, "Osc Port Error\nport values 0 -> 65534 ( 2147483647 )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        SetShowHeaderDefaults(theShowHeader);
        const ShowHeader before = theShowHeader;
        auto d = Open();
        for (const auto& [entry, text] : c.edits) PortEdit(d.get(), entry)->setText(QString::fromUtf8(text));
        QTest::mouseClick(Ok(d.get()), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages[0].type, MB_ICONERROR);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(std::memcmp(&before, &theShowHeader, sizeof before), 0);
        EXPECT_EQ(d->portTableChanged, 0u);
        EXPECT_EQ(PortEdit(d.get(), c.edits[0].first)->text(), QString::fromUtf8(c.edits[0].second));
    }
}

TEST_F(SetupOscTest, EditTextsReadAsNumbersFromTheirStart) {
    theShowHeader.oscPorts[0] = 7000;
    auto d = Open();
    PortEdit(d.get(), 0)->setText(QStringLiteral("abc"));        // letters only: not in use
    PortEdit(d.get(), 1)->setText(QStringLiteral(" 47813xyz"));  // the number at its start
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
        if (!c.select) d->adapterList()->ClearSelection();
        PortEdit(d.get(), 0)->setText(QString::number(kPortA));
        PortEdit(d.get(), 1)->setText(QString::number(kPortB));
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
    EXPECT_EQ(d->portTableChanged, 1u);
}

TEST_F(SetupOscTest, RenamedPortStaysWhenTheDialogIsCancelled) {
    auto d = Open();
    auto* label = d->findChild<QLabel*>("1095");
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
    EXPECT_EQ(FieldText(theShowHeader.oscPortNames[3]), "Console");
    EXPECT_EQ(main.calls, std::vector<bool>{true});
    EXPECT_EQ(d->portTableChanged, 0u);
}

}  // namespace
}  // namespace kalvero
