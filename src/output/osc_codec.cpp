/*
 * Converts between OSC 1.0 bytes and typed values using caller-owned memory. On the way in,
 * ReadOscPacket splits a datagram through the recursive ReadBundle into spans that point into the
 * packet, so its bytes must outlive the result. ReadFeedbackMessage then decodes a single message
 * by matching its address and tags against a table. On the way out, WriteFeedbackMessage picks a
 * form and its arguments and hands them to WriteOscMessage, which does the byte writing. Failures
 * come back as 0, false or an empty result.
 */
#include "output/osc_codec.h"

#include "output/osc_command_text.h"

#include <time.h>

#include <cmath>

namespace kalvero {

namespace {

constexpr unsigned char kBundleHead[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
// Seconds from 1900, where OSC time tags count from, to 1970.
constexpr std::uint64_t kSecondsFrom1900To1970 = 2208988800u;

std::uint32_t BigEndian32(const unsigned char* at) {
    // Each byte is widened before its shift, since a plain unsigned char would promote to signed
    // int. The caller guarantees four readable bytes.
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
           std::uint32_t{at[3]};
}

// The compared 8 bytes include the terminating zero, so an address such as "#bundles" does not
// match.
bool IsBundle(std::span<const unsigned char> bytes) {
    return bytes.size() >= sizeof kBundleHead &&
           std::memcmp(bytes.data(), kBundleHead, sizeof kBundleHead) == 0;
}

// Opens one bundle at depth (1 the outermost). due: its enclosing bundles are all due.
bool ReadBundle(std::span<const unsigned char> bundle, int depth, bool due, std::uint64_t now,
                OscPacketMessages& out) {
    if (depth > kOscBundleDepthMax || bundle.size() < sizeof kBundleHead + 8 || bundle.size() % 4 != 0)
        return false;
    const std::uint64_t tag =
        (std::uint64_t{BigEndian32(bundle.data() + 8)} << 32) | BigEndian32(bundle.data() + 12);
    // Clearing due leaves out everything nested below and keeps inner bundles from being counted
    // again. The walk still goes on, because a malformed element inside a postponed bundle must
    // reject the whole packet.
    if (due && tag != kOscImmediately && tag > now) {
        due = false;
        ++out.ignored;
    }
    std::size_t at = sizeof kBundleHead + 8;
    if (at == bundle.size() && due) ++out.ignored;  // an empty bundle asks for nothing
    while (at < bundle.size()) {
        if (bundle.size() - at < 4) return false;
        const std::uint32_t size = BigEndian32(bundle.data() + at);
        at += 4;
        // at never exceeds the bundle's size here, so the subtraction cannot wrap; adding size to
        // at instead would need its own overflow check.
        if (size == 0 || size % 4 != 0 || size > bundle.size() - at) return false;
        const std::span<const unsigned char> element = bundle.subspan(at, size);
        at += size;
        if (IsBundle(element)) {
            if (!ReadBundle(element, depth + 1, due, now, out)) return false;
        } else if (due) {
            if (out.count == out.messages.size()) return false;
            out.messages[out.count++] = element;
        }
    }
    return true;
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

std::size_t WriteOscMessage(const OscMessageForm& form, std::span<const OscArgument> arguments,
                            unsigned char* buffer, std::size_t size, OscTexts texts) {
    if (arguments.size() != form.tags.size()) return 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const char want = form.tags[i];
        const char type = arguments[i].type;
        // A mismatch is caught before the first byte is written. Later failures for lack of room
        // also return 0, but may leave a partial message in the buffer.
        if (want == 'c' ? type != 'i' && type != 's' : type != want) return 0;
    }
    OscWriter out(buffer, size);
    if (!out.Text(form.address, texts)) return 0;
    // Padding is measured from the comma: ",is" takes 4 bytes with its terminator, while ",iiif"
    // takes 8.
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

FeedbackMessage ReadFeedbackMessage(const void* bytes, std::size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (size == 0 || size % 4 != 0 || size > kOscMessageMaxSize || data[0] != '/') return {};
    OscReader in(data, size);
    std::string_view address;
    std::string_view tags;
    // AtEnd must come before Peek, which reads without a bounds check.
    if (!in.String(address) || in.AtEnd() || in.Peek() != ',' || !in.String(tags)) return {};
    tags.remove_prefix(1);
    const FeedbackForm* match = nullptr;
    for (const FeedbackForm& f : kFeedbackForms) {
        // Tags must match exactly, which bounds the decoding below: no form has more than three
        // 'i' tags, so ints cannot overflow.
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
            // Strings are checked for termination and padding, then dropped; FeedbackMessage has
            // no field for them.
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
        // The cast keeps the bit pattern: 4294967295 travels as -1 and ReadFeedbackMessage casts
        // it back.
        return OscArgument{'i', static_cast<std::int32_t>(value), 0.0f, {}};
    };
    const OscArgument seconds{'f', 0, message.seconds, {}};
    switch (message.kind) {
        case FeedbackKind::Fired:
        case FeedbackKind::Selected: {
            // The name goes out empty. With the 14-character address padded to 16, the message is
            // 16 + 4 + 4 + 4 = 28 bytes.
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
        // Show ends here too, as its file name cannot be taken from a FeedbackMessage.
        default: return 0;
    }
}

std::uint64_t OscTimeTagNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec) + kSecondsFrom1900To1970;
    // Nanoseconds stay below 2^30, so the shift fits 64 bits. Half a second, 500000000, gives
    // 2^31.
    const auto fraction = (static_cast<std::uint64_t>(now.tv_nsec) << 32) / 1000000000u;
    return (seconds << 32) | fraction;
}

OscPacketMessages ReadOscPacket(std::span<const unsigned char> packet, std::uint64_t now) {
    OscPacketMessages out;
    if (!IsBundle(packet)) {
        out.messages[out.count++] = packet;
        return out;
    }
    if (!ReadBundle(packet, 1, true, now, out)) {
        // ReadBundle appends while it walks, so messages found before the error are discarded
        // here, along with any partial ignored count.
        out = OscPacketMessages{};
        out.ignored = 1;
    }
    return out;
}

}  // namespace kalvero
