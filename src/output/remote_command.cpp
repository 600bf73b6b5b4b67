#include "output/remote_command.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

#include "output/osc_message.h"

namespace kalvero {

namespace {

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
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

RemoteCommand Interpret(const Request& request) {
    RemoteAction withoutArgument = RemoteAction::Ignored;
    RemoteAction withCue = RemoteAction::Ignored;
    if (request.address == "/kalvero/go") {
        withoutArgument = RemoteAction::Go;
        withCue = RemoteAction::GoCue;
    } else if (request.address == "/kalvero/select") {
        withCue = RemoteAction::Select;
    } else if (request.address == "/kalvero/next") {
        withoutArgument = RemoteAction::Next;
    } else if (request.address == "/kalvero/previous") {
        withoutArgument = RemoteAction::Previous;
    }
    if (request.argumentCount == 0) return {withoutArgument, 0};
    RemoteCommand command{withCue, 0};
    if (request.argumentCount > 1 || withCue == RemoteAction::Ignored ||
        !ReadCueNumber(request.argument, command.cueNumber)) {
        return kIgnored;
    }
    return command;
}

// The text of a bare command, read by the command text rule.
Request ReadBareCommand(std::string_view text) {
    OscCommandText command(text);
    Request request;
    request.address = command.address();
    OscArgument argument;
    while (request.argumentCount < 2 && command.NextArgument(argument)) {
        if (request.argumentCount++ == 0) request.argument = argument;
    }
    return request;
}

// Reads an OSC 1.0 message, checking every byte it covers.
class MessageReader {
public:
    MessageReader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool AtEnd() const { return at_ == size_; }
    unsigned char Peek() const { return bytes_[at_]; }

    // A zero-terminated string padded with zeros to a multiple of 4 bytes.
    bool String(std::string_view& text) {
        const void* zero = std::memchr(bytes_ + at_, 0, size_ - at_);
        if (zero == nullptr) return false;
        const auto length =
            static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - (bytes_ + at_));
        const std::size_t end = at_ + ((length + 4) & ~std::size_t{3});
        if (end > size_) return false;
        for (std::size_t i = at_ + length; i < end; ++i) {
            if (bytes_[i] != 0) return false;
        }
        text = std::string_view(reinterpret_cast<const char*>(bytes_ + at_), length);
        at_ = end;
        return true;
    }

    bool Int32(std::int32_t& value) {
        if (size_ - at_ < 4) return false;
        const std::uint32_t bits = (std::uint32_t{bytes_[at_]} << 24) |
                                   (std::uint32_t{bytes_[at_ + 1]} << 16) |
                                   (std::uint32_t{bytes_[at_ + 2]} << 8) | std::uint32_t{bytes_[at_ + 3]};
        value = static_cast<std::int32_t>(bits);
        at_ += 4;
        return true;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool ReadMessage(const unsigned char* bytes, std::size_t size, Request& request) {
    if (size % 4 != 0 || bytes[0] != '/') return false;
    MessageReader in(bytes, size);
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
    return in.AtEnd();
}

}  // namespace

RemoteCommand ParseRemoteDatagram(const void* bytes, std::size_t size) {
    if (size == 0 || size > kRemoteDatagramMaxSize) return kIgnored;
    const auto* data = static_cast<const unsigned char*>(bytes);
    const void* firstZero = std::memchr(data, 0, size);
    if (firstZero == nullptr) return kIgnored;
    if (firstZero == data + size - 1) {
        return Interpret(ReadBareCommand(std::string_view(static_cast<const char*>(bytes), size - 1)));
    }
    Request request;
    if (!ReadMessage(data, size, request)) return kIgnored;
    return Interpret(request);
}

}  // namespace kalvero
