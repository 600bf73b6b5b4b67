#include "setup/setup_midi_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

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

constexpr int kFillWaitMs = 500;

}  // namespace

CSetupMidiDialog::CSetupMidiDialog(QWidget* parent)
    : CSetupMidiDialog(parent, TheLiveOutputs(), theShowHeader) {}

CSetupMidiDialog::CSetupMidiDialog(QWidget* parent, LiveOutputs& outputs, ShowHeader& header)
    : CDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      outputs_(outputs),
      header_(header) {
    setWindowTitle(QStringLiteral("Setup Midi"));
    SetTemplateSize(299, 147);

    portLabel_ =
        AddText(1082, QString::fromUtf8(kSelectMidiPortText), Qt::AlignLeft | Qt::AlignTop, 8, 8, 70, 8);

    list_ = AddControl<QListWidget>(1013, 8, 18, 284, 48);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    list_->setFocusPolicy(Qt::StrongFocus);

    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 8; ++k) {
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

    // The show's one "reopen" flag, shared with the OSC setup.
    reopenBox_ = AddToggleButton(kReopenToggleId, QStringLiteral("Reopen with the show"), 8, 131, 104, 10);
    connect(reopenBox_, &QPushButton::clicked, this, [this] { list_->setFocus(); });
    ok_ = AddButton(IDOK, QStringLiteral("OK"), 244, 130, 48, 12, ButtonKind::Default);
    connect(ok_, &QPushButton::clicked, this, &CSetupMidiDialog::OnOK);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

bool CSetupMidiDialog::OnInitDialog() {
    for (int c = 0; c < kChannelCount; ++c) {
        channelLabels_[c]->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(header_.channelNames[c]))));
    }
    const bool foreign = ReadExtensionBlockState(header_) == ExtensionBlockState::Foreign;
    reopenBox_->setChecked(ExtensionFlag(header_, kExtensionReopenOutputs));
    reopenBox_->setEnabled(!foreign);
    reopenBox_->setToolTip(foreign ? QString::fromUtf8(kForeignExtensionsTip)
                                   : QStringLiteral("Opening this show opens the chosen device again"));
    // The devices are listed only once the dialog is on screen.
    QMetaObject::invokeMethod(this, &CSetupMidiDialog::OnFillDevices, Qt::QueuedConnection);
    list_->setFocus();
    return true;
}

void CSetupMidiDialog::OnFillDevices() {
    QPointer<CSetupMidiDialog> self(this);
    if (!savedCursor) {
        if (isVisible()) grabMouse();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        savedCursor = true;
    }
    portLabel_->setText(QString::fromUtf8(kPleaseWaitText));
    WaitPumping(kFillWaitMs);
    if (self) {
        list_->clear();
        for (const std::string& name : outputs_.midi().ListDevices())
            list_->addItem(QString::fromStdString(name));
        if (list_->count() > 0) list_->setCurrentRow(0);
        portLabel_->setText(QString::fromUtf8(kSelectMidiPortText));
    }
    if (savedCursor) {
        QGuiApplication::restoreOverrideCursor();
        savedCursor = false;
    }
    if (self) {
        releaseMouse();
        emit devicesFilled();
    }
}

void CSetupMidiDialog::OnChannelLabel(int channel) {
    RenameLabel(this, channelLabels_[channel], header_.channelNames[channel]);
}

void CSetupMidiDialog::OnOK() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    const int sel = selected.isEmpty() ? -1 : list_->row(selected.first());
    if (const char* error = outputs_.OpenMidi(sel)) {
        PMessageBox(this, QString::fromUtf8(error), MB_ICONERROR);
        return;
    }
    if (ReadExtensionBlockState(header_) != ExtensionBlockState::Foreign) {
        ShowExtensions extensions = ReadShowExtensions(header_);
        const ShowExtensions before = extensions;
        if (reopenBox_->isChecked()) {
            extensions.flags |= kExtensionReopenOutputs;
            extensions.midiOutId = LiveOutputs::MidiDeviceId(selected.first()->text().toStdString());
        } else {
            extensions.flags &= static_cast<std::uint8_t>(~kExtensionReopenOutputs);
        }
        if (!(extensions == before)) {
            WriteShowExtensions(header_, extensions);
            headerChanged = true;
        }
    }
    CDialog::OnOK();
}

}  // namespace kalvero
