#include "output/osc_codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "show/text_codec.h"

namespace kalvero {

namespace {

constexpr char kQuote = '"';
constexpr std::string_view kBlanks = " \t";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Optional minus, then one or more decimal digits.
bool IsDecimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// Digits, decimal point, exponent and signs only (so no "nan", "inf" or hexadecimal),
// with a decimal point or an exponent, and no leading plus.
bool LooksLikeDecimalFloat(std::string_view text) {
    if (text.empty() || text.front() == '+') return false;
    bool pointOrExponent = false;
    for (char c : text) {
        if (c == '.' || c == 'e' || c == 'E') {
            pointOrExponent = true;
        } else if (!IsDigit(c) && c != '-' && c != '+') {
            return false;
        }
    }
    return pointOrExponent;
}

// Whether a decimal number that float32 cannot hold lies below its smallest magnitude
// rather than beyond its largest: the power of ten of its first significant digit is
// negative. The two cases are hundreds of powers apart, so the sign alone decides.
bool BelowFloatRange(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long power = 0;
    const std::size_t point = mantissa.find('.');
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;  // a zero: only its exponent is too large
    const std::size_t integerEnd = point == std::string_view::npos ? mantissa.size() : point;
    power = first < integerEnd ? static_cast<long long>(integerEnd - first - 1)
                               : -static_cast<long long>(first - integerEnd);
    if (e != std::string_view::npos) {
        std::string_view exponent = number.substr(e + 1);
        const bool negative = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        long long value = 0;
        for (const char c : exponent) value = std::min(value * 10 + (c - '0'), 1000000LL);
        power += negative ? -value : value;
    }
    return power < 0;
}

// Writes into the caller's buffer and refuses, rather than overruns, what does not fit.
class MessageWriter {
public:
    MessageWriter(unsigned char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    std::size_t length() const { return at_; }

    bool Byte(unsigned char byte) {
        if (at_ >= size_) return false;
        buffer_[at_++] = byte;
        return true;
    }

    // Ends the string that began at start: its zero terminator, then zeros up to a
    // multiple of 4 bytes.
    bool EndString(std::size_t start) {
        const std::size_t end = start + OscStringSize(at_ - start);
        if (end > size_) return false;
        std::memset(buffer_ + at_, 0, end - at_);
        at_ = end;
        return true;
    }

    // The bytes as they are.
    bool String(std::string_view text) {
        const std::size_t start = at_;
        if (text.size() > size_ - at_) return false;
        std::memcpy(buffer_ + at_, text.data(), text.size());
        at_ += text.size();
        return EndString(start);
    }

    // Windows-1252 bytes as UTF-8.
    bool Utf8String(std::string_view cp1252) {
        const std::size_t start = at_;
        for (const char c : cp1252) {
            char utf8[3];
            const std::size_t n = Cp1252ByteToUtf8(static_cast<unsigned char>(c), utf8);
            if (n > size_ - at_) return false;
            std::memcpy(buffer_ + at_, utf8, n);
            at_ += n;
        }
        return EndString(start);
    }

    bool BigEndian(std::uint32_t value) {
        return Byte(static_cast<unsigned char>(value >> 24)) &&
               Byte(static_cast<unsigned char>(value >> 16)) &&
               Byte(static_cast<unsigned char>(value >> 8)) && Byte(static_cast<unsigned char>(value));
    }

    // A text as it is, or Windows-1252 as UTF-8.
    bool Text(std::string_view text, OscTexts texts) {
        return texts == OscTexts::Cp1252 ? Utf8String(text) : String(text);
    }

    // The argument's data: a number big-endian, a string as a text.
    bool Argument(const OscArgument& argument, OscTexts texts) {
        switch (argument.type) {
            case 'i': return BigEndian(static_cast<std::uint32_t>(argument.intValue));
            case 'f': return BigEndian(std::bit_cast<std::uint32_t>(argument.floatValue));
            default: return Text(argument.text, texts);
        }
    }

private:
    unsigned char* buffer_;
    std::size_t size_;
    std::size_t at_ = 0;
};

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
        const std::size_t end = at_ + OscStringSize(length);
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

// ---- remote commands ----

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
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

RemoteCommand Interpret(const Request& request) {
    if (request.argumentCount > 1) return kIgnored;
    for (const RemoteCommandForm& form : kRemoteCommandForms) {
        const OscMessageForm& message = form.message;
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
    while (request.argumentCount < 2 && command.NextArgument(argument)) {
        if (request.argumentCount++ == 0) request.argument = argument;
    }
    return request;
}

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

const RemoteCommandForm* FindForm(RemoteAction action) {
    for (const RemoteCommandForm& form : kRemoteCommandForms) {
        if (form.action == action) return &form;
    }
    return nullptr;
}

// The feedback messages a backup reads, with the kind each stands for.
struct FeedbackForm {
    const OscMessageForm* form;
    FeedbackKind kind;
};
constexpr FeedbackForm kFeedbackForms[] = {
    {&kFeedbackFired, FeedbackKind::Fired}, {&kFeedbackSelected, FeedbackKind::Selected},
    {&kFeedbackWait, FeedbackKind::Wait},   {&kFeedbackShow, FeedbackKind::Show},
    {&kFeedbackAlive, FeedbackKind::Alive}, {&kFeedbackTakeover, FeedbackKind::Takeover},
};

}  // namespace

FeedbackMessage ReadFeedbackMessage(const void* bytes, std::size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (size == 0 || size % 4 != 0 || size > kOscMessageMaxSize || data[0] != '/') return {};
    MessageReader in(data, size);
    std::string_view address;
    std::string_view tags;
    if (!in.String(address) || in.AtEnd() || in.Peek() != ',' || !in.String(tags)) return {};
    tags.remove_prefix(1);
    const FeedbackForm* match = nullptr;
    for (const FeedbackForm& f : kFeedbackForms) {
        if (f.form->address == address && f.form->tags == tags) match = &f;
    }
    if (match == nullptr) return {};
    std::uint32_t ints[3] = {};
    int intCount = 0;
    float seconds = 0.0f;
    for (const char tag : tags) {
        std::int32_t value = 0;
        std::string_view text;
        switch (tag) {
            case 'i':
                if (!in.Int32(value)) return {};
                ints[intCount++] = static_cast<std::uint32_t>(value);
                break;
            case 'f':
                if (!in.Int32(value)) return {};
                seconds = std::bit_cast<float>(value);
                break;
            default:
                if (!in.String(text)) return {};
                break;
        }
    }
    if (!in.AtEnd() || !std::isfinite(seconds)) return {};
    FeedbackMessage message;
    message.kind = match->kind;
    message.seconds = seconds;
    switch (match->kind) {
        case FeedbackKind::Fired:
        case FeedbackKind::Selected: message.cueNumber = ints[0]; break;
        case FeedbackKind::Alive:
            message.digest = ints[0];
            message.cueNumber = ints[1];
            message.waitCue = ints[2];
            break;
        case FeedbackKind::Takeover: message.digest = ints[0]; break;
        default: break;
    }
    return message;
}

std::size_t WriteFeedbackMessage(const FeedbackMessage& message, unsigned char* buffer, std::size_t size) {
    const auto integer = [](std::uint32_t value) {
        return OscArgument{'i', static_cast<std::int32_t>(value), 0.0f, {}};
    };
    const OscArgument seconds{'f', 0, message.seconds, {}};
    switch (message.kind) {
        case FeedbackKind::Fired:
        case FeedbackKind::Selected: {
            const OscArgument arguments[] = {integer(message.cueNumber), {'s', 0, 0.0f, {}}};
            return WriteOscMessage(message.kind == FeedbackKind::Fired ? kFeedbackFired : kFeedbackSelected,
                                   arguments, buffer, size);
        }
        case FeedbackKind::Wait: return WriteOscMessage(kFeedbackWait, {&seconds, 1}, buffer, size);
        case FeedbackKind::Alive: {
            const OscArgument arguments[] = {integer(message.digest), integer(message.cueNumber),
                                             integer(message.waitCue), seconds};
            return WriteOscMessage(kFeedbackAlive, arguments, buffer, size);
        }
        case FeedbackKind::Takeover: {
            const OscArgument digest = integer(message.digest);
            return WriteOscMessage(kFeedbackTakeover, {&digest, 1}, buffer, size);
        }
        default: return 0;
    }
}

OscArgument TypeOscArgument(std::string_view text) {
    OscArgument argument;
    argument.text = text;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (IsDecimalInteger(text)) {
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc{} && end == last) {
            argument.type = 'i';
            argument.intValue = value;
        }
        // Beyond 32 bits: a string, as written.
        return argument;
    }
    if (LooksLikeDecimalFloat(text)) {
        // from_chars reads the C locale's format whatever the process locale is, and
        // rounds to nearest; it refuses values that float32 cannot hold, in either
        // direction. Those below its smallest magnitude round to a zero of their sign.
        float value = 0.0f;
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        if (end != last) return argument;
        if (error == std::errc{} && std::isfinite(value)) {
            argument.type = 'f';
            argument.floatValue = value;
        } else if (error == std::errc::result_out_of_range && BelowFloatRange(text)) {
            argument.type = 'f';
            argument.floatValue = text.front() == '-' ? -0.0f : 0.0f;
        }
    }
    return argument;
}

OscCommandText::OscCommandText(std::string_view command) {
    const std::size_t blank = command.find_first_of(kBlanks);
    address_ = command.substr(0, blank);
    rest_ = blank == std::string_view::npos ? std::string_view{} : command.substr(blank);
}

bool OscCommandText::NextArgument(OscArgument& argument) {
    const std::size_t start = rest_.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        rest_ = {};
        return false;
    }
    rest_.remove_prefix(start);
    if (rest_.front() == kQuote) {
        const std::size_t close = rest_.find(kQuote, 1);
        argument = OscArgument{};
        if (close == std::string_view::npos) {
            // A quote left open takes the rest of the text, trailing blanks included.
            argument.text = rest_.substr(1);
            rest_ = {};
        } else {
            argument.text = rest_.substr(1, close - 1);
            rest_.remove_prefix(close + 1);
        }
        return true;
    }
    const std::size_t end = rest_.find_first_of(kBlanks);
    argument = TypeOscArgument(rest_.substr(0, end));
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end);
    return true;
}

bool IsOscAddress(std::string_view address) {
    return !address.empty() && address.front() == '/';
}

std::size_t EncodeOscMessage(std::string_view command, unsigned char* buffer, std::size_t size) {
    OscCommandText text(command);
    if (!IsOscAddress(text.address())) return 0;
    MessageWriter out(buffer, size);
    if (!out.Text(text.address(), OscTexts::Cp1252)) return 0;

    // The type tag string; the arguments are read twice rather than kept anywhere.
    const std::size_t tagsAt = out.length();
    if (!out.Byte(',')) return 0;
    OscCommandText tags = text;
    OscArgument argument;
    while (tags.NextArgument(argument)) {
        if (!out.Byte(static_cast<unsigned char>(argument.type))) return 0;
    }
    if (!out.EndString(tagsAt)) return 0;

    while (text.NextArgument(argument)) {
        if (!out.Argument(argument, OscTexts::Cp1252)) return 0;
    }
    return out.length();
}

std::size_t WriteOscMessage(const OscMessageForm& form, std::span<const OscArgument> arguments,
                            unsigned char* buffer, std::size_t size, OscTexts texts) {
    if (arguments.size() != form.tags.size()) return 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const char want = form.tags[i];
        const char type = arguments[i].type;
        if (want == 'c' ? type != 'i' && type != 's' : type != want) return 0;
    }
    MessageWriter out(buffer, size);
    if (!out.Text(form.address, texts)) return 0;
    const std::size_t tagsAt = out.length();
    if (!out.Byte(',')) return 0;
    for (const OscArgument& argument : arguments) {
        if (!out.Byte(static_cast<unsigned char>(argument.type))) return 0;
    }
    if (!out.EndString(tagsAt)) return 0;
    for (const OscArgument& argument : arguments) {
        if (!out.Argument(argument, texts)) return 0;
    }
    return out.length();
}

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

std::size_t EncodeRemoteCommand(const RemoteCommand& command, unsigned char* buffer, std::size_t size) {
    const RemoteCommandForm* form = FindForm(command.action);
    if (form == nullptr) return 0;
    if (form->message.tags.empty()) return WriteOscMessage(form->message, {}, buffer, size);
    OscArgument cue;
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
        if (TypeOscArgument(arguments[0]).type == 'i') argument = TypeOscArgument(arguments[0]);
    }
    for (const RemoteCommandForm& form : kRemoteCommandForms) {
        const OscMessageForm& message = form.message;
        if (!message.address.starts_with(kRemoteAddressPrefix) ||
            message.address.substr(kRemoteAddressPrefix.size()) != name ||
            arguments.size() != message.tags.size()) {
            continue;
        }
        return WriteOscMessage(message, {&argument, arguments.size()}, buffer, size);
    }
    return 0;
}

}  // namespace kalvero
