// kvo: looks at, copies and creates show files, lists the MIDI output devices and
// test-fires a cue from a terminal, through the same calls the program uses.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "output/live_outputs.h"
#include "output/midi_input.h"
#include "output/midi_output.h"
#include "output/osc_command_text.h"
#include "output/osc_output.h"
#include "output/remote_commands.h"
#include "output/udp_socket.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"
#include "show/show_file.h"
#include "show/show_open.h"
#include "show/show_records.h"
#include "show/text_codec.h"
#include "tools/show_json.h"

using namespace kalvero;

namespace {

// The handlers return these codes and main passes them on unchanged. main picks a handler by the
// command word and the argument count, and the handler checks its remaining arguments before it
// opens a file or an output, so wrong usage (2) touches nothing. Show files are read through Load
// and written through Write, and both put the reason on stderr themselves, so their callers only
// hand kExitRefused back.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// This is a printf format with a single %s, which Usage fills with the list of remote commands. A
// literal percent sign added here has to be doubled.
const char kUsage[] =
    "usage: kvo COMMAND ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  info FILE        print the cue count and the show settings\n"
    "  dump FILE        print the whole show as JSON (texts in UTF-8)\n"
    "  load JSON OUT    write the show that JSON (as dump prints it) describes to OUT\n"
    "  copy IN OUT      read IN and write it to OUT as the program saves a show\n"
    "  new FILE         write an empty show with the default settings\n"
    "  midi-devices     list the MIDI output devices with their indices, then the\n"
    "                   input devices as \"in INDEX  NAME\"\n"
    "  fire FILE CUE [--midi INDEX] [--osc ADDRESS MASK]\n"
    "                   send cue number CUE of FILE to MIDI device INDEX and/or\n"
    "                   through the file's OSC ports for the adapter ADDRESS/MASK\n"
    "  remote ADDRESS PORT COMMAND [ARG]\n"
    "                   send one remote command (%s)\n"
    "                   as an OSC 1.0 message to the IPv4 ADDRESS at PORT\n"
    "\n"
    "Exit codes: 0 done, 1 a file was refused or could not be written, or an output\n"
    "could not be opened, 2 wrong usage.\n";

// Declared ahead because Usage calls it; the definition stands further down, next to Remote, which
// sends those commands.
std::string RemoteCommandList();

// Returns the code it was given, so a caller can end with "return Usage(...)": stdout and 0 when
// help was asked for, stderr and 2 when the arguments were wrong.
int Usage(FILE* out, int code) {
    std::fprintf(out, kUsage, RemoteCommandList().c_str());
    return code;
}

std::string Utf8(std::string_view cp1252) {
    return Cp1252ToUtf8(cp1252);
}

// text followed by blanks up to width characters (UTF-8 characters, not bytes).
std::string Padded(std::string text, std::size_t width) {
    std::size_t characters = 0;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. An "é" is C3
        // A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so it takes one column.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    // The comparison also keeps the unsigned subtraction from wrapping; a text that is already
    // wider comes back whole, not cut.
    if (characters < width) text.append(width - characters, ' ');
    return text;
}

// Names just these two bits. Info prints the whole value in hexadecimal beside the text, so other
// bits still show there.
const char* FlagText(std::uint32_t flags) {
    const bool broadcast = flags & OSC_PORT_BROADCAST;
    const bool localhost = flags & OSC_PORT_LOCALHOST;
    if (broadcast && localhost) return "broadcast+localhost";
    if (localhost) return "localhost";
    if (broadcast) return "broadcast";
    return "none";
}

// Expects a table without storage and allocates it here. After false the reason has already been
// printed, and the caller must not use the header or the table.
bool Load(const char* path, ShowHeader& header, CueTable& table) {
    // The show is read as the program opens one: into a second table first.
    CueTable spare;
    if (!table.Allocate() || !spare.Allocate()) {
        std::fprintf(stderr, "kvo: %s: out of memory\n", ShownName(path).c_str());
        return false;
    }
    ShowFileError error = ShowFileError::None;
    if (!OpenShowFile(path, header, table, spare, &error)) {
        std::fprintf(stderr, "kvo: %s: %s\n", ShownName(path).c_str(), ShowFileErrorText(error));
        return false;
    }
    return true;
}

// The extensions that are on, when the header holds the extension block.
void PrintExtensions(const ShowHeader& header) {
    // A header without the block prints no line at all; "extensions: none" means that the block is
    // there with nothing switched on.
    if (ReadExtensionBlockState(header) != ExtensionBlockState::Present) return;
    std::string on;
    std::string ports;
    for (int k = 0; k < kOscPortCount; ++k) {
        // Ports are counted from 0 in the header and from 1 for the user: k = 0 and k = 2 give "1,
        // 3".
        if (SendsOsc10(header, k)) ports += (ports.empty() ? "" : ", ") + std::to_string(k + 1);
    }
    if (!ports.empty()) on = "OSC 1.0 on ports " + ports;
    // Entries are joined with "; " because the port list inside the first one already uses commas.
    const auto add = [&on](const std::string& what) { on += (on.empty() ? "" : "; ") + what; };
    // A port of 0 means off, so it is not listed; the feedback port and the GO guard below follow
    // the same rule.
    if (const std::uint16_t port = RemoteControlPort(header); port != 0) {
        add("remote control on port " + std::to_string(port));
    }
    if (const std::uint16_t port = FeedbackPort(header); port != 0)
        add("state feedback to port " + std::to_string(port));
    if (const std::uint16_t guard = GoGuardMs(header); guard != 0)
        add("GO guard " + std::to_string(guard) + " ms");
    if (ExtensionFlag(header, kExtensionReopenOutputs)) add("outputs reopen with the show");
    if (ExtensionFlag(header, kExtensionAutoCueStops)) add("clearing AutoCue stops a waiting chain");
    const ShowExtensions e = ReadShowExtensions(header);
    if ((e.flags & kExtensionMidiIn) != 0) {
        // The channel is stored from 0 and shown from 1, so a stored 9 prints as channel 10.
        const std::string channel = " on channel " + std::to_string(e.midiGoChannel + 1);
        // A file may hold a kind that has no name; the default case takes those.
        switch (static_cast<MidiGoKind>(e.midiGoKind)) {
            case MidiGoKind::NoteOn:
                add("MIDI in GO on note " + std::to_string(e.midiGoNumber) + channel);
                break;
            case MidiGoKind::ControlChange:
                add("MIDI in GO on controller " + std::to_string(e.midiGoNumber) + channel);
                break;
            case MidiGoKind::ProgramChange: add("MIDI in GO on program changes" + channel); break;
            default: add("MIDI in without a trigger"); break;
        }
    }
    if ((e.flags & kExtensionMidiShowControl) != 0) {
        add(e.mscDevice == 127 ? std::string("MIDI Show Control for any device")
                               : "MIDI Show Control for device " + std::to_string(e.mscDevice));
    }
    if ((e.flags & kExtensionAutoTakeover) != 0) add("a tracking backup takes over by itself");
    // The stored field only decides whether the entry appears; the number shown is the one
    // TakeoverMs gives for the header.
    if (e.takeoverMs != 0) add("takeover after " + std::to_string(TakeoverMs(header)) + " ms");
    std::printf("extensions: %s\n", on.empty() ? "none" : on.c_str());
    // Then every field of the block, as the block's table names them.
    for (std::size_t i = 0; i < kExtensionFieldCount; ++i) {
        const ExtensionField& field = kExtensionFields[i];
        const std::uint32_t value = LoadExtensionField(header.reserved, i);
        std::string text = ExtensionFieldText(field, value);
        // The flags field is recognised by its place in the block, not by its index, so the table
        // may be reordered. A value of 0 gets no empty parentheses.
        if (ExtensionFieldAt(i) == kExtensionFlagsAt && value != 0) {
            std::string names;
            // Starts with every set bit and loses those that have a name; what is left is listed
            // by bit number. With 0x81 and a name for bit 0 only, the text ends in "(NAME, bit
            // 7)".
            std::uint32_t unnamed = value;
            for (const ExtensionFlagName& flag : kExtensionFlagNames) {
                if ((value & flag.flag) == 0) continue;
                names += (names.empty() ? "" : ", ") + std::string(flag.name);
                unnamed &= ~std::uint32_t{flag.flag};
            }
            for (int bit = 0; bit < 8; ++bit) {
                if ((unnamed >> bit) & 1u) names += (names.empty() ? "bit " : ", bit ") + std::to_string(bit);
            }
            text += " (" + names + ")";
        }
        std::printf("  %-15s %s\n", field.key, text.c_str());
    }
}

int Info(const char* path) {
    ShowHeader header;
    CueTable table;
    if (!Load(path, header, table)) return kExitRefused;
    std::printf("file: %s\n", ShownName(path).c_str());
    std::printf("cues: %d\n", table.count());
    std::printf("midi channels:\n");
    for (int c = 0; c < kChannelCount; ++c) {
        // Names come from the file, so control characters are escaped before they reach the
        // terminal. The escaping works on UTF-8 and therefore comes after the conversion.
        std::printf("  %2d  %s\n", c + 1,
                    EscapeControls(Utf8(FieldText(header.channelNames[c])), false).c_str());
    }
    std::printf("osc ports:\n");
    for (int k = 0; k < kOscPortCount; ++k) {
        // Padding comes last because escaping can lengthen the name. A printf width would count
        // bytes and shift the columns after a non-ASCII name.
        std::printf("  %d  %s  port %-5u  flags 0x%03x (%s)\n", k + 1,
                    Padded(EscapeControls(Utf8(FieldText(header.oscPortNames[k])), false), 15).c_str(),
                    header.oscPorts[k], header.oscPortFlags[k], FlagText(header.oscPortFlags[k]));
    }
    PrintExtensions(header);
    return kExitDone;
}

int Dump(const char* path) {
    ShowHeader header;
    CueTable table;
    if (!Load(path, header, table)) return kExitRefused;
    // ShowToJson ends its text with a newline, and fputs adds none.
    std::fputs(ShowToJson(header, table).c_str(), stdout);
    return kExitDone;
}

// withCues is false only for New, whose table has no storage.
int Write(const char* path, const ShowHeader& header, const CueTable& table, bool withCues) {
    ShowFileError error = ShowFileError::None;
    // Stays 0 when the system gave no reason; then only the program's own text is printed.
    int reason = 0;
    if (!WriteShowFile(path, header, table, withCues, &error, &reason)) {
        // The system's reason tells a full disk from a loop of links.
        if (reason != 0) {
            std::fprintf(stderr, "kvo: %s: %s: %s\n", ShownName(path).c_str(), ShowFileErrorText(error),
                         std::strerror(reason));
        } else {
            std::fprintf(stderr, "kvo: %s: %s\n", ShownName(path).c_str(), ShowFileErrorText(error));
        }
        return kExitRefused;
    }
    return kExitDone;
}

// Reads the whole of a file, also a pipe such as /dev/stdin; false (with the reason on
// stderr) when it cannot be read or is larger than a show's JSON can sensibly be.
bool ReadJsonFile(const char* path, std::string& text) {
    constexpr std::size_t kMostBytes = std::size_t{256} << 20;
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "kvo: %s: cannot open the file\n", ShownName(path).c_str());
        return false;
    }
    char buffer[65536];
    std::size_t n = 0;
    // The size is tested before each read, so the text can pass the limit by at most one buffer,
    // which is enough to tell that the input is too large. Exactly 256 MiB is still accepted: the
    // next read returns 0 and ends the loop.
    while (text.size() <= kMostBytes && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    // fread returns 0 both at the end and on an error, so the stream has to be asked, and before
    // fclose, after which it may no longer be used.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || text.size() > kMostBytes) {
        std::fprintf(stderr, "kvo: %s: %s\n", ShownName(path).c_str(),
                     failed ? "cannot read the file" : "larger than 256 MiB");
        return false;
    }
    return true;
}

// Nothing is written unless the whole JSON has been read and checked.
int LoadJson(const char* jsonPath, const char* out) {
    std::string text;
    if (!ReadJsonFile(jsonPath, text)) return kExitRefused;
    ShowHeader header;
    CueTable table;
    // ShowFromJson writes the cue records straight into the table's storage, so that must exist
    // first. No spare table is needed: after a failure the half-filled one is dropped on return.
    if (!table.Allocate()) {
        std::fprintf(stderr, "kvo: %s: out of memory\n", ShownName(jsonPath).c_str());
        return kExitRefused;
    }
    std::string error;
    if (!ShowFromJson(text, header, table, error)) {
        std::fprintf(stderr, "kvo: %s: %s\n", ShownName(jsonPath).c_str(), error.c_str());
        return kExitRefused;
    }
    return Write(out, header, table, true);
}

int Copy(const char* in, const char* out) {
    ShowHeader header;
    CueTable table;
    if (!Load(in, header, table)) return kExitRefused;
    // IN is completely in memory by now, so nothing more is read from it while OUT is written.
    return Write(out, header, table, true);
}

int New(const char* path) {
    ShowHeader header;
    SetShowHeaderDefaults(header);
    CueTable table;
    return Write(path, header, table, false);
}

// Accepts a whole decimal number within min and max, both included. value is set only on success,
// so a caller's default survives a refusal. Because strtol reads the text, leading blanks and a
// plus sign pass, while "12x" is refused since end stops at the x.
bool ParseNumber(const char* text, long min, long max, long& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success; without this line an older
    // error would refuse a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    value = v;
    return true;
}

int MidiDevices() {
    MidiOutput midi(MakeRtMidiBackend());
    const std::vector<std::string> names = midi.ListDevices();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::printf("%zu  %s\n", i, ShownName(names[i]).c_str());
    }
    MidiInput input(MakeMidiInputBackend());
    const std::vector<std::string> inputs = input.ListDevices();
    // Inputs are counted from 0 on their own; the "in" before the index keeps them apart from the
    // outputs.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::printf("in %zu  %s\n", i, ShownName(inputs[i]).c_str());
    }
    return kExitDone;
}

// main calls this only with at least four arguments, so argv[2] and argv[3] are there.
int Fire(int argc, char** argv) {
    // kvo fire FILE CUE [--midi INDEX] [--osc ADDRESS MASK]
    const char* path = argv[2];
    long number = 0;
    if (!ParseNumber(argv[3], 0, 0xFFFFFFFFL, number)) return Usage(stderr, kExitUsage);
    bool useMidi = false;
    long midiIndex = -1;
    bool useOsc = false;
    std::string address;
    std::string mask;
    for (int a = 4; a < argc; ++a) {
        const std::string_view option = argv[a];
        // An option is taken only with its values present and only once; a repeat or a missing
        // value falls through to the usage. For "fire FILE 5 --midi" argc is 5 and a is 4, so a +
        // 1 < argc fails.
        if (option == "--midi" && a + 1 < argc && !useMidi) {
            // -1 lies in the accepted range, so useMidi, not the index, tells whether the option
            // was given.
            if (!ParseNumber(argv[a + 1], -1, 0x7FFFFFFFL, midiIndex)) return Usage(stderr, kExitUsage);
            useMidi = true;
            // Steps over the value; the loop's own increment then moves on to the next option.
            a += 1;
        } else if (option == "--osc" && a + 2 < argc && !useOsc) {
            address = argv[a + 1];
            mask = argv[a + 2];
            useOsc = true;
            a += 2;
        } else {
            return Usage(stderr, kExitUsage);
        }
    }

    ShowHeader header;
    CueTable table;
    if (!Load(path, header, table)) return kExitRefused;
    // The cast loses nothing, since ParseNumber has kept the number within 32 unsigned bits.
    const int index = table.IndexOf(static_cast<std::uint32_t>(number));
    if (index < 0) {
        std::fprintf(stderr, "kvo: %s: no cue %ld\n", ShownName(path).c_str(), number);
        return kExitRefused;
    }

    // The outputs are opened as the setup dialogs open them, by their owner; no remote
    // port and no feedback: this fires one cue and ends.
    LiveOutputs outputs(header, MakeRtMidiBackend());
    if (useMidi) {
        // A null result means the device was opened; otherwise it is the text to print.
        if (const char* error = outputs.OpenMidi(static_cast<int>(midiIndex))) {
            std::fprintf(stderr, "%s\n", error);
            return kExitRefused;
        }
    }
    // The address and mask are passed on as typed, so one that OpenCuePorts refuses ends with exit
    // code 1, not with the usage.
    if (useOsc && !outputs.OpenCuePorts(address, mask)) {
        std::fprintf(stderr, "%s\n", kOscNetworkErrorText);
        outputs.CloseAll();
        return kExitRefused;
    }
    outputs.Fire(table, index, false);
    // The network is closed by itself first because its result decides the exit code. That result
    // is kept until CloseAll has run, so the MIDI side is closed on both paths.
    const bool closed = outputs.CloseNetwork();
    outputs.CloseAll();
    if (!closed) {
        std::fprintf(stderr, "%s\n", kOscNetworkErrorText);
        return kExitRefused;
    }
    return kExitDone;
}

// The remote commands as the usage lists them ("go [CUE], select CUE, ..."), from the
// table the receiver reads them by.
std::string RemoteCommandList() {
    std::string list;
    const std::span<const RemoteCommandForm> forms = kRemoteCommandForms;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const std::string_view address = forms[i].message.address;
        // Forms with the same address must stand next to each other in the table: the first one
        // gathers the whole group below, and the others are skipped here. Separated forms would
        // list the command twice.
        if (i > 0 && forms[i - 1].message.address == address) continue;
        bool bare = false, withCue = false;
        // Looks through the group for a form without an argument and one with: both give "go
        // [CUE]", only the latter gives "select CUE", and only the former gives the bare name.
        for (std::size_t j = i; j < forms.size() && forms[j].message.address == address; ++j) {
            (forms[j].message.tags.empty() ? bare : withCue) = true;
        }
        list += list.empty() ? "" : ", ";
        // Every address in the table has to begin with the prefix; substr throws when the address
        // is shorter than it.
        list += address.substr(kRemoteAddressPrefix.size());
        if (withCue) list += bare ? " [CUE]" : " CUE";
    }
    return list;
}

int Remote(int argc, char** argv) {
    // kvo remote ADDRESS PORT COMMAND [ARG]
    in_addr address{};
    long port = 0;
    // inet_pton returns 1 only for a dotted IPv4 address, so a host name gets the usage. It stores
    // the address in network byte order, and SendTo below receives it that way, while the port is
    // passed as a plain number.
    if (::inet_pton(AF_INET, argv[2], &address) != 1 || !ParseNumber(argv[3], 1, 65535, port)) {
        return Usage(stderr, kExitUsage);
    }
    // An argument that reads as an integer goes as int32, any other as a string. It is
    // what a cue's command text could carry too, so no double quote.
    std::string_view arguments[2];
    // The program name, "remote", address, port and command are the first five, so "remote ADDRESS
    // 9000 go 12" has argc 6 and count 1. main requires at least five, which keeps count from
    // going negative before it is cast to size_t.
    const int count = argc - 5;
    // Has to come before the loop, as the array has room for two.
    if (count > 2) return Usage(stderr, kExitUsage);
    for (int a = 0; a < count; ++a) {
        arguments[a] = argv[5 + a];
        if (arguments[a].find('"') != std::string_view::npos) return Usage(stderr, kExitUsage);
    }
    // A receiver reads no longer datagram.
    unsigned char message[kRemoteDatagramMaxSize];
    const std::size_t length = EncodeRemoteCommand(
        argv[4], std::span(arguments, static_cast<std::size_t>(count)), message, sizeof message);
    // A length of 0 means that no message was made from the command and its arguments; that counts
    // as wrong usage, and no socket is opened.
    if (length == 0) return Usage(stderr, kExitUsage);

    UdpSocket socket = UdpSocket::Create();
    // valid() is tested first, so nothing is sent through a socket that was not created. Any
    // result other than the full length is a failure; the cast to long keeps a negative result
    // from being compared as a huge unsigned number.
    if (!socket.valid() || socket.SendTo(message, length, address.s_addr, static_cast<std::uint16_t>(port)) !=
                               static_cast<long>(length)) {
        std::fprintf(stderr, "%s\n", kOscNetworkErrorText);
        return kExitRefused;
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before any argument count, so "kvo help info" also prints the usage to
    // stdout and returns 0.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
        return Usage(stdout, kExitDone);
    }
    if (argc < 2) return Usage(stderr, kExitUsage);
    const std::string_view command = argv[1];
    // These commands need their exact argument count; one argument too many ends in the usage at
    // the bottom, just like an unknown command.
    if (command == "info" && argc == 3) return Info(argv[2]);
    if (command == "dump" && argc == 3) return Dump(argv[2]);
    if (command == "load" && argc == 4) return LoadJson(argv[2], argv[3]);
    if (command == "copy" && argc == 4) return Copy(argv[2], argv[3]);
    if (command == "new" && argc == 3) return New(argv[2]);
    if (command == "midi-devices" && argc == 2) return MidiDevices();
    // fire and remote set only a lower bound, because their further arguments vary and they check
    // those themselves. The bounds are what let them read argv[3] and argv[4] untested, so they
    // must not be lowered alone.
    if (command == "fire" && argc >= 4) return Fire(argc, argv);
    if (command == "remote" && argc >= 5) return Remote(argc, argv);
    return Usage(stderr, kExitUsage);
}
