#include "setup/setup_midi_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "output/cue_firing.h"
#include "output/midi_output.h"
#include "setup/osc_port_name_dialog.h"
#include "show/show_data.h"
#include "show/text_codec.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"

namespace kalvero {

namespace {

// The wait cursor of the device fill is up, with the cursor it replaced kept
// underneath it (the process-wide savedCursor of the fill).
bool savedCursor = false;

constexpr int kFillWaitMs = 500;

}  // namespace

CSetupMidiDialog::CSetupMidiDialog(QWidget* parent)
    : CSetupMidiDialog(parent, TheMidiOutput(), theShowHeader) {}

CSetupMidiDialog::CSetupMidiDialog(QWidget* parent, MidiOutput& midi, ShowHeader& header)
    : TemplateDialog(parent,
                     Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      midi_(midi),
      header_(header) {
    setWindowTitle(QStringLiteral("Setup Midi"));
    setFont(DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(299, 147));

    portLabel_ = new QLabel(QString::fromUtf8(kSelectMidiPortText), this);
    portLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    du.Place(portLabel_, 1082, 8, 8, 70, 8);

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    list_->setFocusPolicy(Qt::StrongFocus);
    du.Place(list_, 1013, 8, 18, 284, 48);

    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 8; ++k) {
            const int c = row * 8 + k;
            auto* label = new ClickableLabel(QStringLiteral("Channel"), this);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            du.Place(label, 1101 + c, 8 + 36 * k, row == 0 ? 76 : 102, 32, 8);
            connect(label, &ClickableLabel::clicked, this, [this, c] { OnChannelLabel(c); });
            channelLabels_[c] = label;
        }
    }
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 8; ++k) {
            auto* frame = new QFrame(this);  // the grey frame around the channel number
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            du.Place(frame, -1, 8 + 36 * k, row == 0 ? 84 : 110, 32, 12);
        }
        for (int k = 0; k < 8; ++k) {
            auto* number = new QLabel(QString::number(row * 8 + k + 1), this);
            number->setAlignment(Qt::AlignCenter);
            du.Place(number, -1, 10 + 36 * k, row == 0 ? 86 : 112, 28, 8);
        }
    }

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    du.Place(ok_, 1, 244, 130, 48, 12);
    connect(ok_, &QPushButton::clicked, this, &CSetupMidiDialog::accept);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

void CSetupMidiDialog::OnInitDialog() {
    for (int c = 0; c < kChannelCount; ++c) {
        channelLabels_[c]->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(header_.channelNames[c]))));
    }
    // The devices are listed only once the dialog is on screen.
    QMetaObject::invokeMethod(this, &CSetupMidiDialog::OnFillDevices, Qt::QueuedConnection);
    list_->setFocus();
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
        for (const std::string& name : midi_.ListDevices()) list_->addItem(QString::fromStdString(name));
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
    if (const char* error = midi_.Open(sel)) {
        PMessageBox(this, QString::fromUtf8(error), MB_ICONERROR);
        return;
    }
    TemplateDialog::OnOK();
}

}  // namespace kalvero
