/*
 * Turns datagrams into remote commands and commands back into OSC 1.0 messages, both by way of
 * kRemoteCommandForms. A single message is first reduced to a Request, whichever of the two forms
 * it came in, and Interpret then looks that up in the table. ReadRemoteDatagram splits a packet
 * and passes each message through ParseRemoteDatagram. The Request's text views point into the
 * received bytes, while the resulting RemoteCommand holds plain values and may outlive them.
 */
#include "output/remote_commands.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "output/osc_command_text.h"

namespace kalvero {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr RemoteCommand kIgnored{};

// An address and at most one argument, from either form of datagram.
struct Request {
    std::string_view address;
    int argumentCount = 0;  // 2 stands for "more than one"
    OscArgument argument;   // 'i' or 's' from a message; 'i', 'f' or 's' from a bare command
};

// A cue number from the argument; false when the argument is none.
bool ReadCueNumber(const OscArgument& argument, std::uint32_t& number) {
    if (argument.type == 'i') {
        if (argument.intValue < 0) return false;
        number = static_cast<std::uint32_t>(argument.intValue);
        return true;
    }
    if (argument.type != 's') return false;
    const std::string_view text = argument.text;
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    // Overflow shows up as an error here: "4294967295" is accepted, "4294967296" is not, and "007"
    // gives 7.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

RemoteCommand Interpret(const Request& request) {
    if (request.argumentCount > 1) return kIgnored;
    for (const RemoteCommandForm& form : kRemoteCommandForms) {
        const OscMessageForm& message = form.message;
        // The argument count is part of the match, since "/kalvero/go" has two rows: with no
        // argument it is Go, with one it is GoCue. "/kalvero/select" without an argument matches
        // no row and ends as Ignored.
        if (message.address != request.address || message.tags.size() != std::size_t(request.argumentCount))
            continue;
        RemoteCommand command{form.action, 0};
        if (message.tags == "c" && !ReadCueNumber(request.argument, command.cueNumber)) return kIgnored;
        return command;
    }
    return kIgnored;
}

// The text of a bare command, read by the command text rule.
Request ReadBareCommand(std::string_view text) {
    OscCommandText command(text);
    Request request;
    request.address = command.address();
    OscArgument argument;
    // Stops at the second argument, which is enough to know there are too many; only the first is
    // kept.
    while (request.argumentCount < 2 && command.NextArgument(argument)) {
        if (request.argumentCount++ == 0) request.argument = argument;
    }
    return request;
}

// Reads front to back and fails at the first mismatch. The request may then be partly filled, so
// the caller must drop it. Size must not be 0, because the first byte is read unconditionally.
bool ReadMessage(const unsigned char* bytes, std::size_t size, Request& request) {
    if (size % 4 != 0 || bytes[0] != '/') return false;
    OscReader in(bytes, size);
    if (!in.String(request.address)) return false;
    // An older sender may leave the type tag string out: no arguments then.
    if (in.AtEnd()) return true;
    std::string_view tags;
    if (in.Peek() != ',' || !in.String(tags)) return false;
    tags.remove_prefix(1);
    if (tags.size() > 1) return false;
    if (tags.size() == 1) {
        request.argumentCount = 1;
        request.argument.type = tags[0];
        switch (tags[0]) {
            case 'i':
                if (!in.Int32(request.argument.intValue)) return false;
                break;
            case 's':
                if (!in.String(request.argument.text)) return false;
                break;
            default:
                // No other type is a cue number, so its data need not be read.
                return false;
        }
    }
    // Bytes left after the argument make the whole message invalid.
    return in.AtEnd();
}

// Each action has one row, so the first hit is the only one. Ignored has none and gives null.
const RemoteCommandForm* FindForm(RemoteAction action) {
    for (const RemoteCommandForm& form : kRemoteCommandForms) {
        if (form.action == action) return &form;
    }
    return nullptr;
}

}  // namespace

RemoteCommand ParseRemoteDatagram(const void* bytes, std::size_t size) {
    if (size == 0 || size > kRemoteDatagramMaxSize) return kIgnored;
    const auto* data = static_cast<const unsigned char*>(bytes);
    const void* firstZero = std::memchr(data, 0, size);
    if (firstZero == nullptr) return kIgnored;
    // "/kalvero/go" and one zero byte are 12 bytes, which would also pass as a message without
    // type tags. It is taken as a bare command, and either reading gives Go.
    if (firstZero == data + size - 1) {
        return Interpret(ReadBareCommand(std::string_view(static_cast<const char*>(bytes), size - 1)));
    }
    Request request;
    if (!ReadMessage(data, size, request)) return kIgnored;
    return Interpret(request);
}

RemoteCommands ReadRemoteDatagram(const void* bytes, std::size_t size, std::uint64_t now) {
    RemoteCommands out;
    if (size == 0 || size > kRemoteDatagramMaxSize) {
        out.ignored = 1;
        return out;
    }
    const OscPacketMessages packet = ReadOscPacket({static_cast<const unsigned char*>(bytes), size}, now);
    out.ignored = packet.ignored;
    for (std::size_t i = 0; i < packet.count; ++i) {
        // A message that is no command still takes its place in the list as an Ignored entry and
        // does not raise the ignored count.
        out.commands[out.count++] = ParseRemoteDatagram(packet.messages[i].data(), packet.messages[i].size());
    }
    return out;
}

std::size_t EncodeRemoteCommand(const RemoteCommand& command, unsigned char* buffer, std::size_t size) {
    const RemoteCommandForm* form = FindForm(command.action);
    if (form == nullptr) return 0;
    // A form without an argument drops cueNumber, whatever it holds.
    if (form->message.tags.empty()) return WriteOscMessage(form->message, {}, buffer, size);
    OscArgument cue;
    // Ten digits hold the largest value, 4294967295; to_chars adds no zero byte. The array must
    // live until the message is written, because cue.text points into it.
    char digits[10];
    if (command.cueNumber <= 0x7FFFFFFFu) {
        cue.type = 'i';
        cue.intValue = static_cast<std::int32_t>(command.cueNumber);
    } else {
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, command.cueNumber);
        if (error != std::errc{}) return 0;
        cue.text = std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    return WriteOscMessage(form->message, {&cue, 1}, buffer, size);
}

std::size_t EncodeRemoteCommand(std::string_view name, std::span<const std::string_view> arguments,
                                unsigned char* buffer, std::size_t size) {
    OscArgument argument;
    if (arguments.size() == 1) {
        argument.text = arguments[0];
        // Only int32 changes the type: "007" is sent as the number 7, while "0.75" and
        // "2147483648" stay strings as written.
        if (TypeOscArgument(arguments[0]).type == 'i') argument = TypeOscArgument(arguments[0]);
    }
    for (const RemoteCommandForm& form : kRemoteCommandForms) {
        const OscMessageForm& message = form.message;
        if (!message.address.starts_with(kRemoteAddressPrefix) ||
            message.address.substr(kRemoteAddressPrefix.size()) != name ||
            arguments.size() != message.tags.size()) {
            continue;
        }
        // The match above makes the count 0 or 1, so the span never reaches past the single
        // argument.
        return WriteOscMessage(message, {&argument, arguments.size()}, buffer, size);
    }
    return 0;
}

}  // namespace kalvero
