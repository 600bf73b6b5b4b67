// Reopening the outputs a show remembers, when it is opened, with no dialog.
#include <arpa/inet.h>

#include <QStringList>
#include <vector>

#include "app/main_window.h"
#include "setup/network_adapters.h"
#include "show/show_data.h"
#include "show/show_extensions.h"
#include "ui/message_box.h"

namespace kalvero {

namespace {

const QString kNotReopened = QStringLiteral("Not reopened :");

// The message box holds three lines of text: the heading, then what was not reopened,
// two to a line, so that all three outputs a show remembers are named.
QString NotReopenedText(const QStringList& missing) {
    QString text = kNotReopened;
    for (qsizetype i = 0; i < missing.size(); ++i) {
        text += (i % 2 == 0 ? QStringLiteral("\n") : QStringLiteral(", ")) + missing[i];
    }
    return text;
}

// The address is already in network byte order, as in_addr holds it, so nothing is swapped.
// inet_ntoa answers in a static buffer; the returned QString has its own copy.
QString DottedAddress(std::uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    return QString::fromLatin1(::inet_ntoa(address));
}

}  // namespace

void CKalveroDlg::ReopenOutputs() {
    if (!ExtensionFlag(theShowHeader, kExtensionReopenOutputs)) return;
    const ShowExtensions remembered = ReadShowExtensions(theShowHeader);
    QStringList missing;

    if (remembered.midiOutId != 0) {
        switch (outputs_.OpenMidiById(remembered.midiOutId)) {
            case LiveOutputs::Reopened::Opened:
                SetPicture(midiIndicatorControl_, PictureMidiReady, true);
                break;
            case LiveOutputs::Reopened::NotFound: missing << QStringLiteral("Midi out not found"); break;
            case LiveOutputs::Reopened::Failed: missing << QStringLiteral("Midi Error"); break;
        }
    }

    // MIDI in listens only while the show has it on.
    if (remembered.midiInId != 0 && MidiInOn(theShowHeader)) {
        switch (outputs_.OpenMidiInById(remembered.midiInId)) {
            case LiveOutputs::Reopened::Opened: break;
            case LiveOutputs::Reopened::NotFound: missing << QStringLiteral("Midi in not found"); break;
            case LiveOutputs::Reopened::Failed: missing << QStringLiteral("Midi Error ( input )"); break;
        }
    }

    if (remembered.adapterAddress != 0) {
        const QString address = DottedAddress(remembered.adapterAddress);
        std::vector<NetworkAdapterRecord> records;
        const NetworkAdapterRecord* adapter = nullptr;
        if (TheNetworkAdapterSource().Enumerate(records)) {
            const int found = FindRememberedAdapter(records, remembered.adapterAddress);
            if (found >= 0) adapter = &records[static_cast<std::size_t>(found)];
        }
        if (adapter == nullptr) {
            missing << QStringLiteral("Adapter %1 not found").arg(address);
        } else if (outputs_.OpenNetwork(adapter->ipv4Address, adapter->ipv4Mask)) {
            SetPicture(oscIndicatorControl_, PictureOscReady, true);
            ResendFeedbackState();
        } else {
            missing << QStringLiteral("Erreur Réseau ( %1 )").arg(address);
        }
    }

    // A backup can hear the show network once it is open.
    ShowEngineState();
    if (!missing.isEmpty()) PMessageBox(this, NotReopenedText(missing), MB_ICONERROR);
}

}  // namespace kalvero
