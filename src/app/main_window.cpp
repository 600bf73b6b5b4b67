#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app/cue_list_model.h"
#include "app/held_keys.h"
#include "app/recovery_copy.h"
#include "editor/edit_cue_dialog.h"
#include "editor/new_cue_dialog.h"
#include "editor/page_edit_midi.h"
#include "setup/setup_midi_dialog.h"
#include "setup/setup_osc_dialog.h"
#include "show/show_data.h"
#include "show/show_extensions.h"
#include "ui/bitmaps.h"
#include "ui/color_scheme.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

// The help library owns programFilesFolder; the window reads it at initialisation.
#include "ui/help/help_location.h"
#include "ui/help/help_menu.h"

namespace kalvero {

namespace {

const QString kInvalidShow = QStringLiteral("Invalid Show");
const QString kSystemError = QStringLiteral("System Error");
const QString kQuitQuestion = QStringLiteral("\nQuitter Kalvero ?");
const QString kTableFull = QStringLiteral("Table pleine.\n( 8192 cues max )");
constexpr int kGuardFlashMs = 600;

}  // namespace

const QString CKalveroDlg::kGuardedGoText = QStringLiteral("GO  ( guard )");
const QString CKalveroDlg::kTakeOverText = QStringLiteral("Take over");

namespace {

QString DottedHost(std::uint32_t address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// What the role line says for what the engine shows.
QString RoleTextOf(const CueEngine::View& v) {
    const QString who = DottedHost(v.primary);
    if (!v.backup) return v.tookOver ? QStringLiteral("PRIMARY  ( took over from %1 )").arg(who) : QString();
    if (v.lost) return QStringLiteral("BACKUP  -  PRIMARY LOST ( %1 ) :  GO twice, or Take over").arg(who);
    if (!v.listening)
        return QStringLiteral("BACKUP  -  cannot hear a primary ( no feedback port or network )");
    if (!v.heard) return QStringLiteral("BACKUP  -  no primary heard");
    QString text =
        (v.stoodDown ? QStringLiteral("BACKUP of %1 ( it took over )") : QStringLiteral("BACKUP of %1"))
            .arg(who);
    text += v.digestsAgree ? QStringLiteral("  -  same show") : QStringLiteral("  -  A DIFFERENT SHOW");
    return text;
}

}  // namespace

CKalveroDlg::CKalveroDlg(QWidget* parent, LiveOutputs& outputs) : CDialog(parent), outputs_(outputs) {
    // The engine runs on a thread of its own: it tells the window of a change with one
    // queued call (more changes before it runs need no other), and flashes the
    // indicators, whose threads take a signal from anywhere.
    engine_.SetListeners(
        [this] {
            if (enginePosted_.exchange(true)) return;
            QMetaObject::invokeMethod(this, &CKalveroDlg::ShowEngineState, Qt::QueuedConnection);
        },
        [this](CueEngine::Activity activity) {
            (activity == CueEngine::Activity::Midi ? midiIndicator_ : oscIndicator_).Signal();
        });
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral(" Kalvero"));
    setWindowIcon(ProgramIcon());
    BuildControls();
}

CKalveroDlg::~CKalveroDlg() {
    // The history empties itself as it goes: that is no undo back to the saved show.
    history_.disconnect(this);
    OnDestroy();
    if (mainDialog == this) mainDialog = nullptr;
}

void CKalveroDlg::BuildControls() {
    SetTemplateSize(375, 285);

    // Template order, which is also the tab order. No push button is the default
    // one, so Enter never presses a button.
    constexpr auto kNoEnter = ButtonKind::NoEnter;
    auto* newShow = AddButton(1001, QStringLiteral("New Show ..."), 320, 26, 48, 16, kNoEnter);
    auto* openShow = AddButton(1002, QStringLiteral("Open Show ..."), 320, 44, 48, 16, kNoEnter);
    auto* saveShow = AddButton(1011, QStringLiteral("Save Show"), 320, 76, 48, 16, kNoEnter);
    auto* setupMidi = AddButton(1012, QStringLiteral("Setup Midi ..."), 320, 112, 48, 14, kNoEnter);
    auto* setupOsc = AddButton(1013, QStringLiteral("Setup OSC ..."), 320, 128, 48, 14, kNoEnter);

    list_ = AddControl<CXReportList>(1000, 6, 22, 308, 236);
    list_->setFrameShape(QFrame::StyledPanel);
    list_->setFocusPolicy(Qt::StrongFocus);
    model_ = new CueListModel(theCueTable, this);
    list_->setModel(model_);
    // The operator's selection is the engine's next cue.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!mirroring_) engine_.Select(list_->SelectedRow());
    });

    auto* newCue = AddButton(1003, QStringLiteral("New Cue"), 320, 214, 48, 12, kNoEnter);
    auto* editCue = AddButton(1004, QStringLiteral("Edit Cue"), 320, 228, 48, 12, kNoEnter);
    auto* deleteCue = AddButton(1005, QStringLiteral("Delete Cue"), 320, 242, 48, 12, kNoEnter);

    autoCueBox_ = AddControl<QCheckBox>(1018, 276, 266, 8, 10);
    autoCueBox_->setFocusPolicy(Qt::StrongFocus);

    auto* go = AddButton(1006, QStringLiteral("GO"), 6, 264, 128, 16, kNoEnter);
    goButton_ = go;
    // A refused GO shows on the button for a moment.
    guardFlash_ = new QTimer(this);
    guardFlash_->setSingleShot(true);
    guardFlash_->setInterval(kGuardFlashMs);
    connect(guardFlash_, &QTimer::timeout, this, [this] { goButton_->setText(QStringLiteral("GO")); });
    AddText(-1, QStringLiteral("AutoCue"), Qt::AlignLeft | Qt::AlignVCenter, 286, 266, 28, 10);
    // The tracking backup's role, in plain words, and its takeover; both only show in a
    // run that has a role to tell.
    roleText_ = AddText(1090, QString(), Qt::AlignLeft | Qt::AlignVCenter, 52, 8, 222, 12);
    QFont bold = roleText_->font();
    bold.setBold(true);
    roleText_->setFont(bold);
    roleText_->hide();
    takeOverButton_ = AddButton(1091, kTakeOverText, 140, 264, 56, 16, kNoEnter);
    takeOverButton_->hide();

    modifiedIndicatorControl_ = AddPicture(1016, LoadBitmap(159), 276, 6, 13, 13);
    autoIndicatorControl_ = AddPicture(1015, LoadBitmap(157), 302, 6, 13, 13);
    midiIndicatorControl_ = AddPicture(1014, LoadBitmap(154), 340, 6, 13, 13);
    oscIndicatorControl_ = AddPicture(1076, LoadBitmap(175), 358, 6, 13, 13);

    AddText(-1, QStringLiteral("Cues List"), Qt::AlignLeft | Qt::AlignVCenter, 6, 10, 44, 10);
    QFrame* frames[] = {AddGreyFrame(-1, 318, 108, 52, 38), AddGreyFrame(-1, 318, 22, 52, 74),
                        AddGreyFrame(-1, 318, 210, 52, 48)};
    // Frames are drawn under the buttons they surround; the 32 x 32 pictures, larger
    // than their template cells, go under everything so no frame line is hidden.
    for (QFrame* frame : frames) frame->lower();
    for (QLabel* picture :
         {modifiedIndicatorControl_, autoIndicatorControl_, midiIndicatorControl_, oscIndicatorControl_}) {
        picture->lower();
    }

    QWidget* tabOrder[] = {newShow, openShow, saveShow,  setupMidi,   setupOsc, list_,
                           newCue,  editCue,  deleteCue, autoCueBox_, go,       takeOverButton_};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    ApplyDialogLook(this, PALETTE_MAIN);
    for (QFrame* frame : frames) DrawInSystemGrey(frame);

    connect(newShow, &QPushButton::clicked, this, &CKalveroDlg::OnNewShow);
    connect(openShow, &QPushButton::clicked, this, &CKalveroDlg::OnOpenShow);
    connect(newCue, &QPushButton::clicked, this, &CKalveroDlg::OnNewCue);
    connect(editCue, &QPushButton::clicked, this, &CKalveroDlg::OnEditCue);
    connect(deleteCue, &QPushButton::clicked, this, &CKalveroDlg::OnDeleteCue);
    connect(go, &QPushButton::clicked, this, &CKalveroDlg::OnGo);
    connect(takeOverButton_, &QPushButton::clicked, this, &CKalveroDlg::OnTakeOver);
    connect(saveShow, &QPushButton::clicked, this, &CKalveroDlg::OnSaveShow);
    connect(list_, &CXReportList::rowDoubleClicked, this, [this](int) { OnGo(); });
    connect(setupMidi, &QPushButton::clicked, this, &CKalveroDlg::OnSetupMidi);
    connect(setupOsc, &QPushButton::clicked, this, &CKalveroDlg::OnSetupOsc);
    connect(autoCueBox_, &QCheckBox::clicked, this, &CKalveroDlg::OnAutoCue);
    connect(list_, &CXReportList::rowRightClicked, this, &CKalveroDlg::OnRowRightClicked);

    // Undo and redo from the window whatever control has the focus; a dialog above it
    // is a window of its own, whose fields keep their own keys.
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &CKalveroDlg::OnUndo);
    auto* redo = new QAction(this);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(redo, &QAction::triggered, this, &CKalveroDlg::OnRedo);
    addAction(undo);
    addAction(redo);
    connect(&history_, &QUndoStack::indexChanged, this, &CKalveroDlg::OnHistoryMoved);
    // The context-help command (the caption's help button, F1, a right click on the
    // window's background): "Help ..." and "About ...", then the focus to the list.
    InstallContextHelp(this, list_);

    // The Space bar is GO wherever the focus is in this window. When the window gets the
    // keyboard, a bar that is down then was put down elsewhere: its repeats are not GO.
    spaceAtFocus_ = new SpaceAtFocusWatcher(this, [this](bool down) { spaceDown_ = down; });
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool CKalveroDlg::OnInitDialog() {
    setWindowIcon(ProgramIcon());

    if (!ReadProgramFilesFolder()) {
        InitFailed();
        return false;
    }

    // Each indicator changes its picture on this thread through queued calls; the
    // pictures are those of bitmaps_, which outlive both threads.
    const bool midiStarted = midiIndicator_.Start(this, [this](bool flash) {
        SetPicture(midiIndicatorControl_, flash ? PictureMidiFlash : PictureMidiReady, false);
    });
    if (!midiStarted) {
        InitFailed();
        return false;
    }
    // After a flash the picture goes back to what the sockets are at that moment.
    const bool oscStarted = oscIndicator_.Start(this, [this](bool flash) {
        if (flash) {
            SetPicture(oscIndicatorControl_, PictureOscFlash, false);
        } else {
            ShowOscState(false);
        }
    });
    if (!oscStarted) {
        InitFailed();
        return false;
    }

    for (int i = 0; i < PictureCount; ++i) {
        bitmaps_[i] = LoadBitmap(kPictureIds[i]);
        if (bitmaps_[i].isNull()) {
            InitFailed();
            return false;
        }
    }

    mainDialog = this;

    list_->ApplyLook(LVS_EX_GRIDLINES);
    // The number and the "A" mark are always in view beside the name: the name takes
    // what the others leave, and nothing scrolls sideways.
    list_->FitColumnsToWidth(CueListModel::ColumnName);
    for (int c = 0; c < CueListModel::ColumnCount; ++c) {
        if (c != CueListModel::ColumnName) list_->setColumnWidth(c, CueListModel::ColumnWidth(c));
    }

    // The cue editor's MIDI row clipboard starts empty and is not emptied again.
    ClearMidiRowClipboard();

    autoCue_ = true;
    autoCueBox_->setChecked(true);
    engine_.SetAutoCue(true);
    if (!engine_.Start()) {
        InitFailed();
        return false;
    }
    // A backup says so from the start.
    if (backupRun_) ShowEngineState();

    // A MIDI device that goes away (its JACK server ended, its port closed) shows at
    // once, and comes back by itself when it is listed again.
    midiWatchTimer_ = new QTimer(this);
    midiWatchTimer_->setInterval(kMidiWatchInterval);
    connect(midiWatchTimer_, &QTimer::timeout, this, &CKalveroDlg::OnMidiWatch);
    midiWatchTimer_->start();
    return true;
}

void CKalveroDlg::OnMidiWatch() {
    if (ended_) return;
    const LiveOutputs::MidiWatch watch = outputs_.WatchMidi();
    if (watch.changed)
        SetPicture(midiIndicatorControl_, watch.lost ? PictureMidiOff : PictureMidiReady, true);
}

void CKalveroDlg::InitFailed() {
    OnCancel();
    PMessageBox(this, kSystemError, MB_ICONERROR);
}

void CKalveroDlg::OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    ended_ = true;
    if (midiWatchTimer_ != nullptr) midiWatchTimer_->stop();
    // The chain ends and nothing more fires before the outputs close.
    engine_.Shutdown();
    outputs_.CloseAll();
    midiIndicator_.Stop();
    oscIndicator_.Stop();
    for (QPixmap& picture : bitmaps_) picture = QPixmap();
}

void CKalveroDlg::SetPicture(QLabel* control, Picture which, bool repaintNow) {
    if (control == nullptr) return;
    control->setPixmap(bitmaps_[which]);
    if (repaintNow) control->repaint();
}

void CKalveroDlg::SetModified(bool modified) {
    theShowState.modified = modified;
    SetPicture(modifiedIndicatorControl_, modified ? PictureModified : PictureSaved, true);
    KeepRecoveryCopy(modified);
}

void CKalveroDlg::FocusList() {
    list_->setFocus(Qt::OtherFocusReason);
}

bool CKalveroDlg::ShowOpenOrComplain() {
    if (theShowState.showOpen) return true;
    PMessageBox(this, kInvalidShow, MB_ICONERROR);
    FocusList();
    return false;
}

void CKalveroDlg::FillCueList() {
    {
        CueEngine::ShowEdit edit(engine_);
        edit.Select(0);
    }
    RefillList();
    // The list would keep its scroll position through a refill: it goes back to the
    // top, so the selected first row is in view and GO never fires a cue the operator
    // cannot see.
    list_->scrollToTop();
}

void CKalveroDlg::RefillList() {
    mirroring_ = true;
    model_->Refill();
    mirroring_ = false;
    MirrorSelection(engine_.selectedRow());
}

void CKalveroDlg::MirrorSelection(int row) {
    mirroring_ = true;
    if (row >= 0 && row < list_->RowCount()) {
        if (list_->SelectedRow() != row) list_->SelectRow(row);
        list_->EnsureRowVisible(row);
    } else if (list_->SelectedRow() >= 0) {
        list_->ClearSelection();
    }
    mirroring_ = false;
}

void CKalveroDlg::ShowEngineState() {
    enginePosted_ = false;
    if (destroyed_) return;
    const CueEngine::View view = engine_.view();
    MirrorSelection(view.selectedRow);
    SetPicture(autoIndicatorControl_, view.waiting ? PictureAutoWait : PictureAutoIdle, false);
    // A refused GO shows on the button for a moment, whoever pressed it.
    if (view.guardRefusals != shownRefusals_) {
        shownRefusals_ = view.guardRefusals;
        goButton_->setText(kGuardedGoText);
        guardFlash_->start();
    }
    const QString role = RoleTextOf(view);
    if (role != roleShown_) {
        roleShown_ = role;
        roleText_->setText(role);
        roleText_->setVisible(!role.isEmpty());
        if (theShowState.showOpen) SetTitleFromShowName();
    }
    // The takeover is there while the run is a backup, and acts only while no primary
    // is heard.
    takeOverButton_->setVisible(view.backup);
    takeOverButton_->setEnabled(view.mayTakeOver);
}

void CKalveroDlg::RunAsBackup() {
    backupRun_ = true;
    engine_.SetBackup(true);
}

QString CKalveroDlg::RoleText() const {
    return roleShown_;
}

void CKalveroDlg::OnTakeOver() {
    engine_.TakeOver();
    ShowEngineState();
    FocusList();
}

void CKalveroDlg::UpdateCueRow(int row) {
    model_->RowChanged(row);
}

// New Cue: asks for a number, adds the default cue and opens the editor on it. The new
// cue with what its editor stored is one step of the history.
void CKalveroDlg::OnNewCue() {
    if (!ShowOpenOrComplain()) return;
    // A full table takes no cue: say so before a number is asked for, change nothing.
    if (theCueTable.count() >= kCueTableCapacity) {
        PMessageBox(this, kTableFull, MB_OK | MB_ICONERROR);
        FocusList();
        return;
    }
    CNewCueDialog dialog(this);
    if (dialog.DoModal() != IDOK) {
        FocusList();
        return;
    }
    std::vector<CueRecord> orderBefore = NewCueStep::OrderToKeep(theCueTable);
    int p = -1;
    {
        CueEngine::ShowEdit edit(engine_);
        p = theCueTable.Insert(MakeDefaultCue(static_cast<std::uint32_t>(dialog.cueNumber)));
        if (p >= 0) {
            edit.Inserted(p);
            edit.Select(p);
        }
    }
    if (p < 0) {
        PMessageBox(this, kTableFull, MB_OK | MB_ICONERROR);
        FocusList();
        return;
    }
    SetModified(true);
    RefillList();
    // The editor opens on the new cue at once; cancelling it keeps the defaults.
    EditCueAt(p, false);
    CueRecord cue{};
    if (theCueTable.Get(p, cue)) PushStep(new NewCueStep(historyTarget_, p, cue, std::move(orderBefore)));
    FocusList();
}

// Edit Cue (the button): the editor on the selected row.
void CKalveroDlg::OnEditCue() {
    if (!ShowOpenOrComplain()) return;
    const int r = list_->SelectedRow();
    if (r < 0) return;
    EditCueAt(r, true);
    FocusList();
}

// A right click opens the editor on the row clicked, which the list does not select:
// the next cue stays the one it was, also while the editor is open. Below the last row
// nothing was clicked.
void CKalveroDlg::OnRowRightClicked(int row) {
    if (row < 0) return;
    if (!ShowOpenOrComplain()) return;
    EditCueAt(row, true);
    FocusList();
}

void CKalveroDlg::EditCueAt(int r, bool asStep) {
    CueRecord before{};
    if (!theCueTable.Get(r, before)) return;
    CEditKCueDialog editor(this);
    editor.cueIndex = r;
    if (editor.DoModal() != IDOK) return;
    // The editor has written the cue back; its number, and so the order, stay. A chain
    // waiting for it counts its new time at once.
    engine_.Poke();
    CueRecord after{};
    theCueTable.Get(r, after);
    if (asStep) {
        // An OK that changed nothing is no step, and leaves the show as saved.
        if (std::memcmp(&before, &after, sizeof before) != 0)
            PushStep(new EditCueStep(historyTarget_, r, before, after));
    } else {
        SetModified(true);
    }
    UpdateCueRow(r);
}

void CKalveroDlg::OnDeleteCue() {
    if (!ShowOpenOrComplain()) return;
    const int r = list_->SelectedRow();
    if (r < 0) return;
    if (r >= theCueTable.count()) {
        FocusList();
        return;
    }
    CueRecord removed{};
    bool gone = false;
    {
        CueEngine::ShowEdit edit(engine_);
        // The row the operator saw selected is the one removed.
        gone = theCueTable.Get(r, removed) && theCueTable.Remove(r);
        if (gone) edit.Removed(r);
    }
    RefillList();
    if (gone) PushStep(new DeleteCueStep(historyTarget_, r, removed));
    FocusList();
}

void CKalveroDlg::PushStep(ShowStep* step) {
    history_.push(step);
}

void CKalveroDlg::PushHeaderStep(const ShowHeader& before, const ShowHeader& after, const QString& text) {
    if (std::memcmp(&before, &after, sizeof before) == 0) return;
    PushStep(new HeaderStep(historyTarget_, before, after, text));
}

void CKalveroDlg::HeaderEdited(const ShowHeader& before, const QString& what) {
    if (!setupStep_.isEmpty()) PushHeaderStep(headerMark_, before, setupStep_);
    PushHeaderStep(before, theShowHeader, what);
    headerMark_ = theShowHeader;
}

void CKalveroDlg::OnUndo() {
    if (ended_) return;
    history_.undo();
    FocusList();
}

void CKalveroDlg::OnRedo() {
    if (ended_) return;
    history_.redo();
    FocusList();
}

void CKalveroDlg::ShowStepDone(bool rowsMoved, int row) {
    if (rowsMoved) {
        RefillList();
    } else if (row >= 0) {
        UpdateCueRow(row);
    }
}

void CKalveroDlg::OnHistoryMoved() {
    if (resettingHistory_) return;
    const bool clean = history_.isClean();
    SetModified(!clean);
    // Undone back to the file as it was saved: no copy of the show is wanted.
    if (clean && theShowState.showOpen) DiscardRecoveryCopy(theShowState.showPath);
    SetTitleFromShowName();
}

void CKalveroDlg::StartHistory(bool modified) {
    resettingHistory_ = true;
    history_.clear();
    if (modified) history_.resetClean();
    resettingHistory_ = false;
    SetModified(modified);
    SetTitleFromShowName();
}

void CKalveroDlg::MarkSaved() {
    history_.setClean();
    SetModified(false);
    SetTitleFromShowName();
}

QString CKalveroDlg::UndoHint() const {
    if (history_.canUndo()) return QStringLiteral("Ctrl+Z: undo ") + history_.undoText();
    if (history_.canRedo()) return QStringLiteral("Ctrl+Y: redo ") + history_.redoText();
    return {};
}

// Setup Midi: the device is opened by the dialog's OK. The picture says ready only
// after an OK, even when a device opened earlier is still open.
void CKalveroDlg::OnSetupMidi() {
    if (!ShowOpenOrComplain()) return;
    // Each name the operator confirms is a step of its own; the rest of what the setup
    // stored is one step when it ends.
    setupStep_ = QStringLiteral("Setup Midi");
    headerMark_ = theShowHeader;
    CSetupMidiDialog dialog(this, outputs_, theShowHeader);
    const bool confirmed = dialog.DoModal() == IDOK;
    PushHeaderStep(headerMark_, theShowHeader, setupStep_);
    setupStep_.clear();
    SetPicture(midiIndicatorControl_, confirmed ? PictureMidiReady : PictureMidiOff, true);
    FocusList();
}

void CKalveroDlg::ShowOscState(bool repaintNow) {
    SetPicture(oscIndicatorControl_, outputs_.NetworkOpen() ? PictureOscReady : PictureOscOff, repaintNow);
}

// Setup OSC: the dialog stores the port table and opens the sockets, and the remote
// control port with them, on OK. An OK that fails on the network closes them all, and
// the dialog may still be cancelled after it, so the picture shows what the sockets
// are once the dialog has ended, not how it ended.
void CKalveroDlg::OnSetupOsc() {
    if (!ShowOpenOrComplain()) return;
    setupStep_ = QStringLiteral("Setup OSC");
    headerMark_ = theShowHeader;
    CSetupOSCDialog dialog(this, outputs_, theShowHeader);
    // The dialog ends with OK only once the sockets have opened.
    const bool opened = dialog.DoModal() == IDOK;
    // An OK that failed on the network has already stored the table in the header,
    // so a changed table is a step however the dialog ended.
    PushHeaderStep(headerMark_, theShowHeader, setupStep_);
    setupStep_.clear();
    ShowOscState(true);
    // Whether a backup can hear the show network may have changed.
    ShowEngineState();
    if (opened) ResendFeedbackState();
    FocusList();
}

void CKalveroDlg::OnAutoCue() {
    autoCue_ = autoCueBox_->isChecked();
    // The engine counts it at the next GO, and may stop a waiting chain (the show says).
    engine_.SetAutoCue(autoCue_);
    ShowEngineState();
    FocusList();
}

void CKalveroDlg::OnStop() {
    engine_.Stop();
    SetPicture(autoIndicatorControl_, PictureAutoIdle, true);
}

// GO (the button, the Space bar, a double-click): the engine fires the selected cue and,
// with AutoCue on, the chain that follows it on its own thread.
void CKalveroDlg::OnGo() {
    if (ended_ || !ShowOpenOrComplain()) return;
    engine_.Go(CueEngine::Source::Window);
    ShowEngineState();
    FocusList();
}

void CKalveroDlg::OnOK() {}

void CKalveroDlg::OnCancel() {
    // Only Yes quits: No, Escape and the close box of the question stay with the show,
    // so Escape pressed twice in a hurry never ends it.
    if (PMessageBox(this, kQuitQuestion, MB_YESNO | MB_ICONINFORMATION) != IDYES) {
        FocusList();
        return;
    }
    // A save question closed without an answer, or a save that failed, keeps the
    // window and the unsaved show.
    if (!OfferToSave()) {
        FocusList();
        return;
    }
    // Saved, or its changes declined: the show ends normally and leaves no copy.
    if (theShowState.showOpen) DiscardRecoveryCopy(theShowState.showPath);
    EndWindow();
}

void CKalveroDlg::EndWindow() {
    ended_ = true;
    // Nothing fires once the window has ended: neither a chain waiting for its next cue
    // nor a command that arrives before the outputs close.
    engine_.Shutdown();
    EndDialog(QDialog::Rejected);
}

void CKalveroDlg::changeEvent(QEvent* event) {
    CDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    // Once the window manager has finished minimising: brought back, shown and raised.
    QTimer::singleShot(0, this, [this] {
        if (!isMinimized()) return;
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        raise();
        activateWindow();
    });
}

bool CKalveroDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A release that went to another window is never seen here: once the window is no
    // longer active the bar counts as up, so the next real press is GO again. A bar
    // held when the window got the keyboard was put down elsewhere: it counts as down, so
    // its repeats fire nothing until it comes up and goes down anew. The watcher knows
    // the bar's state at the moment the keyboard came; where it cannot, the bar's state
    // at the activation is the nearest there is.
    if (type == QEvent::WindowDeactivate && watched == this) spaceDown_ = false;
    if (type == QEvent::WindowActivate && watched == this && !spaceAtFocus_->watching() && SpaceKeyIsDown())
        spaceDown_ = true;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == this) {
                // Taken out of the normal route in every case, so Space never
                // presses a focused button or ticks the box. Only the press that
                // puts the bar down is GO, as the GO button is, also during an
                // auto-follow wait: a press while it is down is a repeat, whatever
                // its auto-repeat flag says (the flag is a guess on some window
                // systems).
                if (type == QEvent::KeyPress) {
                    const bool goes = !spaceDown_ && !key->isAutoRepeat();
                    spaceDown_ = true;
                    if (goes) OnGo();
                } else if (!key->isAutoRepeat()) {
                    spaceDown_ = false;
                }
                return true;
            }
        }
    }
    return CDialog::eventFilter(watched, event);
}

}  // namespace kalvero
