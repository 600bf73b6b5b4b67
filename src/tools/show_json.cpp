#include "tools/show_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "show/show_extensions.h"
#include "show/text_codec.h"

namespace kalvero {

namespace {

constexpr std::uint64_t kUint32Max = 0xFFFFFFFFu;
constexpr std::size_t kReservedSize = sizeof(ShowHeader::reserved);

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

// `, "key": "hex"` for a field with bytes after its text; nothing otherwise.
std::string TailMember(const char* key, const char* field, std::size_t width) {
    const std::string tail = TailHex(field, width);
    return tail.empty() ? std::string() : std::string(", \"") + key + "\": \"" + tail + "\"";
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
    const ShowExtensions e = ReadShowExtensions(header);
    std::string json = "{\"osc10Ports\": " + std::to_string(e.osc10Ports) +
                       ", \"flags\": " + std::to_string(e.flags) +
                       ", \"remotePort\": " + std::to_string(e.remotePort);
    const std::string rest = HexTrimmed(header.reserved + kExtensionRestAt, kReservedSize - kExtensionRestAt);
    if (!rest.empty()) json += ", \"reserved\": \"" + rest + "\"";
    return TopLine("extensions", json + "}");
}

void AppendCue(std::string& out, const CueRecord& cue) {
    out += "    {\"number\": " + std::to_string(cue.number) +
           ", \"name\": " + TextJson(cue.name, kCueNameSize) +
           TailMember("nameTail", cue.name, kCueNameSize) +
           ", \"autoTime\": " + std::to_string(cue.autoTime) + ",\n";
    out += "     \"midi\": [";
    for (int s = 0; s < kMidiSlotCount; ++s) {
        const MidiSlot& m = cue.midi[s];
        out += std::string(s ? ", " : "") + "{\"enabled\": " + std::to_string(m.enabled) +
               ", \"channel\": " + std::to_string(m.channel) + ", \"message\": " + std::to_string(m.message) +
               ", \"data1\": " + std::to_string(m.data1) + ", \"data2\": " + std::to_string(m.data2) + "}";
    }
    out += "],\n     \"osc\": [";
    for (int s = 0; s < kOscSlotCount; ++s) {
        const OscSlot& o = cue.osc[s];
        out += std::string(s ? ", " : "") + "{\"enabled\": " + std::to_string(o.enabled) +
               ", \"port\": " + std::to_string(o.port) + ", \"portFlags\": " + std::to_string(o.portFlags) +
               ", \"command\": " + TextJson(o.command, kOscCommandSize) +
               TailMember("commandTail", o.command, kOscCommandSize) + "}";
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

bool Contains(std::initializer_list<const char*> names, const QString& key) {
    return std::any_of(names.begin(), names.end(),
                       [&key](const char* name) { return key == QLatin1String(name); });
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

    // An object with exactly the members named: every required one, any optional one.
    bool Object(const QJsonValue& value, const std::string& path, std::initializer_list<const char*> required,
                std::initializer_list<const char*> optional, QJsonObject& object) {
        if (!value.isObject()) return Fail(path, "not an object");
        object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!Contains(required, it.key()) && !Contains(optional, it.key())) {
                // The name comes from the input: never let it reach a terminal raw.
                return Fail(path + "." + EscapeControls(it.key().toStdString(), false), "unknown member");
            }
        }
        for (const char* name : required) {
            if (!object.contains(QLatin1String(name))) return Fail(Member(path, name), "missing");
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

    bool Uint32(const QJsonObject& object, const std::string& path, const char* key, std::uint32_t& number) {
        std::uint64_t n = 0;
        if (!Unsigned(object.value(QLatin1String(key)), Member(path, key), kUint32Max, n)) return false;
        number = static_cast<std::uint32_t>(n);
        return true;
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

bool ReadExtensions(JsonReader& r, const QJsonValue& value, ShowHeader& header) {
    const std::string path = "$.extensions";
    QJsonObject object;
    if (!r.Object(value, path, {"osc10Ports", "flags", "remotePort"}, {"reserved"}, object)) return false;
    std::uint64_t ports = 0, flags = 0, remotePort = 0;
    if (!r.Unsigned(object.value(QLatin1String("osc10Ports")), Member(path, "osc10Ports"), 0xFF, ports) ||
        !r.Unsigned(object.value(QLatin1String("flags")), Member(path, "flags"), 0xFF, flags) ||
        !r.Unsigned(object.value(QLatin1String("remotePort")), Member(path, "remotePort"), 0xFFFF,
                    remotePort)) {
        return false;
    }
    std::memcpy(header.reserved, kExtensionTag, sizeof kExtensionTag);
    ShowExtensions extensions;
    extensions.osc10Ports = static_cast<std::uint8_t>(ports);
    extensions.flags = static_cast<std::uint8_t>(flags);
    extensions.remotePort = static_cast<std::uint16_t>(remotePort);
    WriteShowExtensions(header, extensions);
    const QJsonValue rest = object.value(QLatin1String("reserved"));
    return rest.isUndefined() || r.Bytes(rest, Member(path, "reserved"), header.reserved + kExtensionRestAt,
                                         kReservedSize - kExtensionRestAt);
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
        if (!r.Object(ports[k], at, {"name", "port", "flags"}, {"nameTail"}, port) ||
            !r.TextMember(port, at, "name", "nameTail", header.oscPortNames[k], kHeaderNameSize) ||
            !r.Uint32(port, at, "port", header.oscPorts[k]) ||
            !r.Uint32(port, at, "flags", header.oscPortFlags[k])) {
            return false;
        }
    }
    return true;
}

bool ReadCue(JsonReader& r, const QJsonValue& value, const std::string& path, CueRecord& cue) {
    std::memset(&cue, 0, sizeof cue);
    QJsonObject object;
    if (!r.Object(value, path, {"number", "name", "autoTime", "midi", "osc"}, {"nameTail"}, object) ||
        !r.Uint32(object, path, "number", cue.number) ||
        !r.TextMember(object, path, "name", "nameTail", cue.name, kCueNameSize) ||
        !r.Uint32(object, path, "autoTime", cue.autoTime)) {
        return false;
    }
    QJsonArray midi;
    if (!r.Array(object.value(QLatin1String("midi")), Member(path, "midi"), kMidiSlotCount, midi))
        return false;
    for (int s = 0; s < kMidiSlotCount; ++s) {
        const std::string at = Index(Member(path, "midi"), s);
        MidiSlot& m = cue.midi[s];
        QJsonObject slot;
        if (!r.Object(midi[s], at, {"enabled", "channel", "message", "data1", "data2"}, {}, slot) ||
            !r.Uint32(slot, at, "enabled", m.enabled) || !r.Uint32(slot, at, "channel", m.channel) ||
            !r.Uint32(slot, at, "message", m.message) || !r.Uint32(slot, at, "data1", m.data1) ||
            !r.Uint32(slot, at, "data2", m.data2)) {
            return false;
        }
    }
    QJsonArray osc;
    if (!r.Array(object.value(QLatin1String("osc")), Member(path, "osc"), kOscSlotCount, osc)) return false;
    for (int s = 0; s < kOscSlotCount; ++s) {
        const std::string at = Index(Member(path, "osc"), s);
        OscSlot& o = cue.osc[s];
        QJsonObject slot;
        if (!r.Object(osc[s], at, {"enabled", "port", "portFlags", "command"}, {"commandTail"}, slot) ||
            !r.Uint32(slot, at, "enabled", o.enabled) || !r.Uint32(slot, at, "port", o.port) ||
            !r.Uint32(slot, at, "portFlags", o.portFlags) ||
            !r.TextMember(slot, at, "command", "commandTail", o.command, kOscCommandSize)) {
            return false;
        }
    }
    return true;
}

bool ReadCues(JsonReader& r, const QJsonValue& value, CueTable& table) {
    if (!value.isArray()) return r.Fail("$.cues", "not an array");
    const QJsonArray cues = value.toArray();
    if (cues.size() > kCueTableCapacity) {
        return r.Fail("$.cues", "more than " + std::to_string(kCueTableCapacity) + " cues");
    }
    // The records go into the table as the show file holds them, in the order given,
    // which must be the table's own: ascending numbers, each used once.
    for (qsizetype i = 0; i < cues.size(); ++i) {
        CueRecord& cue = table.records()[i];
        const std::string path = Index("$.cues", i);
        if (!ReadCue(r, cues[i], path, cue)) return false;
        if (i > 0 && CompareCues(cue, table.records()[i - 1]) <= 0) {
            return r.Fail(Member(path, "number"), std::to_string(cue.number) + " does not follow " +
                                                      std::to_string(table.records()[i - 1].number) +
                                                      ": cues go in ascending order of number");
        }
    }
    table.SetCountFromFile(static_cast<int>(cues.size()));
    return true;
}

}  // namespace

std::string EscapeControls(std::string_view utf8, bool quotes) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned int control = 0x100;  // none
        if (c < 0x20 || c == 0x7F) {
            control = c;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            control = static_cast<unsigned char>(utf8[++i]);  // U+0080..U+009F in UTF-8
        }
        if (c == '\\' || (c == '"' && quotes)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (control == '\n') {
            out += "\\n";
        } else if (control == '\r') {
            out += "\\r";
        } else if (control == '\t') {
            out += "\\t";
        } else if (control < 0x100) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", control);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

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
        out += "    {\"name\": " + TextJson(header.oscPortNames[k], kHeaderNameSize) +
               ", \"port\": " + std::to_string(header.oscPorts[k]) +
               ", \"flags\": " + std::to_string(header.oscPortFlags[k]) +
               TailMember("nameTail", header.oscPortNames[k], kHeaderNameSize) + "}";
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
    std::memset(&header, 0, sizeof header);
    table.Clear();
    QJsonObject root;
    return r.Object(document.object(), "$", {"magic", "version", "channelNames", "oscPorts", "cues"},
                    {"magicTail", "versionTail", "reserved", "extensions", "channelNameTails"}, root) &&
           ReadHeader(r, root, header) && ReadCues(r, root.value(QLatin1String("cues")), table);
}

}  // namespace kalvero
