// OSC 1.0 messages, written and read in one place so that both sides pad alike:
// - a cue's command text "ADDRESS [ARGUMENT ...]" read into an address and typed
//   arguments, and written as a message (Windows-1252 texts go out as UTF-8);
// - the remote commands: one table of their addresses, read from the datagrams that
//   arrive on the remote control port and written by kvo remote.
// Nothing here allocates, so every step may run while a cue fires or a flood arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kalvero {

// ---- the padding rule ----

// The bytes an OSC string of `length` bytes takes: the bytes, a zero terminator and
// zeros up to the next multiple of 4.
constexpr std::size_t OscStringSize(std::size_t length) {
    return (length + 4) & ~std::size_t{3};
}

// ---- command texts ----

// Room for the message of any command an OscSlot holds (80 bytes, with or without a
// terminator). The longest is "/" and sixteen blank-separated string arguments of bytes
// that take 3 bytes of UTF-8 (such as 0x80, the euro sign): one of three bytes (9 bytes,
// padded to 12) and fifteen of four (12 bytes, padded to 16). That is 4 bytes of
// address, 20 of type tags and 252 of strings. The encoder checks the room all the same.
inline constexpr std::size_t kOscMessageMaxSize = 276;

// One argument of a message, typed as the OSC 1.0 tag it is sent with.
struct OscArgument {
    char type = 's';  // 'i' int32, 'f' float32, 's' string
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string_view text;  // the argument as written; for a quoted string, without its quotes
};

// Types one unquoted argument:
// - optional minus and decimal digits that fit 32 bits: int32 ("-12", "007");
// - a decimal number with a decimal point or an exponent that is finite and at most
//   float32's largest magnitude ("0.75", "1.", ".5", "-0.0", "2e3", "1e-50"): float32,
//   rounded to nearest (so a value below the smallest subnormal becomes a zero of its
//   sign), read without regard to the locale;
// - anything else is a string, among them "+5", "2147483648", "1e999" and "3.5e38"
//   (beyond float32), "nan", "inf" and hexadecimal numbers.
OscArgument TypeOscArgument(std::string_view text);

// A blank separates the address and the arguments of a command text.
constexpr bool IsOscBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a command text. The address is the text up to the first blank; the arguments
// follow, separated by one or more blanks (a space or a tab). An argument that begins
// with a double quote is a string up to the next double quote, blanks included, or to
// the end of the text when the quote is left open; the next argument may start right
// after the closing quote.
class OscCommandText {
public:
    explicit OscCommandText(std::string_view command);

    std::string_view address() const { return address_; }
    // The next argument; false when none is left.
    bool NextArgument(OscArgument& argument);

private:
    std::string_view address_;
    std::string_view rest_;
};

// An OSC address pattern begins with "/".
bool IsOscAddress(std::string_view address);

// Writes the command as an OSC 1.0 message (address, type tag string, arguments; strings
// zero-terminated and zero-padded to a multiple of 4 bytes, numbers big-endian) into
// buffer. The command is Windows-1252, as a show holds it; the address and the strings
// go out as UTF-8. Returns the message's length, or 0 when the address does not begin
// with "/" (the empty command included) or the message would not fit in size bytes.
std::size_t EncodeOscMessage(std::string_view command, unsigned char* buffer, std::size_t size);

// How a message's address and string arguments are sent.
enum class OscTexts : std::uint8_t {
    AsIs,    // the bytes unchanged (texts that are UTF-8 already)
    Cp1252,  // texts of a show, in Windows-1252, sent as UTF-8
};

// A message Kalvero reads or writes: its address and the type tags of its arguments,
// where 'c' stands for a cue number (an int32, or a string of digits for a number
// beyond int32). A new message is one line, such as {"/kalvero/fired", "is"}.
struct OscMessageForm {
    std::string_view address;
    std::string_view tags;
};

// Writes a message of the form with the arguments, which must match its tags in number
// and type ('c' takes 'i' or 's'). Returns its length, or 0 when they do not match or
// the message would not fit in size bytes.
std::size_t WriteOscMessage(const OscMessageForm& form, std::span<const OscArgument> arguments,
                            unsigned char* buffer, std::size_t size, OscTexts texts = OscTexts::AsIs);

// ---- remote commands ----

// A datagram longer than this is no remote command. An OSC 1.0 message "/kalvero/select"
// with a ten-digit string argument takes 32 bytes; a bare command sent by a cue's OSC row
// takes at most 81.
inline constexpr std::size_t kRemoteDatagramMaxSize = 256;

enum class RemoteAction : std::uint8_t {
    Ignored,   // not a remote command: nothing happens, the datagram is counted
    Go,        // what the GO button does, on the selected cue
    GoCue,     // select cueNumber, then GO
    Select,    // select cueNumber and show it
    Next,      // move the selection one row down
    Previous,  // move the selection one row up
    Stop,      // end every waiting AutoCue chain; nothing more fires
};

struct RemoteCommand {
    RemoteAction action = RemoteAction::Ignored;
    std::uint32_t cueNumber = 0;  // for GoCue and Select

    bool operator==(const RemoteCommand&) const = default;
};

// One form of a remote command: its message (no argument, or one cue number, "c") and
// what it does.
struct RemoteCommandForm {
    OscMessageForm message;
    RemoteAction action;
};

inline constexpr std::string_view kRemoteAddressPrefix = "/kalvero/";

// Every remote command, read and written through this one table. An address is
// compared exactly (an OSC address pattern with wildcards matches nothing here).
inline constexpr RemoteCommandForm kRemoteCommandForms[] = {
    {{"/kalvero/go", ""}, RemoteAction::Go},
    {{"/kalvero/go", "c"}, RemoteAction::GoCue},
    {{"/kalvero/select", "c"}, RemoteAction::Select},
    {{"/kalvero/next", ""}, RemoteAction::Next},
    {{"/kalvero/previous", ""}, RemoteAction::Previous},
    {{"/kalvero/stop", ""}, RemoteAction::Stop},
};

// ---- state feedback ----

// What Kalvero tells a feedback port, each after the action it reports.
inline constexpr OscMessageForm kFeedbackFired{"/kalvero/fired", "is"};        // cue number, name
inline constexpr OscMessageForm kFeedbackSelected{"/kalvero/selected", "is"};  // 0 and "" for none
inline constexpr OscMessageForm kFeedbackWait{"/kalvero/wait", "f"};           // seconds, 0 when it ends
inline constexpr OscMessageForm kFeedbackShow{"/kalvero/show", "s"};           // file name, no folder
// A tracking backup's messages on the same port. The heartbeat: show digest, selected
// cue (0 none), the cue a chain waits for (0 none), seconds until it is due.
inline constexpr OscMessageForm kFeedbackAlive{"/kalvero/alive", "iiif"};
// Sent by a machine that has just become the primary: its show digest.
inline constexpr OscMessageForm kFeedbackTakeover{"/kalvero/takeover", "i"};

// A state feedback message as a tracking backup reads it back.
enum class FeedbackKind : std::uint8_t { None, Fired, Selected, Wait, Show, Alive, Takeover };
struct FeedbackMessage {
    FeedbackKind kind = FeedbackKind::None;
    std::uint32_t cueNumber = 0;  // Fired, Selected; Alive: the selected cue
    std::uint32_t digest = 0;     // Alive, Takeover
    std::uint32_t waitCue = 0;    // Alive: the cue a chain waits for, 0 none
    float seconds = 0.0f;         // Wait; Alive: until the waited-for cue is due

    bool operator==(const FeedbackMessage&) const = default;
};

// Reads one of the feedback messages above, checked as ParseRemoteDatagram checks an
// OSC 1.0 message (padding, type tags, nothing after the last argument); kind None for
// anything else. Integers carry cue numbers and digests as their 32 bits.
FeedbackMessage ReadFeedbackMessage(const void* bytes, std::size_t size);
// Writes a feedback message of the given kind (not None or Show) from its fields.
// Returns its length, or 0 when it does not fit.
std::size_t WriteFeedbackMessage(const FeedbackMessage& message, unsigned char* buffer, std::size_t size);

// A cue number is an int32 from 0 to 2147483647, or a string of decimal digits only (no
// sign, no blank, no point; leading zeros allowed) whose value fits 32 bits unsigned.
// Floats, negative numbers and any other type are no cue number. Whether the show holds
// that cue is the window's to decide.
//
// A datagram is read as one of two forms:
// - a bare command, as a cue's OSC row without OSC 1.0 sends it: the text and one zero
//   byte, which is the datagram's only zero byte and its last one. The text is read as
//   "ADDRESS [ARGUMENT ...]" by the command text rule above. Text without its zero byte
//   is no command.
// - otherwise an OSC 1.0 message: a multiple of 4 bytes; the address, then the type tag
//   string (",", ",i" or ",s"; a message of an older sender without a type tag string
//   has no arguments), then the argument; strings zero-terminated and zero-padded, every
//   padding byte zero, and nothing after the last argument.
// Anything else is Ignored: bundles, datagrams longer than kRemoteDatagramMaxSize, bad
// padding, a missing terminator, type tags that do not match the data, an unknown
// address, a missing, extra or unusable argument.
RemoteCommand ParseRemoteDatagram(const void* bytes, std::size_t size);

// Writes the command as the OSC 1.0 message that ParseRemoteDatagram reads back as it:
// a cue number as an int32, or as a string of digits beyond int32. Returns the length,
// or 0 for Ignored or when it would not fit.
std::size_t EncodeRemoteCommand(const RemoteCommand& command, unsigned char* buffer, std::size_t size);

// Writes the remote command named by its address without kRemoteAddressPrefix ("go",
// "select", ...) with the arguments given: an argument that reads as an int32 goes as
// one, any other as a string, unchanged. Returns the length, or 0 when no form of that
// name takes that many arguments or the message would not fit.
std::size_t EncodeRemoteCommand(std::string_view name, std::span<const std::string_view> arguments,
                                unsigned char* buffer, std::size_t size);

}  // namespace kalvero
