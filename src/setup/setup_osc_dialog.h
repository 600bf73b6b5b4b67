// The OSC setup: choosing the network adapter and editing the show's table of eight
// OSC ports, stored in the header and opened as sockets on OK.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

#include "show/show_records.h"
#include "ui/clickable_label.h"
#include "ui/dialog.h"

class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace kalvero {

class CXReportList;
class OscOutput;

inline constexpr char kNoNetworkText[] = "Pas de réseau ou\nRéseau indétectable.";

// The 135 port numbers that OK refuses (well-known services).
bool IsReservedOscPort(std::int32_t port);

// A port edit's text as a signed decimal number: blanks, a sign and digits at its
// start; 0 when it does not begin with a number; the rest is ignored. Numbers beyond
// 32 bits read as the nearest 32-bit value.
std::int32_t ReadPortNumber(const QString& text);

// The error text for a port, or an empty text when the port may be stored.
QString CheckOscPort(std::int32_t port);

// Dialog template 169, "Setup OSC", run by DoModal: IDOK once the port table is
// stored and its sockets are open.
class CSetupOSCDialog : public CDialog {
    Q_OBJECT
public:
    CSetupOSCDialog(QWidget* parent, OscOutput& osc, ShowHeader& header);
    // On the process-wide OSC output and show header.
    explicit CSetupOSCDialog(QWidget* parent);

    // Set by OK when the ports or flags it stored differed from the header's; 0 after
    // initialisation, and never cleared again while the dialog runs.
    std::uint32_t portTableChanged = 0;

    CXReportList* adapterList() const { return list_; }
    // The text in column of row of the adapter list.
    QString CellText(int row, int column) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillAdapterList();
    void OnPortLabel(int entry);

    OscOutput& osc_;
    ShowHeader& header_;
    CXReportList* list_;
    QStandardItemModel* model_;
    std::array<ClickableLabel*, kOscPortCount> portLabels_{};
    std::array<QLineEdit*, kOscPortCount> portEdits_{};
    std::array<QPushButton*, kOscPortCount> locHostBoxes_{};
    QPushButton* ok_;
};

}  // namespace kalvero
