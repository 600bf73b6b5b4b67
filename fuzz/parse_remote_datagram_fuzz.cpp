// Feeds arbitrary datagrams to ReadRemoteDatagram and ParseRemoteDatagram and checks
// what they promise: they read nothing outside the datagram, a datagram (a bundle too)
// gives commands or counts as ignored, what is empty or too long is refused, a cue
// number comes only with GoCue and Select, and every command accepted reads the same
// when it comes as the OSC 1.0 message that a cue's row or the remote command encoder
// writes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "output/osc_command_text.h"
#include "output/remote_commands.h"

using namespace kalvero;

namespace {

// The command as a command text, with the cue number quoted when int32 cannot hold it.
std::string CommandText(const RemoteCommand& command) {
    const std::string cue = command.cueNumber > 0x7FFFFFFFu ? "\"" + std::to_string(command.cueNumber) + "\""
                                                            : std::to_string(command.cueNumber);
    switch (command.action) {
        case RemoteAction::Go: return "/kalvero/go";
        case RemoteAction::GoCue: return "/kalvero/go " + cue;
        case RemoteAction::Select: return "/kalvero/select " + cue;
        case RemoteAction::Next: return "/kalvero/next";
        case RemoteAction::Previous: return "/kalvero/previous";
        case RemoteAction::Stop: return "/kalvero/stop";
        case RemoteAction::Ignored: break;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Opened as a packet (bundles too): commands, or the datagram counts as ignored.
    const RemoteCommands read = ReadRemoteDatagram(data, size, kOscImmediately + 1);
    if (read.count > read.commands.size()) std::abort();
    if (read.count == 0 && read.ignored == 0) std::abort();
    const RemoteCommand command = ParseRemoteDatagram(data, size);
    if (command.action == RemoteAction::Ignored) {
        if (command.cueNumber != 0) std::abort();
        return 0;
    }
    if (size == 0 || size > kRemoteDatagramMaxSize) std::abort();
    const bool withCue = command.action == RemoteAction::GoCue || command.action == RemoteAction::Select;
    if (!withCue && command.cueNumber != 0) std::abort();

    unsigned char message[kOscMessageMaxSize];
    const std::size_t length = EncodeOscMessage(CommandText(command), message, sizeof message);
    if (length == 0 || !(ParseRemoteDatagram(message, length) == command)) std::abort();
    // And as the encoder beside the parser writes it.
    const std::size_t encoded = EncodeRemoteCommand(command, message, kRemoteDatagramMaxSize);
    if (encoded == 0 || !(ParseRemoteDatagram(message, encoded) == command)) std::abort();
    return 0;
}
