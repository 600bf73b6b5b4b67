// Two Kalvero windows as a primary and its tracking backup, each in a network namespace
// of the test's own on one bridge, on a private Xvfb display; a receiver on the bridge
// notes every cue. The backup follows (its title says whom), takes over a killed primary
// by itself or on the operator's double GO with every cue arriving once, a primary that
// comes back stands down, and a backup of another show says so. Needs root, Xvfb and
// xdotool (skipped without them, a failure under CI).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netns.h"
#include "show/cue_table.h"
#include "show/show_extensions.h"
#include "show/show_file.h"
#include "show/show_records.h"
#include "test_files.h"
#include "test_support.h"
#include "udp_receiver.h"

namespace kalvero::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr char kNet[] = "10.82.0.";
constexpr std::uint16_t kCuePort = 9200;
constexpr std::uint16_t kRemotePort = 9201;
constexpr std::uint16_t kFeedbackPort = 9202;
constexpr int kCues = 14;

// A program this test started, ended by its process id (SIGKILL on Kill).
class Started {
public:
    Started(const std::vector<std::string>& argv, int keepFd = -1) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (keepFd >= 0) ::dup2(keepFd, 3);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Started() { End(SIGTERM); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    void End(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class BackupIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        KALVERO_REQUIRE(::geteuid() == 0, "needs root to make network namespaces");
        KALVERO_REQUIRE(::access(kXvfb, X_OK) == 0 && ::access(kXdotool, X_OK) == 0,
                        "needs Xvfb and xdotool (scripts/setup installs them)");
        const std::string id = std::to_string(::getpid());
        hub_ = "kvih" + id;
        machines_ = {"kvia" + id, "kvib" + id};
        ASSERT_TRUE(RunOrFail({"ip", "netns", "add", hub_}));
        made_.push_back(hub_);
        ASSERT_TRUE(RunOrFail({"ip", "-n", hub_, "link", "add", "br0", "type", "bridge"}));
        ASSERT_TRUE(RunOrFail({"ip", "-n", hub_, "addr", "add", std::string(kNet) + "3/24", "dev", "br0"}));
        ASSERT_TRUE(RunOrFail({"ip", "-n", hub_, "link", "set", "lo", "up"}));
        ASSERT_TRUE(RunOrFail({"ip", "-n", hub_, "link", "set", "br0", "up"}));
        for (int i = 0; i < 2; ++i) {
            const std::string& ns = machines_[i];
            const std::string peer = "kvi" + std::to_string(i);
            ASSERT_TRUE(RunOrFail({"ip", "netns", "add", ns}));
            made_.push_back(ns);
            ASSERT_TRUE(RunOrFail({"ip", "-n", ns, "link", "add", "kvb0", "type", "veth", "peer", "name",
                                   peer, "netns", hub_}));
            ASSERT_TRUE(RunOrFail(
                {"ip", "-n", ns, "addr", "add", kNet + std::to_string(i + 1) + "/24", "dev", "kvb0"}));
            ASSERT_TRUE(RunOrFail({"ip", "-n", ns, "link", "set", "lo", "up"}));
            ASSERT_TRUE(RunOrFail({"ip", "-n", ns, "link", "set", "kvb0", "up"}));
            ASSERT_TRUE(RunOrFail({"ip", "-n", hub_, "link", "set", peer, "master", "br0"}));
            ASSERT_TRUE(RunOrFail({"ip", "-n", hub_, "link", "set", peer, "up"}));
        }
        // The receiver sits on the bridge, where both machines' broadcasts arrive.
        NetnsThread thread;
        ASSERT_TRUE(thread.Enter(hub_));
        receiver_ = std::make_unique<UdpReceiver>("0.0.0.0", kCuePort);
        ASSERT_TRUE(receiver_->ok());
        ASSERT_TRUE(thread.Home());

        int displayPipe[2];
        ASSERT_EQ(::pipe(displayPipe), 0);
        xvfb_ = std::make_unique<Started>(std::vector<std::string>{kXvfb, "-displayfd", "3", "-screen", "0",
                                                                   "1280x1024x24", "-nolisten", "tcp"},
                                          displayPipe[1]);
        ::close(displayPipe[1]);
        std::string number;
        char c;
        while (::read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(displayPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
    }

    void TearDown() override {
        for (auto& [name, program] : running_) program.reset();
        xvfb_.reset();
        for (const std::string& ns : made_) RunProgram({IpTool(), "netns", "del", ns});
    }

    // A show of kCues cues "/cue/N" 0.2 s apart, broadcast to the receiver's port, with
    // remote control and feedback on; the outputs reopen on the first machine's adapter.
    std::string WriteShow(const std::string& name, std::uint8_t flags, int extraCue = 0) {
        ShowHeader header;
        SetShowHeaderDefaults(header);
        header.oscPorts[0] = kCuePort;
        header.oscPortFlags[0] = OSC_PORT_BROADCAST;
        ShowExtensions e;
        e.flags = static_cast<std::uint8_t>(kExtensionRemoteControl | kExtensionReopenOutputs | flags);
        e.remotePort = kRemotePort;
        e.feedbackPort = kFeedbackPort;
        e.adapterAddress = ::inet_addr((std::string(kNet) + "1").c_str());
        WriteShowExtensions(header, e);
        CueTable table;
        EXPECT_TRUE(table.Allocate());
        table.Clear();
        for (int n = 1; n <= kCues + extraCue; ++n) {
            CueRecord cue = MakeDefaultCue(static_cast<std::uint32_t>(n));
            cue.autoTime = 2;
            cue.osc[0] = {1, kCuePort, OSC_PORT_BROADCAST, {}};
            const std::string command = "/cue/" + std::to_string(n);
            std::memcpy(cue.osc[0].command, command.c_str(), command.size() + 1);
            table.Insert(cue);
        }
        const std::string path = home_.File(name);
        EXPECT_TRUE(WriteShowFile(path, header, table, true));
        table.Release();
        return path;
    }

    // Starts Kalvero in machine i's namespace (a window named name in running_).
    void StartKalvero(const std::string& name, int machine, const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {IpTool(),
                                            "netns",
                                            "exec",
                                            machines_[machine],
                                            "/usr/bin/env",
                                            "DISPLAY=" + display_,
                                            "QT_QPA_PLATFORM=xcb",
                                            "HOME=" + home_.path(),
                                            "XDG_RUNTIME_DIR=" + home_.path(),
                                            "XDG_STATE_HOME=" + home_.File("state" + name),
                                            "XDG_CONFIG_HOME=" + home_.File("config"),
                                            "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0",
                                            KALVERO_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        running_[name] = std::make_unique<Started>(command);
    }
    void Kill(const std::string& name) { running_[name]->End(SIGKILL); }

    // The id of a shown window whose title matches the pattern (xdotool's regular
    // expression), waiting up to timeout; "" if none.
    std::string WindowTitled(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            const RunResult found = RunProgram(XdotoolOn({"search", "--onlyvisible", "--name", text}));
            if (found.exitCode == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    // An xdotool command on the test's display.
    std::vector<std::string> XdotoolOn(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/env", "DISPLAY=" + display_, kXdotool});
        return args;
    }

    void Remote(int machine, const std::string& command, const std::string& argument = {}) {
        std::vector<std::string> args = {IpTool(),
                                         "netns",
                                         "exec",
                                         hub_,
                                         KVO_PATH,
                                         "remote",
                                         kNet + std::to_string(machine + 1),
                                         std::to_string(kRemotePort),
                                         command};
        if (!argument.empty()) args.push_back(argument);
        EXPECT_EQ(RunProgram(args).exitCode, 0);
    }

    // The cues that arrive within timeout: their numbers and senders.
    struct Arrival {
        int number;
        std::string from;
    };
    std::vector<Arrival> Arrivals(std::chrono::milliseconds timeout) {
        std::vector<Arrival> arrivals;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const auto d = receiver_->Receive(50);
            if (!d) continue;
            const std::string text(d->bytes.c_str());
            if (text.rfind("/cue/", 0) == 0) arrivals.push_back({std::stoi(text.substr(5)), d->fromAddress});
        }
        return arrivals;
    }
    static std::map<int, int> Counts(const std::vector<Arrival>& arrivals) {
        std::map<int, int> counts;
        for (const Arrival& a : arrivals) ++counts[a.number];
        return counts;
    }

    TempDir home_;
    std::string display_;
    std::string hub_;
    std::vector<std::string> machines_;
    std::vector<std::string> made_;
    std::unique_ptr<UdpReceiver> receiver_;
    std::unique_ptr<Started> xvfb_;
    std::map<std::string, std::unique_ptr<Started>> running_;
};

TEST_F(BackupIntegrationTest, AutomaticTakeoverThenTheOldPrimaryComesBackAndStandsDown) {
    const std::string show = WriteShow("show.kvo", kExtensionAutoTakeover);
    StartKalvero("A", 0, {show});
    StartKalvero("B", 1, {"--backup", show});
    const std::string a = kNet + std::string("1");
    const std::string b = kNet + std::string("2");
    // The backup says whom it follows, and that the shows agree.
    ASSERT_FALSE(WindowTitled("BACKUP of " + a + "  -  same show").empty());

    // The backup mirrors the selection: cue 3 selected on the primary is what the
    // chain goes on from once the backup has taken over.
    Remote(0, "select", "3");
    std::this_thread::sleep_for(300ms);
    Remote(0, "go");
    std::vector<Arrival> arrivals = Arrivals(500ms);
    Kill("A");
    ASSERT_FALSE(WindowTitled("PRIMARY .*took over from " + a, 5s).empty());
    const std::vector<Arrival> rest = Arrivals(kCues * 200ms + 1s);
    arrivals.insert(arrivals.end(), rest.begin(), rest.end());
    std::map<int, int> expected;
    for (int n = 3; n <= kCues; ++n) expected[n] = 1;
    EXPECT_EQ(Counts(arrivals), expected);
    ASSERT_FALSE(arrivals.empty());
    EXPECT_EQ(arrivals.front().from, a);
    EXPECT_EQ(arrivals.back().from, b);

    // The old primary starts again and stands down: a GO sent to it fires nothing,
    // one sent to the new primary fires.
    StartKalvero("A2", 0, {show});
    EXPECT_FALSE(WindowTitled("BACKUP of " + b + " .*it took over").empty());
    Remote(0, "go", "1");
    EXPECT_TRUE(Arrivals(700ms).empty());
    Remote(1, "go", "1");
    const std::vector<Arrival> again = Arrivals(300ms);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front().number, 1);
    EXPECT_EQ(again.front().from, b);
}

TEST_F(BackupIntegrationTest, ManualTakeoverWaitsForTheDoubleGoAndABackupOfAnotherShowSaysSo) {
    const std::string show = WriteShow("show.kvo", 0);
    StartKalvero("A", 0, {show});
    StartKalvero("B", 1, {"--backup", show});
    const std::string a = kNet + std::string("1");
    ASSERT_FALSE(WindowTitled("BACKUP of " + a + "  -  same show").empty());
    Remote(0, "go");
    std::vector<Arrival> arrivals = Arrivals(700ms);
    Kill("A");
    const std::string lost = WindowTitled("PRIMARY LOST", 5s);
    ASSERT_FALSE(lost.empty());
    // Nothing fires until the operator takes over.
    EXPECT_TRUE(Arrivals(1s).empty());
    // The first press comes right behind the keyboard, before the window has handled
    // its activation, as an operator's who clicks the window and presses at once.
    EXPECT_EQ(RunProgram(XdotoolOn({"windowfocus", "--sync", lost, "key", "space"})).exitCode, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(RunProgram(XdotoolOn({"key", "space"})).exitCode, 0);
    const std::vector<Arrival> rest = Arrivals(kCues * 200ms + 1s);
    arrivals.insert(arrivals.end(), rest.begin(), rest.end());
    std::map<int, int> expected;
    for (int n = 1; n <= kCues; ++n) expected[n] = 1;
    EXPECT_EQ(Counts(arrivals), expected);

    // A backup started on another show (one more cue) names that at once.
    Kill("B");
    const std::string other = WriteShow("other.kvo", 0, 1);
    StartKalvero("A2", 0, {show});
    StartKalvero("B2", 1, {"--backup", other});
    EXPECT_FALSE(WindowTitled("BACKUP of " + a + "  -  A DIFFERENT SHOW").empty());
}

}  // namespace
}  // namespace kalvero::test
