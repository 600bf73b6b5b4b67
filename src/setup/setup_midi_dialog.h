// The MIDI setup: choosing the output device (opened on OK) and naming the sixteen
// MIDI channels of the show (stored the moment a name is confirmed).
#pragma once

#include <array>

#include "show/show_records.h"
#include "ui/clickable_label.h"
#include "ui/dialog.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kalvero {

class LiveOutputs;

inline constexpr char kSelectMidiPortText[] = "Select Midi Out Port :";
inline constexpr char kPleaseWaitText[] = "Please wait ...";

// Dialog template 133, "Setup Midi", run by DoModal: IDOK once the chosen device
// is open.
class CSetupMidiDialog : public CDialog {
    Q_OBJECT
public:
    CSetupMidiDialog(QWidget* parent, LiveOutputs& outputs, ShowHeader& header);
    // On the process-wide outputs and show header.
    explicit CSetupMidiDialog(QWidget* parent);

    QListWidget* deviceList() const { return list_; }

    // Set by an OK that changed the show's header (the remembered device, the reopen
    // flag).
    bool headerChanged = false;

signals:
    // The device list has been filled (the end of OnFillDevices).
    void devicesFilled();

public slots:
    // The fill that initialisation queues once the dialog has appeared: "Please
    // wait ...", half a second with the window alive, then the device list.
    void OnFillDevices();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnChannelLabel(int channel);

    LiveOutputs& outputs_;
    ShowHeader& header_;
    QLabel* portLabel_;
    QListWidget* list_;
    std::array<ClickableLabel*, kChannelCount> channelLabels_{};
    QPushButton* reopenBox_;
    QPushButton* ok_;
};

}  // namespace kalvero
