// The OSC setup: choosing the network adapter and editing the show's table of eight
// OSC ports with their OSC 1.0 switches and the remote control port, stored in the
// header and opened as sockets on OK.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

#include "show/show_records.h"
#include "ui/clickable_label.h"
#include "ui/dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace kalvero {

class CXReportList;
class LiveOutputs;

inline constexpr char kNoNetworkText[] = "Pas de réseau ou\nRéseau indétectable.";

// The tooltip of the extension controls when the header's reserved bytes belong to
// something else, which they are shown disabled for.
inline constexpr char kForeignExtensionsTip[] =
    "Not available: this show's reserved header bytes hold\n"
    "data of another program, which Kalvero keeps as it is.";

// Control ids beyond the port table's: the OSC 1.0 switch of entry k is
// kOsc10ToggleId + k, the remote port edit kRemotePortEditId.
inline constexpr int kOsc10ToggleId = 1120;
inline constexpr int kRemotePortEditId = 1128;
inline constexpr int kGoGuardEditId = 1129;
// "Reopen with the show", in both setups: one flag of the show.
inline constexpr int kReopenToggleId = 1130;
inline constexpr int kAutoCueStopsToggleId = 1131;
inline constexpr int kFeedbackPortEditId = 1132;

// The 135 port numbers that OK refuses (well-known services).
bool IsReservedOscPort(std::int32_t port);

// A port edit's text as a signed decimal number: blanks, a sign and digits at its
// start; 0 when it does not begin with a number; the rest is ignored. Numbers beyond
// 32 bits read as the nearest 32-bit value.
std::int32_t ReadPortNumber(const QString& text);

// A field's text as a whole number from min to max: blanks around it, an optional sign
// and decimal digits, nothing else. False, with value untouched, for an empty text,
// any other character or a number out of the range.
bool ReadWholeNumber(const QString& text, std::int32_t min, std::int32_t max, std::int32_t* value);

// The error text for a port, or an empty text when the port may be stored.
QString CheckOscPort(std::int32_t port);

// The error text for the feedback port (0: off): the remote port's checks, and not the
// remote port itself.
QString CheckFeedbackPort(std::int32_t port, const std::array<std::int32_t, kOscPortCount>& sendPorts,
                          std::int32_t remotePort);

// The double-GO protection field's text read as a whole number of milliseconds, 0 to
// 5000: the error text naming what was typed, or an empty text with the value set.
QString ReadGoGuard(const QString& text, std::int32_t* milliseconds);

// The error text for the remote control port (0: off), or an empty text when it may be
// stored: the ports' range and reserved ports, and none of the eight send ports.
QString CheckRemotePort(std::int32_t port, const std::array<std::int32_t, kOscPortCount>& sendPorts);

// The remote port field's text read as a whole number, then checked as above: the error
// text (naming what was typed when it is no whole number in the range), or an empty text
// with the port in port.
QString ReadRemotePort(const QString& text, const std::array<std::int32_t, kOscPortCount>& sendPorts,
                       std::int32_t* port);
// The same for the feedback port field, checked by CheckFeedbackPort.
QString ReadFeedbackPort(const QString& text, const std::array<std::int32_t, kOscPortCount>& sendPorts,
                         std::int32_t remotePort, std::int32_t* port);

// Dialog template 169, "Setup OSC", run by DoModal: IDOK once the port table is
// stored and the outputs have opened the network side (the OSC sockets and the remote
// port) for the chosen adapter.
class CSetupOSCDialog : public CDialog {
    Q_OBJECT
public:
    CSetupOSCDialog(QWidget* parent, LiveOutputs& outputs, ShowHeader& header);
    // On the process-wide outputs and show header.
    explicit CSetupOSCDialog(QWidget* parent);

    // Set by OK when the ports, flags or extension fields it stored differed from the
    // header's; 0 after initialisation, and never cleared again while the dialog runs.
    std::uint32_t portTableChanged = 0;

    CXReportList* adapterList() const { return list_; }
    // The text in column of row of the adapter list.
    QString CellText(int row, int column) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // A push button that stays down when clicked (LocHost, OSC 1.0); a click gives the
    // focus back to the adapter list.
    QPushButton* AddPortToggle(int id, const QString& text, int x, int y, int width = 32);
    void FillAdapterList();
    void OnPortLabel(int entry);
    // Stores the OSC 1.0 switches and the remote port in the header's extension block,
    // unless its reserved bytes belong to something else; true when the bytes changed.
    bool StoreExtensions(std::uint8_t osc10Ports, std::int32_t remotePort, std::int32_t feedbackPort,
                         std::int32_t goGuard, std::uint32_t adapterAddress);

    LiveOutputs& outputs_;
    ShowHeader& header_;
    CXReportList* list_;
    QStandardItemModel* model_;
    std::array<ClickableLabel*, kOscPortCount> portLabels_{};
    std::array<QLineEdit*, kOscPortCount> portEdits_{};
    std::array<QPushButton*, kOscPortCount> locHostBoxes_{};
    std::array<QPushButton*, kOscPortCount> osc10Boxes_{};
    QLabel* remotePortLabel_;
    QLineEdit* remotePortEdit_;
    QLabel* feedbackPortLabel_;
    QLineEdit* feedbackPortEdit_;
    QLabel* goGuardLabel_;
    QLineEdit* goGuardEdit_;
    QPushButton* reopenBox_;
    QPushButton* autoCueStopsBox_;
    QPushButton* ok_;
};

}  // namespace kalvero
