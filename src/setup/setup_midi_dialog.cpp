/*
 * Runs the window that chooses the MIDI output and input, names the channels and sets which
 * incoming message triggers GO. The constructor builds the controls, OnInitDialog loads them from
 * the show header, and a queued OnFillDevices lists the devices afterwards. OnOK checks the input
 * settings, opens the output, stores the extension block and then opens or closes the input.
 * Channel names take a separate path and are stored as soon as each one is confirmed. The
 * learning_ flag tracks a running learn, and foreign_ locks the controls whose values live in an
 * extension block this dialog must not overwrite.
 */
#include "setup/setup_midi_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <mutex>

#include "output/live_outputs.h"
#include "output/wait_pumping.h"
#include "setup/osc_port_name_dialog.h"
#include "setup/setup_osc_dialog.h"
#include "show/show_data.h"
#include "show/show_extensions.h"
#include "show/text_codec.h"
#include "ui/color_scheme.h"
#include "ui/message_box.h"
#include "ui/toggle_button.h"

namespace kalvero {

namespace {

// The wait cursor of the device fill is up, with the cursor it replaced kept
// underneath it (the process-wide savedCursor of the fill).
bool savedCursor = false;

// OnFillDevices pumps events for this long before it lists the devices, which lets the wait text
// and cursor appear first.
constexpr int kFillWaitMs = 500;

// The GO trigger's kinds, in the order of the block's midiGoKind.
constexpr const char* kTriggerKinds[] = {"None", "Note on", "Control change", "Program change"};
// These must equal the positions in kTriggerKinds, because the combo box index is used directly as
// the kind.
constexpr int kNoteOn = 1;
constexpr int kControlChange = 2;
constexpr std::int32_t kMaxMidiNumber = 127;

// For the other kinds the number field is disabled, its text is not checked, and ReadInput stores
// 0 if MIDI in is on.
bool TakesNumber(int kind) {
    return kind == kNoteOn || kind == kControlChange;
}

}  // namespace

CSetupMidiDialog::CSetupMidiDialog(QWidget* parent)
    : CSetupMidiDialog(parent, TheLiveOutputs(), theShowHeader) {}

// Keeps references to both outputs and header, so they must outlive the dialog; the destructor
// still calls into outputs.
CSetupMidiDialog::CSetupMidiDialog(QWidget* parent, LiveOutputs& outputs, ShowHeader& header)
    : CDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      outputs_(outputs),
      header_(header) {
    setWindowTitle(QStringLiteral("Setup Midi"));
    SetTemplateSize(299, 227);

    portLabel_ =
        AddText(1082, QString::fromUtf8(kSelectMidiPortText), Qt::AlignLeft | Qt::AlignTop, 8, 8, 70, 8);

    list_ = AddControl<QListWidget>(1013, 8, 18, 284, 48);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    list_->setFocusPolicy(Qt::StrongFocus);

    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 8; ++k) {
            // Channels count from 0 across both rows: row 1, k 2 gives c = 10, control id 1111, at
            // x 80 and y 102.
            const int c = row * 8 + k;
            auto* label = AddControl<ClickableLabel>(1101 + c, 8 + 36 * k, row == 0 ? 76 : 102, 32, 8,
                                                     QStringLiteral("Channel"));
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            connect(label, &ClickableLabel::clicked, this, [this, c] { OnChannelLabel(c); });
            channelLabels_[c] = label;
        }
    }
    for (int row = 0; row < 2; ++row) {
        // The grey frames around the channel numbers.
        for (int k = 0; k < 8; ++k) AddGreyFrame(-1, 8 + 36 * k, row == 0 ? 84 : 110, 32, 12);
        for (int k = 0; k < 8; ++k) {
            AddText(-1, QString::number(row * 8 + k + 1), Qt::AlignCenter, 10 + 36 * k, row == 0 ? 86 : 112,
                    28, 8);
        }
    }

    // MIDI in: the input device, the GO trigger and MIDI Show Control.
    AddText(-1, QString::fromUtf8(kSelectMidiInPortText), Qt::AlignLeft | Qt::AlignTop, 8, 128, 80, 8);
    inList_ = AddControl<QListWidget>(kMidiInListId, 8, 138, 284, 32);
    inList_->setSelectionMode(QAbstractItemView::SingleSelection);
    inList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    inList_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    inList_->setFocusPolicy(Qt::StrongFocus);
    connect(inList_, &QListWidget::itemSelectionChanged, this, [this] {
        // Learning listens on one device; choosing another ends it.
        StopLearning();
        EnableInputControls();
    });

    AddText(-1, QStringLiteral("GO :"), Qt::AlignLeft | Qt::AlignTop, 8, 178, 20, 8);
    kindBox_ = AddControl<QComboBox>(kMidiGoKindId, 28, 176, 72, 12);
    for (const char* kind : kTriggerKinds) kindBox_->addItem(QString::fromUtf8(kind));
    // Connected after the items are added: the first addItem changes the current index, and
    // EnableInputControls would then reach controls that are not built yet.
    connect(kindBox_, &QComboBox::currentIndexChanged, this, [this] { EnableInputControls(); });
    AddText(-1, QStringLiteral("Channel"), Qt::AlignRight | Qt::AlignTop, 104, 178, 30, 8);
    channelBox_ = AddControl<QComboBox>(kMidiGoChannelId, 138, 176, 32, 12);
    // The entries read from 1, but the index, from 0, is what gets stored: "5" is kept as 4.
    for (int c = 1; c <= kChannelCount; ++c) channelBox_->addItem(QString::number(c));
    AddText(-1, QStringLiteral("Number"), Qt::AlignRight | Qt::AlignTop, 172, 178, 30, 8);
    numberEdit_ = AddControl<QLineEdit>(kMidiGoNumberId, 206, 176, 28, 12);
    learnButton_ = AddButton(kMidiLearnId, QString::fromUtf8(kLearnText), 244, 176, 48, 12);
    learnButton_->setToolTip(
        QStringLiteral("Takes the next note, controller or program change of the chosen input"));
    connect(learnButton_, &QPushButton::clicked, this, &CSetupMidiDialog::OnLearn);

    mscBox_ = AddToggleButton(kMidiShowControlId, QStringLiteral("Midi Show Control"), 8, 193, 104, 10);
    // toggled also fires when OnInitDialog ticks the box in code, whereas clicked, used for the
    // reopen box, answers only to the user and so does not move the focus during loading.
    connect(mscBox_, &QPushButton::toggled, this, [this] { EnableInputControls(); });
    AddText(-1, QStringLiteral("Device ID"), Qt::AlignRight | Qt::AlignTop, 160, 195, 42, 8);
    mscDeviceEdit_ = AddControl<QLineEdit>(kMscDeviceId, 206, 193, 28, 12);
    mscDeviceEdit_->setToolTip(QStringLiteral("0 -> 126, or 127 for every device ID"));

    // The show's one "reopen" flag, shared with the OSC setup.
    reopenBox_ = AddToggleButton(kReopenToggleId, QStringLiteral("Reopen with the show"), 8, 211, 104, 10);
    connect(reopenBox_, &QPushButton::clicked, this, [this] { list_->setFocus(); });
    ok_ = AddButton(IDOK, QStringLiteral("OK"), 244, 210, 48, 12, ButtonKind::Default);
    connect(ok_, &QPushButton::clicked, this, &CSetupMidiDialog::OnOK);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

CSetupMidiDialog::~CSetupMidiDialog() {
    // A dialog that goes while learning leaves the input as it found it.
    outputs_.EndMidiInLearning();
}

bool CSetupMidiDialog::OnInitDialog() {
    for (int c = 0; c < kChannelCount; ++c) {
        channelLabels_[c]->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(header_.channelNames[c]))));
    }
    // With a foreign block the output can still be chosen and opened, but the controls stored in
    // the block are disabled and OnOK skips everything that would write it.
    const bool foreign = ReadExtensionBlockState(header_) == ExtensionBlockState::Foreign;
    reopenBox_->setChecked(ExtensionFlag(header_, kExtensionReopenOutputs));
    reopenBox_->setEnabled(!foreign);
    reopenBox_->setToolTip(foreign
                               ? QString::fromUtf8(kForeignExtensionsTip)
                               : QStringLiteral("Opening this show opens the chosen output and input again"));
    foreign_ = foreign;
    const ShowExtensions extensions = ReadShowExtensions(header_);
    const bool triggerOn = (extensions.flags & kExtensionMidiIn) != 0;
    // With the trigger off the kind shows as None, while the stored channel and number stay
    // visible for when it is turned on again.
    ShowTrigger(triggerOn ? extensions.midiGoKind : 0, extensions.midiGoChannel, extensions.midiGoNumber);
    mscBox_->setChecked((extensions.flags & kExtensionMidiShowControl) != 0);
    SetEditText(mscDeviceEdit_, QString::number(extensions.mscDevice));
    for (QWidget* control :
         {static_cast<QWidget*>(inList_), static_cast<QWidget*>(kindBox_), static_cast<QWidget*>(mscBox_)}) {
        if (foreign) control->setToolTip(QString::fromUtf8(kForeignExtensionsTip));
    }
    // Needed even after the setters above, since they signal only on a change: a kind that stays
    // at None would leave the enabled states unset.
    EnableInputControls();
    // The devices are listed only once the dialog is on screen.
    QMetaObject::invokeMethod(this, &CSetupMidiDialog::OnFillDevices, Qt::QueuedConnection);
    list_->setFocus();
    return true;
}

// The wait dispatches events, so the dialog can be closed and destroyed in the middle of this
// function. Members may be touched after it only while self is still set.
void CSetupMidiDialog::OnFillDevices() {
    QPointer<CSetupMidiDialog> self(this);
    // Qt stacks override cursors, so each push needs exactly one pop. If a second fill starts
    // during the first one's wait, it finds the flag set and does not push; it pops at its end,
    // and the first fill then finds the flag clear and leaves the stack alone.
    if (!savedCursor) {
        if (isVisible()) grabMouse();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        savedCursor = true;
    }
    portLabel_->setText(QString::fromUtf8(kPleaseWaitText));
    WaitPumping(kFillWaitMs);
    if (self) {
        list_->clear();
        for (const std::string& name : outputs_.ListMidiDevices())
            list_->addItem(QString::fromStdString(name));
        if (list_->count() > 0) list_->setCurrentRow(0);
        // The input the show remembers, else the one that is open, is proposed.
        const std::vector<std::string> inputs = outputs_.ListMidiInDevices();
        // An id of 0 stands for no input, both in the block and as the open input.
        std::uint32_t proposed = ReadShowExtensions(header_).midiInId;
        if (proposed == 0) proposed = outputs_.openMidiInId();
        inList_->clear();
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            inList_->addItem(QString::fromStdString(inputs[i]));
            // Inputs are matched by the id made from their name, so two devices of the same name
            // both match; the test for an empty selection keeps the first.
            if (proposed != 0 && !inputs[i].empty() && LiveOutputs::MidiDeviceId(inputs[i]) == proposed &&
                inList_->selectedItems().isEmpty()) {
                inList_->setCurrentRow(static_cast<int>(i));
            }
        }
        portLabel_->setText(QString::fromUtf8(kSelectMidiPortText));
    }
    // Outside the self check on purpose: the cursor belongs to the whole application and must come
    // back even when the dialog is gone.
    if (savedCursor) {
        QGuiApplication::restoreOverrideCursor();
        savedCursor = false;
    }
    if (self) {
        releaseMouse();
        emit devicesFilled();
    }
}

// The name goes into the header at once and RenameLabel tells the main window itself, so
// headerChanged is not set here and Cancel does not take the name back.
void CSetupMidiDialog::OnChannelLabel(int channel) {
    RenameLabel(this, channelLabels_[channel], header_, header_.channelNames[channel],
                QStringLiteral("Name Midi Channel %1").arg(channel + 1));
}

// A kind or channel outside its list falls back to the first entry, so a kind of 9 shows as None.
// The number is shown unchecked; ReadInput tests its range.
void CSetupMidiDialog::ShowTrigger(int kind, int channel, int number) {
    kindBox_->setCurrentIndex(kind >= 0 && kind < kindBox_->count() ? kind : 0);
    channelBox_->setCurrentIndex(channel >= 0 && channel < kChannelCount ? channel : 0);
    SetEditText(numberEdit_, QString::number(number));
}

// Derives every enabled state afresh from foreign_, learning_ and the controls, so it can be
// called after any change and in any order.
void CSetupMidiDialog::EnableInputControls() {
    const int kind = kindBox_->currentIndex();
    const bool chosen = !inList_->selectedItems().isEmpty();
    inList_->setEnabled(!foreign_);
    kindBox_->setEnabled(!foreign_);
    channelBox_->setEnabled(!foreign_ && kind != 0);
    numberEdit_->setEnabled(!foreign_ && TakesNumber(kind));
    // Stays enabled during learning even without a selection, because the same button ends the
    // learn.
    learnButton_->setEnabled(!foreign_ && (chosen || learning_));
    mscBox_->setEnabled(!foreign_);
    mscDeviceEdit_->setEnabled(!foreign_ && mscBox_->isChecked());
}

void CSetupMidiDialog::OnLearn() {
    if (learning_) {
        StopLearning();
        return;
    }
    const QList<QListWidgetItem*> chosen = inList_->selectedItems();
    if (chosen.isEmpty()) return;
    QPointer<CSetupMidiDialog> self(this);
    const bool opened =
        outputs_.LearnMidiIn(inList_->row(chosen.first()), [self](const MidiInTrigger& trigger) {
            if (!self) return;
            self->learning_ = false;
            self->learnButton_->setText(QString::fromUtf8(kLearnText));
            self->ShowTrigger(trigger.kind, trigger.channel, trigger.number);
            emit self->triggerLearned();
        });
    if (!opened) {
        // StopLearning would do nothing here, as learning_ is set only after a successful start,
        // so the outputs are told directly.
        outputs_.EndMidiInLearning();
        PMessageBox(this, QString::fromUtf8(kMidiInErrorText), MB_ICONERROR);
        return;
    }
    learning_ = true;
    learnButton_->setText(QString::fromUtf8(kLearningText));
    EnableInputControls();
}

// Returns early once a message has been learned, because the callback has already cleared the
// flag. Code that must put the input back in that case calls EndMidiInLearning itself, as OnCancel
// does.
void CSetupMidiDialog::StopLearning() {
    if (!learning_) return;
    learning_ = false;
    learnButton_->setText(QString::fromUtf8(kLearnText));
    outputs_.EndMidiInLearning();
}

// Returns an empty string on success, else the text to show. The extensions are changed only after
// every check has passed, so an error leaves them untouched. Note on with channel "5", number 60
// and Show Control off sets the MIDI in flag, kind 1, channel 4 and number 60.
QString CSetupMidiDialog::ReadInput(ShowExtensions& extensions) const {
    const int kind = kindBox_->currentIndex();
    const bool msc = mscBox_->isChecked();
    std::int32_t number = 0;
    if (TakesNumber(kind) && !ReadWholeNumber(numberEdit_->text(), 0, kMaxMidiNumber, &number)) {
        return QStringLiteral("Midi In Error\nnumber values 0 -> 127 ( %1 )")
            .arg(numberEdit_->text().trimmed());
    }
    // Starts from the stored ID, so with Show Control off the old value survives whatever the
    // disabled field contains.
    std::int32_t device = extensions.mscDevice;
    if (msc && !ReadWholeNumber(mscDeviceEdit_->text(), 0, kMaxMidiNumber, &device)) {
        return QStringLiteral("Midi In Error\ndevice ID values 0 -> 127 ( %1 )")
            .arg(mscDeviceEdit_->text().trimmed());
    }
    if (kind == 0 && !msc) {
        // MIDI in off: the fields stay as they were, so a show that never had MIDI in
        // gets no extension block from this dialog.
        extensions.flags &= static_cast<std::uint8_t>(~(kExtensionMidiIn | kExtensionMidiShowControl));
        return {};
    }
    const QList<QListWidgetItem*> chosen = inList_->selectedItems();
    if (chosen.isEmpty()) return QStringLiteral("Midi In Error\nno input port selected");
    // Both flags are cleared first, so that turning off just one of the two functions also takes
    // effect.
    extensions.flags &= static_cast<std::uint8_t>(~(kExtensionMidiIn | kExtensionMidiShowControl));
    if (kind != 0) extensions.flags |= kExtensionMidiIn;
    if (msc) extensions.flags |= kExtensionMidiShowControl;
    extensions.midiInId = LiveOutputs::MidiDeviceId(chosen.first()->text().toStdString());
    extensions.midiGoKind = static_cast<std::uint8_t>(kind);
    // With Show Control alone the kind is 0, and channel and number are stored as 0 too.
    extensions.midiGoChannel = static_cast<std::uint8_t>(kind != 0 ? channelBox_->currentIndex() : 0);
    extensions.midiGoNumber = static_cast<std::uint8_t>(number);
    extensions.mscDevice = static_cast<std::uint8_t>(device);
    return {};
}

// The order matters: the input fields are checked before any device is opened, and the header is
// written only once the output has opened. An error in either step therefore leaves the block as
// it was and the dialog open.
void CSetupMidiDialog::OnOK() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    const int sel = selected.isEmpty() ? -1 : list_->row(selected.first());
    const bool blockWritable = ReadExtensionBlockState(header_) != ExtensionBlockState::Foreign;
    ShowExtensions extensions = ReadShowExtensions(header_);
    // Kept for the comparison below, so that confirming unchanged settings neither writes the
    // header nor sets headerChanged.
    const ShowExtensions before = extensions;
    if (blockWritable) {
        const QString inputError = ReadInput(extensions);
        if (!inputError.isEmpty()) {
            PMessageBox(this, inputError, MB_ICONERROR);
            return;
        }
    }
    if (const char* error = outputs_.OpenMidi(sel)) {
        PMessageBox(this, QString::fromUtf8(error), MB_ICONERROR);
        return;
    }
    if (blockWritable) {
        if (reopenBox_->isChecked()) {
            extensions.flags |= kExtensionReopenOutputs;
            extensions.midiOutId = LiveOutputs::MidiDeviceId(selected.first()->text().toStdString());
        } else {
            extensions.flags &= static_cast<std::uint8_t>(~kExtensionReopenOutputs);
        }
        if (!(extensions == before)) {
            // The cue engine reads the header while it fires.
            std::lock_guard<PiMutex> lock(theShowLock);
            WriteShowExtensions(header_, extensions);
            headerChanged = true;
        }
        learning_ = false;
        learnButton_->setText(QString::fromUtf8(kLearnText));
        if (!MidiInOn(header_)) {
            outputs_.CloseMidiIn();
        } else {
            // ReadInput refuses to turn on the trigger or Show Control without a selected input,
            // which is why first() is used without a check.
            const QList<QListWidgetItem*> chosen = inList_->selectedItems();
            if (!outputs_.OpenMidiIn(inList_->row(chosen.first()))) {
                // The choice is stored; the operator can try again or leave it.
                EnableInputControls();
                PMessageBox(this, QString::fromUtf8(kMidiInErrorText), MB_ICONERROR);
                // The dialog stays open with the output opened and the block already written;
                // another OK goes through all steps again, and headerChanged keeps its value.
                return;
            }
        }
    }
    CDialog::OnOK();
}

// Only the learn is undone; channel names already confirmed remain in the header.
void CSetupMidiDialog::OnCancel() {
    StopLearning();
    // Also after a learn that took its message: the input goes back as it was.
    outputs_.EndMidiInLearning();
    CDialog::OnCancel();
}

}  // namespace kalvero
