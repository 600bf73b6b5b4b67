// The program's main window (template 102): the cue list, the status pictures, the
// show, setup and cue buttons, GO and AutoCue. Every command ends with the focus on
// the cue list.
#pragma once

#include <QPixmap>
#include <array>
#include <string>

#include "output/activity_indicator.h"
#include "output/auto_cue.h"
#include "output/remote_control.h"
#include "show/show_data.h"
#include "ui/dialog.h"
#include "ui/main_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kalvero {

class CXReportList;
class CueListModel;
struct FileDialogSettings;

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

    explicit CKalveroDlg(QWidget* parent = nullptr);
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
    const RemoteControl& remoteControl() const { return remote_; }
    const ActivityIndicator& oscIndicator() const { return oscIndicator_; }

    // Opens the show file at path as Open Show does once a file is chosen: the show is
    // replaced only when the whole file has been read and checked; else "File I/O Error".
    void OpenShow(const std::string& path);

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
    // Enter does nothing.
    void OnOK() override;
    // Escape and the close box: the close sequence.
    void OnCancel() override;

protected:
    // Starts the indicators, loads the pictures and sets up the list. On failure the
    // close sequence runs and "System Error" is shown; answers false then.
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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

    CXReportList* list_ = nullptr;
    CueListModel* model_ = nullptr;
    QLabel* midiIndicatorControl_ = nullptr;      // 1014
    QLabel* oscIndicatorControl_ = nullptr;       // 1076
    QLabel* modifiedIndicatorControl_ = nullptr;  // 1016
    QLabel* autoIndicatorControl_ = nullptr;      // 1015
    QCheckBox* autoCueBox_ = nullptr;             // 1018

    std::array<QPixmap, PictureCount> bitmaps_;
    bool autoCue_ = true;
    ActivityIndicator midiIndicator_;
    ActivityIndicator oscIndicator_;
    bool ended_ = false;
    bool destroyed_ = false;
    // True from a press of the Space bar until its release (or until the window is no
    // longer active): presses in between are not GO.
    bool spaceDown_ = false;
    // GO's AutoCue chain; while it waits, the Space bar is not turned into GO.
    AutoCueChain chain_{theCueTable, ChainCallbacks()};
    // Read on this thread, so that a remote GO runs where a pressed GO runs.
    RemoteControl remote_{[this](const RemoteCommand& command) { return OnRemoteCommand(command); }};
};

}  // namespace kalvero
