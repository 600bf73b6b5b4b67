// The MIDI setup: choosing the output device (opened on OK), naming the sixteen MIDI
// channels of the show (stored the moment a name is confirmed), and MIDI in: the input
// device, the GO trigger (learned from the device or typed) and MIDI Show Control
// (stored and opened on OK).
#pragma once

#include <array>

#include "show/show_extensions.h"
#include "show/show_records.h"
#include "ui/clickable_label.h"
#include "ui/dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kalvero {

class LiveOutputs;

inline constexpr char kSelectMidiPortText[] = "Select Midi Out Port :";
inline constexpr char kPleaseWaitText[] = "Please wait ...";
inline constexpr char kSelectMidiInPortText[] = "Select Midi In Port :";
inline constexpr char kLearnText[] = "Learn";
inline constexpr char kLearningText[] = "Learning ...";
inline constexpr char kMidiInErrorText[] = "Midi Error ( input )";

// Controls of the MIDI in side.
inline constexpr int kMidiInListId = 1140;
inline constexpr int kMidiGoKindId = 1141;
inline constexpr int kMidiGoChannelId = 1142;
inline constexpr int kMidiGoNumberId = 1143;
inline constexpr int kMidiLearnId = 1144;
inline constexpr int kMidiShowControlId = 1145;
inline constexpr int kMscDeviceId = 1146;

// Dialog template 133, "Setup Midi", run by DoModal: IDOK once the chosen device
// is open.
class CSetupMidiDialog : public CDialog {
    Q_OBJECT
public:
    CSetupMidiDialog(QWidget* parent, LiveOutputs& outputs, ShowHeader& header);
    // On the process-wide outputs and show header.
    explicit CSetupMidiDialog(QWidget* parent);
    ~CSetupMidiDialog() override;

    QListWidget* deviceList() const { return list_; }
    QListWidget* inputList() const { return inList_; }

    // Set by an OK that changed the show's header (the remembered device, the reopen
    // flag).
    bool headerChanged = false;

signals:
    // The device list has been filled (the end of OnFillDevices).
    void devicesFilled();
    // Learn took a message and shows it as the trigger.
    void triggerLearned();

public slots:
    // The fill that initialisation queues once the dialog has appeared: "Please
    // wait ...", half a second with the window alive, then the device list.
    void OnFillDevices();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnChannelLabel(int channel);
    void OnLearn();
    void StopLearning();
    void ShowTrigger(int kind, int channel, int number);
    // The controls that only mean something for the chosen kind and MSC state.
    void EnableInputControls();
    // The input's part of the extension block as the controls set it; an error text
    // when a number is out of range or no input is chosen for MIDI in.
    QString ReadInput(ShowExtensions& extensions) const;

    LiveOutputs& outputs_;
    ShowHeader& header_;
    QLabel* portLabel_;
    QListWidget* list_;
    std::array<ClickableLabel*, kChannelCount> channelLabels_{};
    QListWidget* inList_;
    QComboBox* kindBox_;
    QComboBox* channelBox_;
    QLineEdit* numberEdit_;
    QPushButton* learnButton_;
    QPushButton* mscBox_;
    QLineEdit* mscDeviceEdit_;
    // The input side is shown but cannot be changed: the reserved bytes belong to
    // something else.
    bool foreign_ = false;
    bool learning_ = false;
    QPushButton* reopenBox_;
    QPushButton* ok_;
};

}  // namespace kalvero
