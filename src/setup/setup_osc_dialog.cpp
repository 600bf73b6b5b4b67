/*
 * Builds and runs the OSC setup dialog, and supplies the parsing and checking functions that its
 * fields go through. Initialisation copies the show header into the controls and fills the adapter
 * list. OK reads every field back, refuses the first bad one with a message, and only then stores
 * the ports, flags and extension fields under the show lock and opens the network for the selected
 * adapter. Rows of the adapter list and entries of the adapter vector share one index, which is
 * how OK gets from the selection to an address. The extension fields stay untouched while the
 * header's reserved bytes belong to something else.
 */
#include "setup/setup_osc_dialog.h"

#include <arpa/inet.h>
#include <mutex>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "output/live_outputs.h"
#include "setup/network_adapters.h"
#include "setup/osc_port_name_dialog.h"
#include "show/show_data.h"
#include "show/show_extensions.h"
#include "show/text_codec.h"
#include "ui/color_scheme.h"
#include "ui/message_box.h"
#include "ui/report_list.h"
#include "ui/toggle_button.h"

namespace kalvero {

namespace {

// Port 0 is not in the table, so it passes the reserved check. The array size has to match the
// number of entries: a larger size would fill the rest with zeros and make 0 a reserved port.
constexpr std::array<std::int32_t, 135> kReservedPorts = {
    1,    5,    7,    9,     11,    13,    17,    18,    19,    20,    21,    22,    23,    25,    37,
    39,   42,   43,   49,    50,    53,    67,    68,    69,    70,    71,    79,    80,    81,    82,
    88,   101,  102,  105,   107,   109,   110,   111,   115,   117,   119,   123,   137,   138,   139,
    143,  161,  162,  177,   179,   194,   199,   201,   209,   210,   213,   220,   369,   370,   389,
    427,  443,  444,  445,   464,   500,   512,   513,   514,   515,   517,   518,   520,   521,   525,
    530,  531,  532,  533,   540,   543,   544,   546,   547,   548,   554,   556,   563,   587,   631,
    636,  674,  694,  749,   750,   873,   992,   993,   995,   1080,  1433,  1434,  1494,  1512,  1524,
    1701, 1719, 1720, 1812,  1813,  1985,  2008,  2010,  2049,  2102,  2103,  2104,  2401,  2809,  3306,
    4321, 5999, 6000, 11371, 13720, 13721, 13724, 13782, 13783, 22273, 23399, 25565, 26000, 27017, 33434,
};

// Unsigned because the checks cast the signed port before comparing: a negative number turns into
// a very large one, so a single comparison refuses both ends of the range. For example, -1 becomes
// 4294967295, which is above 65534.
constexpr std::uint32_t kMaxOscPort = 65534;
constexpr char kRemotePortTip[] = "0: remote control off";
constexpr char kFeedbackPortTip[] = "State messages go to this port (0: off)";
constexpr char kGoGuardTip[] = "A GO this soon after the last one is ignored (0: off)";
constexpr char kReopenTip[] = "Opening this show opens the chosen adapter and MIDI device again";
constexpr char kAutoCueStopsTip[] = "Clearing AutoCue while a chain waits stops the chain";
constexpr std::size_t kAdapterColumnChars = 40;

// The order is shared by the header labels and the width table and by the cells that
// FillAdapterList puts in each row; a new column has to be added in all of them.
enum Column { kBlankColumn = 0, kAdapterColumn, kTypeColumn, kIpaColumn, kStateColumn, kColumnCount };

}  // namespace

bool IsReservedOscPort(std::int32_t port) {
    return std::find(kReservedPorts.begin(), kReservedPorts.end(), port) != kReservedPorts.end();
}

// Lenient by design of its loops: it stops at the first character that doesn't fit, and the
// terminating zero of the byte array ends every scan. "80a" reads as 80 and "abc" as 0, so only
// the range and reserved checks of CheckOscPort can refuse a send port.
std::int32_t ReadPortNumber(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    // Steps past one sign only. After "+-5" the next character is no digit, so the result is 0.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    std::int64_t value = 0;
    // One more than the largest 32-bit value, so that the magnitude of the smallest negative
    // number still fits. Holding the value here keeps a long run of digits from overflowing:
    // "99999999999" stops at 2147483648, and the clamp at the end makes it 2147483647.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (*p >= '0' && *p <= '9') {
        value = std::min(value * 10 + (*p++ - '0'), kLimit);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The strict counterpart of ReadPortNumber, for the fields where a typing error must be reported
// rather than read as a number. "12a" fails at the letter, while " +12 " gives 12.
bool ReadWholeNumber(const QString& text, std::int32_t min, std::int32_t max, std::int32_t* value) {
    const QString number = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < number.size() && (number[i] == u'+' || number[i] == u'-')) negative = (number[i++] == u'-');
    // Catches an empty field as well as a sign with nothing behind it, which the digit loop would
    // otherwise accept as 0.
    if (i == number.size()) return false;
    // Past the range's bounds the exact value no longer matters, only that it is out.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    std::int64_t magnitude = 0;
    for (; i < number.size(); ++i) {
        const char16_t c = number[i].unicode();
        // Compares with the ASCII digits only, so digits of other scripts, inner blanks and
        // decimal points all fail.
        if (c < u'0' || c > u'9') return false;
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - u'0'), kCap);
    }
    const std::int64_t read = negative ? -magnitude : magnitude;
    if (read < min || read > max) return false;
    *value = static_cast<std::int32_t>(read);
    return true;
}

QString CheckOscPort(std::int32_t port) {
    // The cast sends negative ports into this branch too, while the message still prints the
    // signed value: -5 is shown as -5.
    if (static_cast<std::uint32_t>(port) > kMaxOscPort) {
        return QString::asprintf("Osc Port Error\nport values 0 -> 65534 ( %d )", port);
    }
    if (IsReservedOscPort(port)) return QString::asprintf("Osc Port Error\nport ( %d ) reserved", port);
    return {};
}

namespace {

// The checks of a port beside the port table (0: off), named in the error texts.
QString CheckExtraPort(const char* name, std::int32_t port,
                       const std::array<std::int32_t, kOscPortCount>& sendPorts) {
    // ReadRemotePort and ReadFeedbackPort have already limited the range when they get here; the
    // test serves callers that pass a number directly to CheckRemotePort or CheckFeedbackPort.
    if (static_cast<std::uint32_t>(port) > kMaxOscPort) {
        return QString::asprintf("Osc Port Error\n%s values 0 -> 65534 ( %d )", name, port);
    }
    // Must come before the comparison with the send ports. Those may be 0 themselves, and
    // switching this port off would then be reported as a clash.
    if (port == 0) return {};
    if (IsReservedOscPort(port)) return QString::asprintf("Osc Port Error\n%s ( %d ) reserved", name, port);
    // A broadcast entry binds the same port on the adapter's address, and a local host
    // entry would send the show's own commands into it.
    for (int k = 0; k < kOscPortCount; ++k) {
        if (sendPorts[k] == port) {
            return QString::asprintf("Osc Port Error\n%s ( %d ) used by Port %d", name, port, k + 1);
        }
    }
    return {};
}

}  // namespace

// An error about the text quotes what was typed, since there may be no number to print; the later
// errors print the number. The port may already have been written when a check of its value fails,
// so callers should use it only after an empty result.
QString ReadRemotePort(const QString& text, const std::array<std::int32_t, kOscPortCount>& sendPorts,
                       std::int32_t* port) {
    if (!ReadWholeNumber(text, 0, static_cast<std::int32_t>(kMaxOscPort), port)) {
        return QStringLiteral("Osc Port Error\nremote port values 0 -> 65534 ( %1 )").arg(text.trimmed());
    }
    return CheckRemotePort(*port, sendPorts);
}

// Needs the remote port already read and checked, which is why OnOK handles that field first.
QString ReadFeedbackPort(const QString& text, const std::array<std::int32_t, kOscPortCount>& sendPorts,
                         std::int32_t remotePort, std::int32_t* port) {
    if (!ReadWholeNumber(text, 0, static_cast<std::int32_t>(kMaxOscPort), port)) {
        return QStringLiteral("Osc Port Error\nfeedback port values 0 -> 65534 ( %1 )").arg(text.trimmed());
    }
    return CheckFeedbackPort(*port, sendPorts, remotePort);
}

QString ReadGoGuard(const QString& text, std::int32_t* milliseconds) {
    if (!ReadWholeNumber(text, 0, kGoGuardMaxMs, milliseconds)) {
        // The limit is filled in first and the typed text last, so a "%1" or "%2" typed into the
        // field is shown as it is and not taken for a placeholder.
        return QStringLiteral("GO Guard Error\nvalues 0 -> %1 ( %2 )").arg(kGoGuardMaxMs).arg(text.trimmed());
    }
    return {};
}

QString CheckRemotePort(std::int32_t port, const std::array<std::int32_t, kOscPortCount>& sendPorts) {
    return CheckExtraPort("remote port", port, sendPorts);
}

QString CheckFeedbackPort(std::int32_t port, const std::array<std::int32_t, kOscPortCount>& sendPorts,
                          std::int32_t remotePort) {
    QString error = CheckExtraPort("feedback port", port, sendPorts);
    // Kalvero would read its own state messages as remote commands.
    if (error.isEmpty() && port != 0 && port == remotePort) {
        error = QString::asprintf("Osc Port Error\nfeedback port ( %d ) used by the remote port", port);
    }
    return error;
}

CSetupOSCDialog::CSetupOSCDialog(QWidget* parent)
    : CSetupOSCDialog(parent, TheLiveOutputs(), theShowHeader) {}

// Creates and places the controls only; their contents come from the header in OnInitDialog. The
// outputs and the header are kept as references, so both have to outlive the dialog.
CSetupOSCDialog::CSetupOSCDialog(QWidget* parent, LiveOutputs& outputs, ShowHeader& header)
    : CDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      outputs_(outputs),
      header_(header) {
    setWindowTitle(QStringLiteral("Setup OSC"));
    SetTemplateSize(299, 182);

    AddText(-1, QStringLiteral("Select Network :"), Qt::AlignLeft | Qt::AlignVCenter, 8, 8, 70, 8);

    model_ = new QStandardItemModel(0, kColumnCount, this);
    model_->setHorizontalHeaderLabels({QString(), QStringLiteral("Adapter"), QStringLiteral("Type"),
                                       QStringLiteral("IPA"), QStringLiteral("State")});
    for (int column = 0; column < kColumnCount; ++column) {
        model_->setHeaderData(column, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter),
                              Qt::TextAlignmentRole);
    }
    list_ = AddControl<CXReportList>(1072, 8, 18, 284, 48);
    list_->setModel(model_);
    list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    AddText(-1, QStringLiteral("Set/Clear  Send-Out Ports  (8 max) :"), Qt::AlignLeft | Qt::AlignVCenter, 8,
            74, 134, 8);

    // Eight columns, 36 units apart: the first starts at 8 and the last at 260, ending at 292 like
    // the adapter list above. The id ranges are packed just as tightly. The LocHost ids run from
    // 1084 to 1091 and the label ids start at 1092, so a ninth entry would need new ids.
    for (int k = 0; k < kOscPortCount; ++k) {
        auto* label =
            AddControl<ClickableLabel>(1092 + k, 8 + 36 * k, 86, 32, 8, QStringLiteral("Port %1").arg(k + 1));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The entry number is captured by value, so each label keeps its own after the loop has
        // moved on.
        connect(label, &ClickableLabel::clicked, this, [this, k] { OnPortLabel(k); });
        portLabels_[k] = label;
    }
    for (int k = 0; k < kOscPortCount; ++k)
        portEdits_[k] = AddControl<QLineEdit>(1073 + k, 8 + 36 * k, 94, 32, 12);
    for (int k = 0; k < kOscPortCount; ++k)
        locHostBoxes_[k] = AddPortToggle(1084 + k, QStringLiteral("LocHost"), 8 + 36 * k, 108);
    for (int k = 0; k < kOscPortCount; ++k)
        osc10Boxes_[k] = AddPortToggle(kOsc10ToggleId + k, QStringLiteral("OSC 1.0"), 8 + 36 * k, 120);
    remotePortLabel_ =
        AddText(-1, QStringLiteral("Remote port :"), Qt::AlignLeft | Qt::AlignVCenter, 8, 138, 68, 8);
    remotePortEdit_ = AddControl<QLineEdit>(kRemotePortEditId, 80, 136, 32, 12);
    feedbackPortLabel_ =
        AddText(-1, QStringLiteral("Feedback port :"), Qt::AlignLeft | Qt::AlignVCenter, 120, 138, 60, 8);
    feedbackPortEdit_ = AddControl<QLineEdit>(kFeedbackPortEditId, 184, 136, 32, 12);
    goGuardLabel_ =
        AddText(-1, QStringLiteral("GO guard (ms) :"), Qt::AlignLeft | Qt::AlignVCenter, 8, 153, 68, 8);
    goGuardEdit_ = AddControl<QLineEdit>(kGoGuardEditId, 80, 151, 32, 12);
    autoCueStopsBox_ =
        AddPortToggle(kAutoCueStopsToggleId, QStringLiteral("AutoCue off stops"), 120, 152, 96);
    reopenBox_ = AddPortToggle(kReopenToggleId, QStringLiteral("Reopen with the show"), 8, 166, 104);

    // OK sits under the rows of the port table, on the remote port's row.
    ok_ = AddButton(IDOK, QStringLiteral("OK"), 244, 136, 48, 12, ButtonKind::Default);
    connect(ok_, &QPushButton::clicked, this, &CSetupOSCDialog::OnOK);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

QPushButton* CSetupOSCDialog::AddPortToggle(int id, const QString& text, int x, int y, int width) {
    // Only OK is pressed by Enter.
    QPushButton* toggle = AddToggleButton(id, text, x, y, width, 10);
    connect(toggle, &QPushButton::clicked, this, [this] { list_->setFocus(); });
    return toggle;
}

// A row or column outside the list gives an invalid index and so an empty text.
QString CSetupOSCDialog::CellText(int row, int column) const {
    return model_->data(model_->index(row, column)).toString();
}

// Loads everything the dialog shows. The toggles are set with setChecked, which doesn't emit
// clicked, so the focus handler of AddPortToggle stays quiet during the loading.
bool CSetupOSCDialog::OnInitDialog() {
    list_->ApplyLook(0);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows must stay in the order of the adapter vector, because OnOK uses the selected row as an
    // index into it.
    list_->setSortingEnabled(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionsClickable(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setMinimumSectionSize(1);  // the first column is 4 pixels wide
    const int widths[kColumnCount] = {4, 384, 88, 144, 56};
    for (int column = 0; column < kColumnCount; ++column) list_->setColumnWidth(column, widths[column]);
    // The adapter's name takes what the other columns leave, so the State column is
    // always in view and the list never scrolls sideways.
    list_->FitColumnsToWidth(kAdapterColumn);

    FillAdapterList();

    for (int k = 0; k < kOscPortCount; ++k) {
        portLabels_[k]->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(header_.oscPortNames[k]))));
        // The header holds the ports unsigned; shown as signed, a stored 4294967295 appears as -1,
        // which OK then refuses like any typed -1.
        SetEditText(portEdits_[k], QString::number(static_cast<std::int32_t>(header_.oscPorts[k])));
        locHostBoxes_[k]->setChecked((header_.oscPortFlags[k] & OSC_PORT_LOCALHOST) != 0);
    }

    // Reserved bytes that belong to something else are never written: their controls
    // show the extensions off and cannot be changed.
    const bool foreign = ReadExtensionBlockState(header_) == ExtensionBlockState::Foreign;
    // Bit k of the OSC 1.0 mask belongs to entry k: a mask of 5 (binary 101) presses the switches
    // of Port 1 and Port 3. OnOK builds the mask the same way.
    const ShowExtensions extensions = ReadShowExtensions(header_);
    for (int k = 0; k < kOscPortCount; ++k)
        osc10Boxes_[k]->setChecked(((extensions.osc10Ports >> k) & 1u) != 0);
    SetEditText(remotePortEdit_, QString::number(RemoteControlPort(header_)));
    const QString foreignTip = QString::fromUtf8(kForeignExtensionsTip);
    for (QPushButton* box : osc10Boxes_) {
        box->setEnabled(!foreign);
        box->setToolTip(foreign ? foreignTip : QString());
    }
    remotePortLabel_->setEnabled(!foreign);
    remotePortLabel_->setToolTip(foreign ? foreignTip : QString());
    remotePortEdit_->setEnabled(!foreign);
    remotePortEdit_->setToolTip(foreign ? foreignTip : QString::fromUtf8(kRemotePortTip));
    SetEditText(goGuardEdit_, QString::number(GoGuardMs(header_)));
    SetEditText(feedbackPortEdit_, QString::number(FeedbackPort(header_)));
    feedbackPortLabel_->setEnabled(!foreign);
    feedbackPortLabel_->setToolTip(foreign ? foreignTip : QString());
    feedbackPortEdit_->setEnabled(!foreign);
    feedbackPortEdit_->setToolTip(foreign ? foreignTip : QString::fromUtf8(kFeedbackPortTip));
    reopenBox_->setChecked((extensions.flags & kExtensionReopenOutputs) != 0);
    autoCueStopsBox_->setChecked((extensions.flags & kExtensionAutoCueStops) != 0);
    goGuardLabel_->setEnabled(!foreign);
    goGuardEdit_->setEnabled(!foreign);
    goGuardEdit_->setToolTip(foreign ? foreignTip : QString::fromUtf8(kGoGuardTip));
    goGuardLabel_->setToolTip(foreign ? foreignTip : QString());
    reopenBox_->setEnabled(!foreign);
    reopenBox_->setToolTip(foreign ? foreignTip : QString::fromUtf8(kReopenTip));
    autoCueStopsBox_->setEnabled(!foreign);
    autoCueStopsBox_->setToolTip(foreign ? foreignTip : QString::fromUtf8(kAutoCueStopsTip));

    // Cleared last, so the flag reports only what a later OK has stored.
    portTableChanged = 0;
    list_->setFocus();
    return true;
}

// Rebuilds the list and the adapter vector together, one row for each record in the same order.
// Removing the rows instead of clearing the model keeps the column headers.
void CSetupOSCDialog::FillAdapterList() {
    model_->removeRows(0, model_->rowCount());
    adapters.clear();

    NetworkAdapterSource& source = TheNetworkAdapterSource();
    // The neighbour table is probed only when at least one adapter was found. On any of the three
    // failures the vector is emptied again, as Enumerate may have filled it, so OnOK finds no
    // adapter to choose and the list stays empty.
    if (!source.Enumerate(adapters) || adapters.empty() || !source.ProbeNeighbourTable()) {
        adapters.clear();
        PMessageBox(this, QString::fromUtf8(kNoNetworkText), MB_ICONERROR);
        return;
    }

    // The text is cut while it is still Cp1252, where one byte is one character; cutting after the
    // conversion could split a UTF-8 sequence. Only the display is shortened: OnOK takes the
    // address from the record itself.
    auto cell = [](const std::string& cp1252, std::size_t maxChars) {
        auto* item = new QStandardItem(
            QString::fromStdString(Cp1252ToUtf8(std::string_view(cp1252).substr(0, maxChars))).trimmed());
        item->setEditable(false);
        return item;
    };
    auto textCell = [](const QString& text) {
        auto* item = new QStandardItem(text.trimmed());
        item->setEditable(false);
        return item;
    };
    for (const NetworkAdapterRecord& record : adapters) {
        QList<QStandardItem*> row;
        row << textCell(QString()) << cell(record.friendlyName, kAdapterColumnChars)
            << textCell(InterfaceTypeText(record.ifType)) << cell(record.ipv4Address, kIpv4TextChars)
            << textCell(record.operStatus == IF_OPER_STATUS_UP ? QStringLiteral("ON")
                                                               : QStringLiteral("OFF"));
        model_->appendRow(row);
    }
    // A negative result proposes nothing. The list then has no row selected by this function, and
    // an OK without a selection closes the network and reports the network error.
    const int proposed = ProposeAdapter(adapters);
    if (proposed >= 0) list_->SelectRow(proposed);
}

// Names go their own way through RenameLabel: OnOK neither reads nor stores them, and they don't
// count towards portTableChanged. The title counts from 1, the entry from 0.
void CSetupOSCDialog::OnPortLabel(int entry) {
    RenameLabel(this, portLabels_[entry], header_, header_.oscPortNames[entry],
                QStringLiteral("Name OSC Port %1").arg(entry + 1));
}

// The numbers must have passed their checks, since they are narrowed to 16 bits here. The two
// flags are taken straight from their toggles. An address of 0 means no usable adapter, and the
// address remembered earlier then stays, as it does when the show is not set to reopen its
// outputs.
bool CSetupOSCDialog::StoreExtensions(std::uint8_t osc10Ports, std::int32_t remotePort,
                                      std::int32_t feedbackPort, std::int32_t goGuard,
                                      std::uint32_t adapterAddress) {
    if (ReadExtensionBlockState(header_) == ExtensionBlockState::Foreign) return false;
    // The cue engine reads the header while it fires.
    std::lock_guard<PiMutex> lock(theShowLock);
    // A copy of the whole reserved area, compared at the end. An OK that alters nothing therefore
    // reports no change, although the block has been written again.
    unsigned char before[sizeof header_.reserved];
    std::memcpy(before, header_.reserved, sizeof before);
    SetOsc10Ports(header_, osc10Ports);
    SetRemoteControl(header_, static_cast<std::uint16_t>(remotePort));
    // Read after the two setters above, so that the write below carries the new switches and
    // remote port; a copy taken before them would bring the old values back.
    ShowExtensions extensions = ReadShowExtensions(header_);
    extensions.goGuard = static_cast<std::uint16_t>(goGuard);
    extensions.feedbackPort = static_cast<std::uint16_t>(feedbackPort);
    // Changes one bit and leaves the others of the flag byte alone: clearing binary 0010 in 0110
    // gives 0100.
    const auto setFlag = [&extensions](std::uint8_t flag, bool on) {
        extensions.flags = on ? extensions.flags | flag : extensions.flags & static_cast<std::uint8_t>(~flag);
    };
    setFlag(kExtensionReopenOutputs, reopenBox_->isChecked());
    setFlag(kExtensionAutoCueStops, autoCueStopsBox_->isChecked());
    // The adapter is remembered only for a show that reopens its outputs.
    if (reopenBox_->isChecked() && adapterAddress != 0) extensions.adapterAddress = adapterAddress;
    WriteShowExtensions(header_, extensions);
    return std::memcmp(before, header_.reserved, sizeof before) != 0;
}

// All fields are read and checked before the first write to the header, so a refused value leaves
// the header as it was and the dialog open.
void CSetupOSCDialog::OnOK() {
    std::array<std::int32_t, kOscPortCount> ports{};
    std::array<std::uint32_t, kOscPortCount> flags{};
    std::uint8_t osc10Ports = 0;
    // The whole table is read before any check, because the remote and feedback ports are compared
    // with all the send ports.
    for (int k = 0; k < kOscPortCount; ++k) {
        ports[k] = ReadPortNumber(portEdits_[k]->text());
        flags[k] = locHostBoxes_[k]->isChecked() ? OSC_PORT_LOCALHOST : OSC_PORT_BROADCAST;
        if (osc10Boxes_[k]->isChecked()) osc10Ports |= static_cast<std::uint8_t>(1u << k);
    }
    for (int k = 0; k < kOscPortCount; ++k) {
        const QString error = CheckOscPort(ports[k]);
        if (!error.isEmpty()) {
            PMessageBox(this, error, MB_ICONERROR);
            return;
        }
    }
    std::int32_t remotePort = 0;
    const QString remoteError = ReadRemotePort(remotePortEdit_->text(), ports, &remotePort);
    if (!remoteError.isEmpty()) {
        PMessageBox(this, remoteError, MB_ICONERROR);
        return;
    }
    std::int32_t feedbackPort = 0;
    const QString feedbackError =
        ReadFeedbackPort(feedbackPortEdit_->text(), ports, remotePort, &feedbackPort);
    if (!feedbackError.isEmpty()) {
        PMessageBox(this, feedbackError, MB_ICONERROR);
        return;
    }
    std::int32_t goGuard = 0;
    const QString guardError = ReadGoGuard(goGuardEdit_->text(), &goGuard);
    if (!guardError.isEmpty()) {
        PMessageBox(this, guardError, MB_ICONERROR);
        return;
    }
    const int row = list_->SelectedRow();
    // Guards every later use of the row as an index. No selection, or a list emptied by a failed
    // search, counts as no adapter.
    const bool adapterChosen = row >= 0 && row < static_cast<int>(adapters.size());

    // Once a change has been stored, the dialog has changed the table, even if this
    // OK follows one that failed on the network after storing it.
    bool portsDiffer = false;
    // Compared as whole words: a stored flag word with any bit beyond the one chosen here counts
    // as different and is replaced.
    bool flagsDiffer = false;
    for (int k = 0; k < kOscPortCount; ++k) {
        portsDiffer = portsDiffer || static_cast<std::uint32_t>(ports[k]) != header_.oscPorts[k];
        flagsDiffer = flagsDiffer || flags[k] != header_.oscPortFlags[k];
    }
    // The cue engine reads the port table while it fires.
    std::unique_lock<PiMutex> lock(theShowLock);
    // The changed flag is only ever raised here, never reset, so a second OK with the same values
    // keeps the result of the first.
    if (portsDiffer) {
        for (int k = 0; k < kOscPortCount; ++k) header_.oscPorts[k] = static_cast<std::uint32_t>(ports[k]);
        portTableChanged = 1;
    }
    if (flagsDiffer) {
        for (int k = 0; k < kOscPortCount; ++k) header_.oscPortFlags[k] = flags[k];
        portTableChanged = 1;
    }
    // Released before StoreExtensions, which takes the same lock itself, and before the network is
    // opened or a message waits for the user, so the cue engine isn't held up meanwhile.
    lock.unlock();
    // inet_addr returns the address in network byte order, or INADDR_NONE for a text it can't
    // read. That value is passed on as 0, so it is never remembered as an adapter. Testing
    // adapterChosen first keeps a row of -1 from being used as an index.
    const std::uint32_t adapterAddress = adapterChosen && !adapters[row].ipv4Address.empty()
                                             ? ::inet_addr(adapters[row].ipv4Address.c_str())
                                             : 0;
    if (StoreExtensions(osc10Ports, remotePort, feedbackPort, goGuard,
                        adapterAddress == INADDR_NONE ? 0 : adapterAddress)) {
        portTableChanged = 1;
    }

    // The table stays in the header even when the network fails to open; the outputs
    // are then closed. Without an adapter there is nothing to open them for.
    bool opened = false;
    // Runs on each OK that gets this far, even with an unchanged table, because a different
    // adapter alone is reason enough to open the sockets again.
    if (adapterChosen) {
        opened = outputs_.OpenNetwork(adapters[row].ipv4Address, adapters[row].ipv4Mask);
    } else {
        outputs_.CloseNetwork();
    }
    // The dialog stays open after the message, so another adapter can be tried; the next OK
    // compares with the values already stored.
    if (!opened) {
        PMessageBox(this, QString::fromUtf8(kOscNetworkErrorText), MB_ICONERROR);
        return;
    }
    CDialog::OnOK();
}

}  // namespace kalvero
