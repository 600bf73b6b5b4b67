#include "tools/show_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "show/show_extensions.h"
#include "show/text_codec.h"
#include "tools/json_repeated_members.h"
#include "tools/terminal_text.h"

namespace kalvero {

namespace {

constexpr std::uint64_t kUint32Max = 0xFFFFFFFFu;
constexpr std::size_t kReservedSize = sizeof(ShowHeader::reserved);

// ---- the fields ----

// What a member's value stands for.
enum class FieldKind : std::uint8_t {
    Number,  // an unsigned integer of `size` bytes (1, 2 or 4)
    Text,    // a Windows-1252 text field `size` bytes wide, as UTF-8
    Tail,    // the bytes after that text's terminator, in hexadecimal; only where not zero
    Named,   // a field of the extension block whose value has a text (an address, a GO
             // kind's name): that text, or a number where the value has none
};

// Whether a member is always there.
enum class Presence : std::uint8_t {
    Required,         // always written and read; a Tail, though, only where it holds bytes
    OmittedWhenZero,  // a Number written only when not zero; when missing, its bytes stay as they are
};

// One member of a JSON object and the bytes it stands for in its record: at
// offset + stride x index, where index is the record's entry in a table that the
// header repeats (the OSC port table). A Tail names the same bytes as its Text and
// follows it. Both the writer and the reader go through these tables, so a new field
// is one line in one of them.
struct Field {
    const char* key;
    FieldKind kind;
    std::size_t offset;
    std::size_t size;
    std::size_t stride = 0;
    Presence presence = Presence::Required;
    std::size_t extension = 0;  // a Named field: its entry in the block's table
};

constexpr Field kCueFields[] = {
    {"number", FieldKind::Number, offsetof(CueRecord, number), sizeof(CueRecord::number)},
    {"name", FieldKind::Text, offsetof(CueRecord, name), kCueNameSize},
    {"nameTail", FieldKind::Tail, offsetof(CueRecord, name), kCueNameSize},
    {"autoTime", FieldKind::Number, offsetof(CueRecord, autoTime), sizeof(CueRecord::autoTime)},
};
// The members of a cue that hold its slots, after its fields.
constexpr const char* kCueSlotKeys[] = {"midi", "osc"};

constexpr Field kMidiSlotFields[] = {
    {"enabled", FieldKind::Number, offsetof(MidiSlot, enabled), sizeof(MidiSlot::enabled)},
    {"channel", FieldKind::Number, offsetof(MidiSlot, channel), sizeof(MidiSlot::channel)},
    {"message", FieldKind::Number, offsetof(MidiSlot, message), sizeof(MidiSlot::message)},
    {"data1", FieldKind::Number, offsetof(MidiSlot, data1), sizeof(MidiSlot::data1)},
    {"data2", FieldKind::Number, offsetof(MidiSlot, data2), sizeof(MidiSlot::data2)},
};

constexpr Field kOscSlotFields[] = {
    {"enabled", FieldKind::Number, offsetof(OscSlot, enabled), sizeof(OscSlot::enabled)},
    {"port", FieldKind::Number, offsetof(OscSlot, port), sizeof(OscSlot::port)},
    {"portFlags", FieldKind::Number, offsetof(OscSlot, portFlags), sizeof(OscSlot::portFlags)},
    {"command", FieldKind::Text, offsetof(OscSlot, command), kOscCommandSize},
    {"commandTail", FieldKind::Tail, offsetof(OscSlot, command), kOscCommandSize},
};

// One entry of the header's OSC port table.
constexpr Field kOscPortFields[] = {
    {"name", FieldKind::Text, offsetof(ShowHeader, oscPortNames), kHeaderNameSize, kHeaderNameSize},
    {"port", FieldKind::Number, offsetof(ShowHeader, oscPorts), sizeof(ShowHeader::oscPorts[0]),
     sizeof(ShowHeader::oscPorts[0])},
    {"flags", FieldKind::Number, offsetof(ShowHeader, oscPortFlags), sizeof(ShowHeader::oscPortFlags[0]),
     sizeof(ShowHeader::oscPortFlags[0])},
    {"nameTail", FieldKind::Tail, offsetof(ShowHeader, oscPortNames), kHeaderNameSize, kHeaderNameSize},
};

// The extension block's fields, by name, at their places in the header's reserved
// bytes, as the block's own table gives them; the fields after the first three are named
// only where they are not zero. The block's bytes from kExtensionRestAt on follow as one
// run, "reserved"; a field there that has its own member leaves zeros in the run where it
// is named, so every byte has one place, and a dump without the member (an older one, or
// a field at zero) carries the field's bytes in the run.
constexpr auto kExtensionMembers = [] {
    std::array<Field, kExtensionFieldCount> fields{};
    for (std::size_t i = 0; i < kExtensionFieldCount; ++i) {
        const ExtensionField& e = kExtensionFields[i];
        fields[i] = {e.key,
                     e.value == ExtensionValue::Number ? FieldKind::Number : FieldKind::Named,
                     ExtensionFieldAt(i),
                     e.size,
                     0,
                     e.alwaysNamed ? Presence::Required : Presence::OmittedWhenZero,
                     i};
    }
    return fields;
}();
constexpr const char* kExtensionRestKey = "reserved";
constexpr std::size_t kExtensionRestSize = kReservedSize - kExtensionRestAt;

// Numbers are read and written as 1, 2 or 4 bytes.
constexpr bool NumberSizesFit(std::span<const Field> fields) {
    for (const Field& field : fields) {
        if ((field.kind == FieldKind::Number || field.kind == FieldKind::Named) && field.size != 1 &&
            field.size != 2 && field.size != 4)
            return false;
    }
    return true;
}
static_assert(NumberSizesFit(kCueFields) && NumberSizesFit(kMidiSlotFields) &&
              NumberSizesFit(kOscSlotFields) && NumberSizesFit(kOscPortFields) &&
              NumberSizesFit(kExtensionMembers));

// Only a number can be left out, and the extension block's fields lie after its tag
// and within the reserved bytes.
constexpr bool OnlyNumbersOptional(std::span<const Field> fields) {
    for (const Field& field : fields) {
        if (field.presence != Presence::Required && field.kind != FieldKind::Number &&
            field.kind != FieldKind::Named)
            return false;
    }
    return true;
}
constexpr bool ExtensionFieldsFit() {
    for (const Field& field : kExtensionMembers) {
        if (field.offset < sizeof kExtensionTag || field.offset + field.size > kReservedSize) return false;
    }
    return true;
}
static_assert(OnlyNumbersOptional(kCueFields) && OnlyNumbersOptional(kMidiSlotFields) &&
              OnlyNumbersOptional(kOscSlotFields) && OnlyNumbersOptional(kOscPortFields) &&
              OnlyNumbersOptional(kExtensionMembers) && ExtensionFieldsFit());

std::uint64_t NumberMax(const Field& field) {
    return field.size >= 4 ? kUint32Max : (std::uint64_t{1} << (8 * field.size)) - 1;
}

std::uint32_t LoadNumber(const unsigned char* at, std::size_t size) {
    switch (size) {
        case 1: return *at;
        case 2: {
            std::uint16_t n = 0;
            std::memcpy(&n, at, sizeof n);
            return n;
        }
        default: {
            std::uint32_t n = 0;
            std::memcpy(&n, at, sizeof n);
            return n;
        }
    }
}

void StoreNumber(unsigned char* at, std::size_t size, std::uint32_t value) {
    switch (size) {
        case 1: *at = static_cast<std::uint8_t>(value); break;
        case 2: {
            const auto n = static_cast<std::uint16_t>(value);
            std::memcpy(at, &n, sizeof n);
            break;
        }
        default: std::memcpy(at, &value, sizeof value);
    }
}

// ---- writing ----

std::string JsonString(std::string_view utf8) {
    return "\"" + EscapeControls(utf8, true) + "\"";
}

std::string TextJson(const char* field, std::size_t width) {
    return JsonString(Cp1252ToUtf8(FieldText(field, width)));
}

// Bytes as lower-case hexadecimal, without the zero bytes at the end.
std::string HexTrimmed(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    while (size > 0 && bytes[size - 1] == 0) --size;
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

// The bytes a text field holds after the text's terminator; "" when they are all zero
// or the text fills the field.
std::string TailHex(const char* field, std::size_t width) {
    const std::size_t length = FieldText(field, width).size();
    if (length + 1 >= width) return {};
    return HexTrimmed(reinterpret_cast<const unsigned char*>(field) + length + 1, width - length - 1);
}

// Whether the writer names a field of the record: not when it may be left out and is zero.
bool FieldWritten(const Field& field, const unsigned char* at) {
    return field.presence == Presence::Required || LoadNumber(at, field.size) != 0;
}

// The members the fields give for a record, `"key": value` joined by ", "; a tail
// only where it holds bytes, an optional number only where it is not zero.
std::string MembersJson(std::span<const Field> fields, const void* record, int index = 0) {
    std::string json;
    for (const Field& field : fields) {
        const auto* at = static_cast<const unsigned char*>(record) + field.offset +
                         field.stride * static_cast<std::size_t>(index);
        std::string value;
        switch (field.kind) {
            case FieldKind::Number:
                if (!FieldWritten(field, at)) continue;
                value = std::to_string(LoadNumber(at, field.size));
                break;
            case FieldKind::Named: {
                if (!FieldWritten(field, at)) continue;
                const ExtensionField& e = kExtensionFields[field.extension];
                const std::string text = ExtensionFieldText(e, LoadNumber(at, field.size));
                std::uint32_t named = 0;
                value = ExtensionFieldFromText(e, text, named) ? JsonString(text) : text;
                break;
            }
            case FieldKind::Text: value = TextJson(reinterpret_cast<const char*>(at), field.size); break;
            case FieldKind::Tail: {
                const std::string tail = TailHex(reinterpret_cast<const char*>(at), field.size);
                if (tail.empty()) continue;
                value = "\"" + tail + "\"";
                break;
            }
        }
        json += std::string(json.empty() ? "\"" : ", \"") + field.key + "\": " + value;
    }
    return json;
}

// A member of the top level on a line of its own.
std::string TopLine(const char* key, const std::string& json) {
    return std::string("  \"") + key + "\": " + json + ",\n";
}

// The reserved bytes: the extension block's fields by name when its tag is there
// (with the rest of the block where it is not zero), else the bytes themselves
// when they are not zero.
std::string ReservedJson(const ShowHeader& header) {
    switch (ReadExtensionBlockState(header)) {
        case ExtensionBlockState::Empty: return {};
        case ExtensionBlockState::Foreign:
            return TopLine("reserved", "\"" + HexTrimmed(header.reserved, kReservedSize) + "\"");
        case ExtensionBlockState::Present: break;
    }
    std::string json = "{" + MembersJson(kExtensionMembers, header.reserved);
    // The run leaves out (as zeros) the bytes of the fields just named.
    unsigned char run[kExtensionRestSize];
    std::memcpy(run, header.reserved + kExtensionRestAt, sizeof run);
    for (const Field& field : kExtensionMembers) {
        if (field.offset >= kExtensionRestAt && FieldWritten(field, header.reserved + field.offset))
            std::memset(run + (field.offset - kExtensionRestAt), 0, field.size);
    }
    const std::string rest = HexTrimmed(run, sizeof run);
    if (!rest.empty()) json += std::string(", \"") + kExtensionRestKey + "\": \"" + rest + "\"";
    return TopLine("extensions", json + "}");
}

void AppendCue(std::string& out, const CueRecord& cue) {
    out += "    {" + MembersJson(kCueFields, &cue) + ",\n";
    out += std::string("     \"") + kCueSlotKeys[0] + "\": [";
    for (int s = 0; s < kMidiSlotCount; ++s) {
        out += std::string(s ? ", " : "") + "{" + MembersJson(kMidiSlotFields, &cue.midi[s]) + "}";
    }
    out += std::string("],\n     \"") + kCueSlotKeys[1] + "\": [";
    for (int s = 0; s < kOscSlotCount; ++s) {
        out += std::string(s ? ", " : "") + "{" + MembersJson(kOscSlotFields, &cue.osc[s]) + "}";
    }
    out += "]}";
}

// ---- reading ----

std::string Member(const std::string& path, const char* key) {
    return path + "." + key;
}

std::string Index(const std::string& path, qsizetype index) {
    return path + "[" + std::to_string(index) + "]";
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Reads JSON values into show records; the first failure is kept as "PATH: reason".
class JsonReader {
public:
    explicit JsonReader(std::string& error) : error_(error) {}

    bool Fail(const std::string& path, const std::string& reason) {
        error_ = path + ": " + reason;
        return false;
    }

    // An object with exactly the members the fields, `extra` and `optional` name: every
    // field's member except tails and those that may be left out, and every one of
    // `extra`, is required.
    bool Object(const QJsonValue& value, const std::string& path, std::span<const Field> fields,
                std::initializer_list<const char*> extra, QJsonObject& object,
                std::initializer_list<const char*> optional = {}) {
        if (!value.isObject()) return Fail(path, "not an object");
        object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString& key = it.key();
            const auto named = [&key](const char* name) { return key == QLatin1String(name); };
            if (std::none_of(fields.begin(), fields.end(),
                             [&named](const Field& field) { return named(field.key); }) &&
                std::none_of(extra.begin(), extra.end(), named) &&
                std::none_of(optional.begin(), optional.end(), named)) {
                // The name comes from the input: never let it reach a terminal raw.
                return Fail(path + "." + QuoteInput(key.toStdString()), "unknown member");
            }
        }
        for (const Field& field : fields) {
            if (field.kind != FieldKind::Tail && field.presence == Presence::Required &&
                !object.contains(QLatin1String(field.key)))
                return Fail(Member(path, field.key), "missing");
        }
        for (const char* name : extra) {
            if (!object.contains(QLatin1String(name))) return Fail(Member(path, name), "missing");
        }
        return true;
    }

    // The fields' members of object into the record (entry `index` of its table); a
    // field that may be left out and is missing leaves its bytes as they are.
    bool Fields(const QJsonObject& object, const std::string& path, std::span<const Field> fields,
                void* record, int index = 0) {
        for (const Field& field : fields) {
            auto* at = static_cast<unsigned char*>(record) + field.offset +
                       field.stride * static_cast<std::size_t>(index);
            const QJsonValue value = object.value(QLatin1String(field.key));
            if (field.presence != Presence::Required && value.isUndefined()) continue;
            const std::string where = Member(path, field.key);
            switch (field.kind) {
                case FieldKind::Number: {
                    std::uint64_t number = 0;
                    if (!Unsigned(value, where, NumberMax(field), number)) return false;
                    StoreNumber(at, field.size, static_cast<std::uint32_t>(number));
                    break;
                }
                case FieldKind::Named: {
                    std::uint32_t number = 0;
                    if (!NamedValue(value, where, field, number)) return false;
                    StoreNumber(at, field.size, number);
                    break;
                }
                case FieldKind::Text:
                    if (!Text(value, where, reinterpret_cast<char*>(at), field.size)) return false;
                    break;
                case FieldKind::Tail:
                    if (!value.isUndefined() && !Tail(value, where, reinterpret_cast<char*>(at), field.size))
                        return false;
                    break;
            }
        }
        return true;
    }

    // An array of exactly `size` elements.
    bool Array(const QJsonValue& value, const std::string& path, qsizetype size, QJsonArray& array) {
        if (!value.isArray() || value.toArray().size() != size) {
            return Fail(path, "not an array of " + std::to_string(size));
        }
        array = value.toArray();
        return true;
    }

    bool Unsigned(const QJsonValue& value, const std::string& path, std::uint64_t max,
                  std::uint64_t& number) {
        const qint64 n = value.isDouble() ? value.toInteger(-1) : -1;
        if (n < 0 || static_cast<std::uint64_t>(n) > max) {
            return Fail(path, "not an integer in 0.." + std::to_string(max));
        }
        number = static_cast<std::uint64_t>(n);
        return true;
    }

    // The value of a Named field: the text of one of its values or, for a GO kind, a
    // number (the kinds without a name, which a file may hold).
    bool NamedValue(const QJsonValue& value, const std::string& path, const Field& field,
                    std::uint32_t& number) {
        const ExtensionField& e = kExtensionFields[field.extension];
        if (value.isString() && ExtensionFieldFromText(e, value.toString().toStdString(), number))
            return true;
        if (e.value == ExtensionValue::GoKind) {
            std::string names;
            for (const char* name : kMidiGoKindNames) {
                if (name != nullptr) names += std::string(names.empty() ? "\"" : ", \"") + name + "\"";
            }
            std::uint64_t n = 0;
            if (value.isDouble()) {
                if (!Unsigned(value, path, NumberMax(field), n)) return false;
                number = static_cast<std::uint32_t>(n);
                return true;
            }
            return Fail(path,
                        "not one of " + names + " or an integer in 0.." + std::to_string(NumberMax(field)));
        }
        return Fail(path, "not an IPv4 address in dotted decimal");
    }

    // A text into a zero-filled field: its Windows-1252 bytes, then a terminator when
    // there is room for one (a text may fill the field, as in a file).
    bool Text(const QJsonValue& value, const std::string& path, char* field, std::size_t width) {
        if (!value.isString()) return Fail(path, "not a string");
        const QString text = value.toString();
        for (const char32_t c : text.toUcs4()) {
            if (c == 0) return Fail(path, "holds a NUL character");
            if (!Cp1252Holds(c)) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                return Fail(path, std::string(code) + " cannot be stored in Windows-1252");
            }
        }
        const std::string bytes = Utf8ToCp1252(text.toStdString());
        if (bytes.size() > width) {
            return Fail(path, std::to_string(bytes.size()) + " bytes, more than the field's " +
                                  std::to_string(width));
        }
        std::memcpy(field, bytes.data(), bytes.size());
        return true;
    }

    // Hexadecimal bytes into the first of `room` zero bytes.
    bool Bytes(const QJsonValue& value, const std::string& path, unsigned char* bytes, std::size_t room) {
        const QString hex = value.toString();
        bool valid = value.isString() && hex.size() % 2 == 0;
        for (qsizetype i = 0; valid && i < hex.size(); ++i) valid = HexDigit(hex[i]) >= 0;
        if (!valid) return Fail(path, "not bytes in hexadecimal");
        const std::size_t size = static_cast<std::size_t>(hex.size() / 2);
        if (size > room) {
            return Fail(path,
                        std::to_string(size) + " bytes, more than the " + std::to_string(room) + " there");
        }
        for (std::size_t i = 0; i < size; ++i) {
            const auto at = static_cast<qsizetype>(2 * i);
            bytes[i] = static_cast<unsigned char>(HexDigit(hex[at]) << 4 | HexDigit(hex[at + 1]));
        }
        return true;
    }

    // The bytes after the terminator of the text already in the field.
    bool Tail(const QJsonValue& value, const std::string& path, char* field, std::size_t width) {
        const std::size_t length = FieldText(field, width).size();
        const std::size_t room = length < width ? width - length - 1 : 0;
        return Bytes(value, path, reinterpret_cast<unsigned char*>(field) + length + 1, room);
    }

    // The member `key` of object as the text of a field, with its tail when `tailKey`
    // is there.
    bool TextMember(const QJsonObject& object, const std::string& path, const char* key, const char* tailKey,
                    char* field, std::size_t width) {
        if (!Text(object.value(QLatin1String(key)), Member(path, key), field, width)) return false;
        const QJsonValue tail = object.value(QLatin1String(tailKey));
        return tail.isUndefined() || Tail(tail, Member(path, tailKey), field, width);
    }

private:
    std::string& error_;
};

// The block into the header's reserved bytes (all zero): the tag, the run, then the
// fields by name. A field named by its member must be zero in the run, or the JSON
// would give its bytes twice.
bool ReadExtensions(JsonReader& r, const QJsonValue& value, ShowHeader& header) {
    const std::string path = "$.extensions";
    const std::string restPath = Member(path, kExtensionRestKey);
    QJsonObject object;
    if (!r.Object(value, path, kExtensionMembers, {}, object, {kExtensionRestKey})) return false;
    std::memcpy(header.reserved, kExtensionTag, sizeof kExtensionTag);
    const QJsonValue rest = object.value(QLatin1String(kExtensionRestKey));
    if (!rest.isUndefined() &&
        !r.Bytes(rest, restPath, header.reserved + kExtensionRestAt, kExtensionRestSize))
        return false;
    for (const Field& field : kExtensionMembers) {
        if (field.offset < kExtensionRestAt || !object.contains(QLatin1String(field.key))) continue;
        const unsigned char* at = header.reserved + field.offset;
        if (std::any_of(at, at + field.size, [](unsigned char b) { return b != 0; })) {
            return r.Fail(Member(path, field.key),
                          "not allowed beside " + restPath + ", which holds these bytes too (not zero)");
        }
    }
    return r.Fields(object, path, kExtensionMembers, header.reserved);
}

bool ReadHeader(JsonReader& r, const QJsonObject& root, ShowHeader& header) {
    const std::string path = "$";
    if (!r.TextMember(root, path, "magic", "magicTail", header.magic, sizeof header.magic)) return false;
    if (FieldText(header.magic) != kShowMagic) {
        return r.Fail("$.magic", std::string("not \"") + kShowMagic + "\"");
    }
    if (!r.TextMember(root, path, "version", "versionTail", header.version, sizeof header.version))
        return false;
    if (FieldText(header.version) != kShowVersion) {
        return r.Fail("$.version", std::string("not \"") + kShowVersion + "\"");
    }

    const QJsonValue reserved = root.value(QLatin1String("reserved"));
    const QJsonValue extensions = root.value(QLatin1String("extensions"));
    if (!reserved.isUndefined() && !extensions.isUndefined()) {
        return r.Fail("$.reserved", "not allowed beside $.extensions, which holds these bytes");
    }
    if (!reserved.isUndefined() && !r.Bytes(reserved, "$.reserved", header.reserved, kReservedSize))
        return false;
    if (!extensions.isUndefined() && !ReadExtensions(r, extensions, header)) return false;

    QJsonArray names;
    if (!r.Array(root.value(QLatin1String("channelNames")), "$.channelNames", kChannelCount, names))
        return false;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!r.Text(names[c], Index("$.channelNames", c), header.channelNames[c], kHeaderNameSize))
            return false;
    }
    const QJsonValue tails = root.value(QLatin1String("channelNameTails"));
    if (!tails.isUndefined()) {
        QJsonArray array;
        if (!r.Array(tails, "$.channelNameTails", kChannelCount, array)) return false;
        for (int c = 0; c < kChannelCount; ++c) {
            if (!r.Tail(array[c], Index("$.channelNameTails", c), header.channelNames[c], kHeaderNameSize)) {
                return false;
            }
        }
    }

    QJsonArray ports;
    if (!r.Array(root.value(QLatin1String("oscPorts")), "$.oscPorts", kOscPortCount, ports)) return false;
    for (int k = 0; k < kOscPortCount; ++k) {
        const std::string at = Index("$.oscPorts", k);
        QJsonObject port;
        if (!r.Object(ports[k], at, kOscPortFields, {}, port) ||
            !r.Fields(port, at, kOscPortFields, &header, k))
            return false;
    }
    return true;
}

// The slots of one kind: an array of exactly `count` objects of the fields.
template <typename Slot>
bool ReadSlots(JsonReader& r, const QJsonObject& cue, const std::string& path, const char* key,
               std::span<const Field> fields, Slot* records, int count) {
    const std::string where = Member(path, key);
    QJsonArray array;
    if (!r.Array(cue.value(QLatin1String(key)), where, count, array)) return false;
    for (int s = 0; s < count; ++s) {
        const std::string at = Index(where, s);
        QJsonObject slot;
        if (!r.Object(array[s], at, fields, {}, slot) || !r.Fields(slot, at, fields, &records[s]))
            return false;
    }
    return true;
}

bool ReadCue(JsonReader& r, const QJsonValue& value, const std::string& path, CueRecord& cue) {
    std::memset(&cue, 0, sizeof cue);
    QJsonObject object;
    return r.Object(value, path, kCueFields, {kCueSlotKeys[0], kCueSlotKeys[1]}, object) &&
           r.Fields(object, path, kCueFields, &cue) &&
           ReadSlots(r, object, path, kCueSlotKeys[0], kMidiSlotFields, cue.midi, kMidiSlotCount) &&
           ReadSlots(r, object, path, kCueSlotKeys[1], kOscSlotFields, cue.osc, kOscSlotCount);
}

bool ReadCues(JsonReader& r, const QJsonValue& value, CueTable& table) {
    if (!value.isArray()) return r.Fail("$.cues", "not an array");
    const QJsonArray cues = value.toArray();
    if (cues.size() > kCueTableCapacity) {
        return r.Fail("$.cues", "more than " + std::to_string(kCueTableCapacity) + " cues");
    }
    // The records go into the table as the show file holds them, in the order given:
    // the file reader takes a show whose cues are out of order or share a number (the
    // table sorts them when a cue is added), so its dump loads back too.
    for (qsizetype i = 0; i < cues.size(); ++i) {
        if (!ReadCue(r, cues[i], Index("$.cues", i), table.records()[i])) return false;
    }
    table.SetCountFromFile(static_cast<int>(cues.size()));
    return true;
}

}  // namespace

std::string ShowToJson(const ShowHeader& header, const CueTable& table) {
    std::string out = "{\n";
    out += TopLine("magic", TextJson(header.magic, sizeof header.magic));
    if (const std::string tail = TailHex(header.magic, sizeof header.magic); !tail.empty()) {
        out += TopLine("magicTail", "\"" + tail + "\"");
    }
    out += TopLine("version", TextJson(header.version, sizeof header.version));
    if (const std::string tail = TailHex(header.version, sizeof header.version); !tail.empty()) {
        out += TopLine("versionTail", "\"" + tail + "\"");
    }
    out += ReservedJson(header);

    out += "  \"channelNames\": [";
    std::string tails;
    bool anyTail = false;
    for (int c = 0; c < kChannelCount; ++c) {
        out += (c ? ", " : "") + TextJson(header.channelNames[c], kHeaderNameSize);
        const std::string tail = TailHex(header.channelNames[c], kHeaderNameSize);
        anyTail = anyTail || !tail.empty();
        tails += (c ? ", \"" : "\"") + tail + "\"";
    }
    out += "],\n";
    if (anyTail) out += "  \"channelNameTails\": [" + tails + "],\n";

    out += "  \"oscPorts\": [\n";
    for (int k = 0; k < kOscPortCount; ++k) {
        out += "    {" + MembersJson(kOscPortFields, &header, k) + "}";
        out += k + 1 < kOscPortCount ? ",\n" : "\n";
    }
    out += "  ],\n  \"cues\": [";
    for (int i = 0; i < table.count(); ++i) {
        out += i ? ",\n" : "\n";
        AppendCue(out, table.records()[i]);
    }
    out += table.count() ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

bool ShowFromJson(std::string_view json, ShowHeader& header, CueTable& table, std::string& error) {
    QJsonParseError parse{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parse);
    if (parse.error != QJsonParseError::NoError) {
        const auto offset = std::min(static_cast<std::size_t>(std::max(parse.offset, 0)), json.size());
        const std::string_view before = json.substr(0, offset);
        const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                parse.errorString().toStdString();
        return false;
    }
    JsonReader r(error);
    if (!document.isObject()) return r.Fail("$", "not an object");
    if (std::string path; FindRepeatedMember(json, path)) return r.Fail(path, "repeated member");
    std::memset(&header, 0, sizeof header);
    table.Clear();
    QJsonObject root;
    return r.Object(document.object(), "$", {}, {"magic", "version", "channelNames", "oscPorts", "cues"},
                    root, {"magicTail", "versionTail", "reserved", "extensions", "channelNameTails"}) &&
           ReadHeader(r, root, header) && ReadCues(r, root.value(QLatin1String("cues")), table);
}

}  // namespace kalvero
