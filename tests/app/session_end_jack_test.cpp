// The end of a session by SIGTERM with notes sounding, on real parts: the Kalvero program
// on a show that reopens its JACK MIDI output and input, a JACK server of the test's, a
// mido sender that GOes, and jack_midi_dump, which nobody here wrote, as the receiving
// synthesiser. Needs jackd, jack_midi_dump and Debian's python3-mido and python3-rtmidi
// (skipped without them, a failure under CI).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "app_fixture.h"
#include "jack_fixture.h"
#include "mido_sender.h"
#include "show/show_extensions.h"

extern char** environ;

namespace kalvero::test {
namespace {

constexpr char kDump[] = "/usr/bin/jack_midi_dump";
constexpr char kStdbuf[] = "/usr/bin/stdbuf";
constexpr char kJackLsp[] = "/usr/bin/jack_lsp";
constexpr char kDumpClient[] = "kalvero-dump";
constexpr std::uint8_t kGoNote = 100;

// A program the test started, with the environment plus extra, its output in a file;
// ended by its process id when the test is over.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
          const std::string& output) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        env.insert(env.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> args, envp;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Child() { Stop(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Sends signal and waits (at most timeout) for the end; the wait status, or -1.
    int Stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (pid_ <= 0) return status_;
        ::kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        status_ = -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// The messages jack_midi_dump printed ("   0: 90 3c 64 note on ..."), in order.
std::vector<std::vector<std::uint8_t>> DumpedMessages(const std::string& dumpFile) {
    std::vector<std::vector<std::uint8_t>> messages;
    std::istringstream lines(ReadFileBytes(dumpFile));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::istringstream words(line.substr(colon + 2));
        std::vector<std::uint8_t> bytes;
        for (std::string word; words >> word;) {
            if (word.size() != 2 || word.find_first_not_of("0123456789abcdef") != std::string::npos) break;
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
        }
        if (!bytes.empty()) messages.push_back(bytes);
    }
    return messages;
}

// Whether jack_lsp -c shows port connected to something.
bool Connected(const std::string& port) {
    const RunResult lsp = RunProgram({kJackLsp, "-c"});
    std::istringstream lines(lsp.out);
    bool inPort = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') {
            inPort = line == port;
        } else if (inPort && line.find_first_not_of(' ') != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A cue that puts down eight notes, one on each of eight channels from firstChannel.
CueRecord ChordCue(std::uint32_t number, std::uint32_t autoTime, std::uint32_t firstChannel,
                   std::uint32_t firstNote) {
    CueRecord cue = MakeDefaultCue(number);
    cue.autoTime = autoTime;
    for (int k = 0; k < kMidiSlotCount; ++k) {
        cue.midi[k].enabled = 1;
        cue.midi[k].message = 0x90;
        cue.midi[k].channel = firstChannel + static_cast<std::uint32_t>(k);
        cue.midi[k].data1 = firstNote + static_cast<std::uint32_t>(k);
        cue.midi[k].data2 = 100;
    }
    return cue;
}

class SessionEndJackTest : public AppTest {};

// kill -TERM during an AutoCue wait, sixteen notes sounding: Kalvero ends as at a quit,
// exit code 0, and the synthesiser hears a note off for each of them, then All Notes Off
// and Sustain off on all sixteen channels.
TEST_F(SessionEndJackTest, SigtermDuringAChainSilencesTheNotesItLeftSounding) {
    KALVERO_REQUIRE(
        ::access(kDump, X_OK) == 0 && ::access(kStdbuf, X_OK) == 0 && ::access(kJackLsp, X_OK) == 0,
        "needs jack_midi_dump and jack_lsp (jackd2) and stdbuf");
    JackServer server;
    KALVERO_REQUIRE(server.ready(), "cannot start a JACK server (jackd -d dummy)");
    KALVERO_REQUIRE(RunProgram({kPython, "-c", "import mido, rtmidi"}).exitCode == 0,
                    "needs /usr/bin/python3 with python3-mido and python3-rtmidi");

    const std::string dumpFile = dir.File("dump.txt");
    Child dump({kStdbuf, "-oL", kDump, kDumpClient}, {}, dumpFile);
    MidoSender sender;
    // The two devices as the MIDI setup lists them; this process's clients leave the
    // server before Kalvero joins it.
    std::string out;
    std::string in;
    ASSERT_TRUE(WaitFor([&] {
        TheLiveOutputs().SetMidiBackend(MakeRtMidiBackend());
        TheLiveOutputs().SetMidiInBackend(MakeMidiInputBackend());
        for (const std::string& name : TheLiveOutputs().ListMidiDevices())
            if (name.find(kDumpClient) != std::string::npos) out = name;
        for (const std::string& name : TheLiveOutputs().ListMidiInDevices())
            if (name.find(kSenderClient) != std::string::npos) in = name;
        TheLiveOutputs().SetMidiBackend(nullptr);
        TheLiveOutputs().SetMidiInBackend(nullptr);
        return !out.empty() && !in.empty();
    }));

    // Cue 1 and, 0.2 s later, cue 2 put down sixteen notes; the chain then waits a
    // minute for cue 3.
    const std::string show = WriteShow(
        "Gala.kvo", {ChordCue(1, 0, 0, 60), ChordCue(2, 2, 8, 72), NoteCue(3, 600)}, [&](ShowHeader& header) {
            ShowExtensions e;
            e.flags = kExtensionReopenOutputs | kExtensionMidiIn;
            e.midiOutId = LiveOutputs::MidiDeviceId(out);
            e.midiInId = LiveOutputs::MidiDeviceId(in);
            e.midiGoKind = 1;  // note on
            e.midiGoChannel = 0;
            e.midiGoNumber = kGoNote;
            WriteShowExtensions(header, e);
        });
    const std::string kalveroOutput = dir.File("kalvero.txt");
    Child kalvero({KALVERO_PATH, show}, {"QT_QPA_PLATFORM=offscreen", "XDG_STATE_HOME=" + stateHome.path()},
                  kalveroOutput);
    ASSERT_TRUE(WaitFor([&] {
        return Connected(std::string(kDumpClient) + ":input") &&
               Connected(std::string(kSenderClient) + ":" + kSenderPort);
    })) << ReadFileBytes(kalveroOutput);

    ASSERT_TRUE(sender.Send("90 64 7f"));
    std::set<std::pair<int, int>> sounding;  // channel, note
    ASSERT_TRUE(WaitFor([&] {
        sounding.clear();
        for (const auto& m : DumpedMessages(dumpFile))
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) sounding.insert({m[0] & 0x0F, m[1]});
        return sounding.size() == 16;
    })) << ReadFileBytes(dumpFile);
    const std::size_t before = DumpedMessages(dumpFile).size();

    const int status = kalvero.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadFileBytes(kalveroOutput);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::vector<std::uint8_t>> after;
    WaitFor([&] {
        after = DumpedMessages(dumpFile);
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before));
        return after.size() >= 16 + 32;
    });
    dump.Stop(SIGTERM);

    std::set<std::pair<int, int>> released;
    std::set<int> allNotesOff;
    std::set<int> sustainOff;
    for (const auto& m : after) {
        ASSERT_EQ(m.size(), 3u) << HexBytes(std::string(m.begin(), m.end()));
        const int kind = m[0] & 0xF0;
        const int channel = m[0] & 0x0F;
        if (kind == 0x80 || (kind == 0x90 && m[2] == 0)) released.insert({channel, m[1]});
        if (kind == 0xB0 && m[1] == 0x7B && m[2] == 0) allNotesOff.insert(channel);
        if (kind == 0xB0 && m[1] == 0x40 && m[2] == 0) sustainOff.insert(channel);
        // Nothing else fires on the way out.
        EXPECT_TRUE(kind == 0x80 || kind == 0xB0 || (kind == 0x90 && m[2] == 0));
    }
    EXPECT_EQ(released, sounding);
    EXPECT_EQ(allNotesOff.size(), 16u);
    EXPECT_EQ(sustainOff.size(), 16u);
}

}  // namespace
}  // namespace kalvero::test
