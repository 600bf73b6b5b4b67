// The program's main window (template 102): the cue list, the status pictures, the
// show, setup and cue buttons, GO and AutoCue. Every command ends with the focus on
// the cue list.
#pragma once

#include <QPixmap>
#include <QString>
#include <QUndoStack>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/held_keys.h"
#include "app/show_history.h"
#include "output/activity_indicator.h"
#include "output/cue_engine.h"
#include "output/live_outputs.h"
#include "show/show_data.h"
#include "show/show_file_identity.h"
#include "ui/dialog.h"
#include "ui/main_dialog.h"

class QAction;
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

    // Ends the cue engine, closes the outputs, stops the indicators and deletes the
    // pictures. Runs once.
    void OnDestroy() override;

    // MainDialogLink
    void SetModified(bool modified) override;
    // A name entry's change becomes a step of the history (after what the open setup
    // stored before it, as a step of its own).
    void HeaderEdited(const ShowHeader& before, const QString& what) override;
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
    // The show's time: the selection GO fires, the AutoCue chain, the GO guard.
    CueEngine& engine() { return engine_; }
    // The edits of the open show since it was opened, created or recovered.
    const QUndoStack& history() const { return history_; }
    // What Ctrl+Z would do ("Ctrl+Z: undo Delete Cue 40"), else what Ctrl+Y would do;
    // empty when neither would do anything. The title shows it after the show's name.
    QString UndoHint() const;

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
    // How often the window looks whether a MIDI device went away or came back.
    static constexpr int kMidiWatchInterval = 200;
    // Runs while a recovery copy is due (null before the first edit).
    const QTimer* recoveryTimer() const { return recoveryTimer_; }

    // Before the window runs: the run is a tracking backup, which follows the primary on
    // the show network, fires nothing and says so, until the operator's takeover (GO
    // twice within 2 s, or the Take over button) or, when the show says, by itself.
    void RunAsBackup();
    // The line that says which role the run has now ("" for a primary that always was).
    QString RoleText() const;
    // The Take over button's text.
    static const QString kTakeOverText;

    // GOs that the show's double-GO protection refused since the window was made.
    std::uint64_t guardedGoCount() const { return engine_.guardRefusals(); }
    // The GO button's text while it shows a refused GO.
    static const QString kGuardedGoText;

public slots:
    void OnNewShow();
    void OnOpenShow();
    void OnSaveShow();
    void OnNewCue();
    void OnEditCue();
    void OnDeleteCue();
    // Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y. They change the show as the step's command did or
    // undid it, and fire nothing.
    void OnUndo();
    void OnRedo();
    void OnGo();
    void OnSetupMidi();
    void OnSetupOsc();
    void OnAutoCue();
    // Ends the waiting AutoCue chain at once: nothing more fires, the selection stays.
    void OnStop();
    // The Take over button: a backup that hears no primary becomes the primary.
    void OnTakeOver();
    // Shows what the cue engine has changed: the selection, the wait picture, a GO the
    // guard refused. Runs as a queued call whenever the engine says so.
    void ShowEngineState();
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
    // Makes a show the open one: commit puts it into theCueTable and theShowHeader
    // under the show lock, where the chain also ends; then the show state, the title and
    // the list follow.
    void AdoptShow(const std::string& path, const std::function<void()>& commit);
    // Reads the show file at path into the spare table and header (a copy of the open
    // show's, so that what the file lacks stays); false, with the spare table given
    // back, when it cannot be read. The open show is untouched either way.
    bool ReadIntoSpare(const std::string& path, ShowHeader& header);
    // Puts what ReadIntoSpare read in place of the open show and gives the spare table
    // back; the caller holds the show lock.
    static void TakeSpare(const ShowHeader& header);
    // Rebuilds the list's rows from the cue table, keeping the engine's selection.
    void RefillList();
    // Puts the engine's selection into the list without telling the engine back.
    void MirrorSelection(int row);
    void SetTitleFromShowName();
    // Runs the editor on row; on OK the cue's change becomes a step of the history
    // unless asStep is false (New Cue makes its own step).
    void EditCueAt(int row, bool asStep);
    // A right click on row: the editor on that cue; the next cue stays as it was.
    void OnRowRightClicked(int row);
    // Puts a step whose change is made on the history.
    void PushStep(ShowStep* step);
    // A step of what a setup stored in the header, when it changed anything.
    void PushHeaderStep(const ShowHeader& before, const ShowHeader& after, const QString& text);
    // Shows what an undo or redo step changed.
    void ShowStepDone(bool rowsMoved, int row);
    // The history moved (a step, an undo, a redo): the modified flag follows its clean
    // state, and the title says what an undo would do.
    void OnHistoryMoved();
    // An empty history for a show just opened, created (modified false) or recovered
    // (modified true: no undo leads back to the file).
    void StartHistory(bool modified);
    // The show is saved: its state is the history's clean one.
    void MarkSaved();
    void SetPicture(QLabel* control, Picture which, bool repaintNow);
    // The OSC picture: ready while the OSC output has an open socket, off otherwise.
    void ShowOscState(bool repaintNow);
    // Opens the outputs a show that reopens them remembers, as confirming both setups
    // would; what cannot be found or opened is named in one message.
    void ReopenOutputs();
    // The MIDI watch's turn: the M picture goes off while a device that was open has
    // gone, and back to ready when it has been opened again.
    void OnMidiWatch();
    // The OSC sockets have just opened: the feedback port hears the show and the
    // selection again, so that a surface on the show network learns what it missed.
    void ResendFeedbackState();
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
    QLabel* roleText_ = nullptr;                  // 1090
    QPushButton* takeOverButton_ = nullptr;       // 1091
    QTimer* guardFlash_ = nullptr;

    std::array<QPixmap, PictureCount> bitmaps_;
    bool autoCue_ = true;
    ActivityIndicator midiIndicator_;
    ActivityIndicator oscIndicator_;
    bool ended_ = false;
    bool destroyed_ = false;
    // A queued ShowEngineState is on its way.
    std::atomic<bool> enginePosted_{false};
    // True while the window puts the engine's selection into the list.
    bool mirroring_ = false;
    // The engine's guard refusals the GO button has shown.
    std::uint64_t shownRefusals_ = 0;
    LiveOutputs& outputs_;
    // True from a press of the Space bar until its release (or until the window is no
    // longer active), and when the window becomes active with the bar still held:
    // presses in between are not GO.
    bool spaceDown_ = false;
    SpaceAtFocusWatcher* spaceAtFocus_ = nullptr;
    // What the show's file held when it was last opened or saved here.
    ShowFileIdentity showFile_;
    QTimer* recoveryTimer_ = nullptr;
    // Looks after the MIDI devices that a JACK server or a closed port took away.
    QTimer* midiWatchTimer_ = nullptr;
    bool sessionEnded_ = false;
    bool backupRun_ = false;
    // What the role line and the title say now.
    QString roleShown_;
    CueEngine engine_{theCueTable, theShowHeader, theShowState, outputs_, theShowLock};
    ShowHistoryTarget historyTarget_{engine_, theCueTable, theShowHeader,
                                     [this](bool rowsMoved, int row) { ShowStepDone(rowsMoved, row); }};
    // After the engine and the target: its steps go first.
    QUndoStack history_;
    bool resettingHistory_ = false;
    // While a setup runs: its step's text, and the header as the last step left it.
    QString setupStep_;
    ShowHeader headerMark_{};
};

}  // namespace kalvero
