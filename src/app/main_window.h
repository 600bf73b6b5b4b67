// The program's main window (template 102): the cue list, the status pictures, the
// show, setup and cue buttons, GO and AutoCue. Every command ends with the focus on
// the cue list.
#pragma once

#include <QPixmap>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "output/activity_indicator.h"
#include "output/auto_cue.h"
#include "output/live_outputs.h"
#include "show/show_data.h"
#include "show/show_file_identity.h"
#include "ui/dialog.h"
#include "ui/main_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kalvero {

class CXReportList;
class CueListModel;
struct FileDialogSettings;
struct RecoveryCopy;

// Run by DoModal, which ends with OnDestroy.
class CKalveroDlg : public CDialog, public MainDialogLink {
    Q_OBJECT
public:
    // Positions in the picture array, in the order the pictures are loaded.
    enum Picture {
        PictureMidiOff = 0,  // 154
        PictureMidiReady,    // 155
        PictureMidiFlash,    // 156
        PictureOscOff,       // 175
        PictureOscReady,     // 176
        PictureOscFlash,     // 177
        PictureAutoIdle,     // 157
        PictureAutoWait,     // 158
        PictureSaved,        // 159
        PictureModified,     // 160
        PictureCount
    };
    static constexpr std::array<int, PictureCount> kPictureIds = {154, 155, 156, 175, 176,
                                                                  177, 157, 158, 159, 160};

    // outputs: what the window fires on and its setups open; the process's own unless a
    // test hands it another.
    explicit CKalveroDlg(QWidget* parent = nullptr, LiveOutputs& outputs = TheLiveOutputs());
    ~CKalveroDlg() override;

    // Closes the outputs, stops the indicators and deletes the pictures. Runs once.
    void OnDestroy() override;

    // MainDialogLink
    void SetModified(bool modified) override;
    QWidget* window() override { return this; }

    // Builds the list's rows from the cue table and selects the first row.
    void FillCueList();
    // Updates the "Name" and "A" texts of one row from the cue table.
    void UpdateCueRow(int row);

    CXReportList* cueList() const { return list_; }
    CueListModel* cueListModel() const { return model_; }
    bool autoCue() const { return autoCue_; }
    // The picture loaded for a position of the picture array (null before loading).
    const QPixmap& picture(Picture which) const { return bitmaps_[which]; }
    // True once the close sequence has ended the window.
    bool hasEnded() const { return ended_; }
    // The remote control port, opened by the OSC setup's OK when the show has it on.
    const RemoteControl& remoteControl() const { return outputs_.remote(); }
    LiveOutputs& outputs() { return outputs_; }
    const ActivityIndicator& oscIndicator() const { return oscIndicator_; }
    const ActivityIndicator& midiIndicator() const { return midiIndicator_; }

    // Opens the show file at path as Open Show does once a file is chosen: the show is
    // replaced only when the whole file has been read and checked; else "File I/O Error".
    // A show that reopens its outputs opens the devices it remembers.
    void OpenShow(const std::string& path);

    // The session ends (SIGTERM, SIGINT or SIGHUP): every chain ends, a modified show is
    // copied to the recovery folder (never over the show), every dialog above the window
    // closes unanswered, the outputs close as at the window's own end, and the window
    // ends without a question.
    void EndSession();
    // True once EndSession has ended the window.
    bool sessionEnded() const { return sessionEnded_; }
    // At start without a show: offers the most recent recovery copy, in one question.
    void OfferRecoveredShow();
    // Writes the recovery copy of the modified show now; the recovery timer calls it at
    // most kRecoveryDelayMs after an edit.
    void CopyModifiedShow();
    static constexpr int kRecoveryDelayMs = 30000;
    // Runs while a recovery copy is due (null before the first edit).
    const QTimer* recoveryTimer() const { return recoveryTimer_; }

    // GOs that the show's double-GO protection refused since the window was made.
    std::uint64_t guardedGoCount() const { return guardedGos_; }
    // The GO button's text while it shows a refused GO.
    static const QString kGuardedGoText;

public slots:
    void OnNewShow();
    void OnOpenShow();
    void OnSaveShow();
    void OnNewCue();
    void OnEditCue();
    void OnDeleteCue();
    void OnGo();
    void OnSetupMidi();
    void OnSetupOsc();
    void OnAutoCue();
    // Ends every waiting AutoCue chain at once: nothing more fires, the selection stays.
    void OnStop();
    // Enter does nothing.
    void OnOK() override;
    // Escape and the close box: the close sequence.
    void OnCancel() override;

protected:
    // Starts the indicators, loads the pictures and sets up the list. On failure the
    // close sequence runs and "System Error" is shown; answers false then.
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window is never left minimised: a window manager that minimises it anyway
    // (it asks for no minimise box) gets it back at once.
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void InitFailed();
    void FocusList();
    bool ShowOpenOrComplain();
    // Asks whether to save a modified show: Yes saves it, No goes on without saving.
    // False when the command must stop and the show stay as it is: the save failed,
    // or the question was closed (Escape, the close box) without an answer.
    bool OfferToSave();
    // Asks for the file of a show that is to replace the open one (and whether to
    // save the open one first), in a dialog that starts in the open show's folder;
    // false when the operator gave up.
    bool ChooseReplacementShow(FileDialogSettings settings, std::string& path);
    // Makes the show just put into theCueTable and theShowHeader the open one: ends
    // running chains, sets the show state and the title, refills the list.
    void AdoptLoadedShow(const std::string& path);
    void SetTitleFromShowName();
    void SetPicture(QLabel* control, Picture which, bool repaintNow);
    // The OSC picture: ready while the OSC output has an open socket, off otherwise.
    void ShowOscState(bool repaintNow);
    // How the AutoCue chain selects rows, shows its wait picture and fires cues.
    AutoCueChain::Callbacks ChainCallbacks();
    // A command of the remote control port, carried out as the window's own controls
    // would at this moment; false when it does not apply (no show, no such cue).
    bool OnRemoteCommand(const RemoteCommand& command);
    // A command of the MIDI input, carried out as the remote control port's same
    // command (GO, GO with a cue) or as /kalvero/stop; flashes the MIDI indicator.
    bool OnMidiInCommand(const MidiInCommand& command);
    // What a remote or MIDI command does, with the indicator that shows it arrived.
    bool CarryOutCommand(const RemoteCommand& command, ActivityIndicator& indicator);
    // Double-GO protection: true when a GO now comes too soon after the last GO that
    // fired; the refusal is then counted and shown on the GO button.
    bool RefuseGuardedGo();
    // Opens the outputs a show that reopens them remembers, as confirming both setups
    // would; what cannot be found or opened is named in one message.
    void ReopenOutputs();
    // Tells the feedback port which cue is selected now, when that changed.
    void SendSelection();
    // Starts the recovery timer for a modified show, stops it for a saved one.
    void KeepRecoveryCopy(bool modified);
    // Remembers what the show's file holds now, for the next save to compare.
    void RememberShowFile();
    // Asks where to save the show under another name; false when the operator gave up.
    bool ChooseSaveAsPath(std::string& path);
    // Rejects every modal dialog and closes every pop-up above the window.
    void CloseDialogsAbove();
    // Asks whether to take the recovery copy of the show in place of what was read
    // (Yes: the copy's cues and header, the show modified; No: the copy is removed).
    void OfferRecoveryCopy(const RecoveryCopy& copy);
    // The window's end, once nothing more is to be asked: no chain fires any more and
    // the modal run ends (OnDestroy then closes the outputs).
    void EndWindow();

    CXReportList* list_ = nullptr;
    CueListModel* model_ = nullptr;
    QLabel* midiIndicatorControl_ = nullptr;      // 1014
    QLabel* oscIndicatorControl_ = nullptr;       // 1076
    QLabel* modifiedIndicatorControl_ = nullptr;  // 1016
    QLabel* autoIndicatorControl_ = nullptr;      // 1015
    QCheckBox* autoCueBox_ = nullptr;             // 1018
    QPushButton* goButton_ = nullptr;             // 1006
    QTimer* guardFlash_ = nullptr;

    std::array<QPixmap, PictureCount> bitmaps_;
    bool autoCue_ = true;
    ActivityIndicator midiIndicator_;
    ActivityIndicator oscIndicator_;
    bool ended_ = false;
    // When the last GO that fired started; none before the first.
    std::chrono::steady_clock::time_point lastGo_{};
    bool anyGo_ = false;
    // A chain's wait has ended; the feedback port hears of it once the next cue has
    // left, or at once when no cue follows.
    bool waitEndPending_ = false;
    // The selection the feedback port was last told of: row and cue number.
    int sentRow_ = -2;
    std::uint32_t sentNumber_ = 0;
    std::uint64_t guardedGos_ = 0;
    bool destroyed_ = false;
    LiveOutputs& outputs_;
    // True from a press of the Space bar until its release (or until the window is no
    // longer active), and when the window becomes active with the bar still held:
    // presses in between are not GO.
    bool spaceDown_ = false;
    // GO's AutoCue chain; while it waits, the Space bar is not turned into GO.
    AutoCueChain chain_{theCueTable, ChainCallbacks()};

    // What the show's file held when it was last opened or saved here.
    ShowFileIdentity showFile_;
    QTimer* recoveryTimer_ = nullptr;
    bool sessionEnded_ = false;
};

}  // namespace kalvero
