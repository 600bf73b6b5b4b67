// Under a real window manager the name entry and the help window are placed again
// once the window manager has framed them, so their frames land where they belong
// (the name entry on its label, not one title bar lower over it); and on a real X
// server a Space bar held down is one GO, also on a busy machine, and a bar held down
// since another window had the keyboard is no GO. Each test starts a virtual display
// and a window manager of its own and runs a probe on them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace kalvero::test {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kXprop = "/usr/bin/xprop";

// A program this test started, ended by its process id when the test is over.
class Started {
public:
    // Runs argv with the environment plus extraEnv; keepFd (when not -1) stays open in
    // the program as descriptor 3. Its output goes nowhere.
    Started(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int keepFd = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (keepFd >= 0) ::dup2(keepFd, 3);
            std::vector<char*> args, envp;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Started() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// A virtual display with a window manager on it, both ended with the test.
class WindowManagerTest : public ::testing::Test {
protected:
    void StartDisplay() {
        KALVERO_REQUIRE(
            ::access(kXvfb, X_OK) == 0 && ::access(kOpenbox, X_OK) == 0 && ::access(kXprop, X_OK) == 0,
            "needs Xvfb, openbox and xprop (scripts/setup installs them)");

        // A display of its own: Xvfb picks a free number and writes it to descriptor 3.
        int displayPipe[2];
        ASSERT_EQ(::pipe(displayPipe), 0);
        xvfb_ = std::make_unique<Started>(std::vector<std::string>{kXvfb, "-displayfd", "3", "-screen", "0",
                                                                   "1600x1000x24", "-nolisten", "tcp"},
                                          std::vector<std::string>{}, displayPipe[1]);
        ::close(displayPipe[1]);
        ASSERT_TRUE(xvfb_->running());
        std::string number;
        char c;
        while (::read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(displayPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = "DISPLAY=:" + number;

        // The window manager keeps its files in a folder of the test's.
        openbox_ =
            std::make_unique<Started>(std::vector<std::string>{kOpenbox, "--sm-disable"},
                                      std::vector<std::string>{display_, "HOME=" + home_.path(),
                                                               "XDG_CACHE_HOME=" + home_.File("cache"),
                                                               "XDG_CONFIG_HOME=" + home_.File("config")});
        ASSERT_TRUE(openbox_->running());
        // A window that appears while the window manager is still taking over the display
        // may stay unmapped: the probe starts once the manager has announced itself.
        bool managing = false;
        for (int tries = 0; tries < 200 && !managing; ++tries) {
            const RunResult check =
                RunProgram({kXprop, "-display", ":" + number, "-root", "_NET_SUPPORTING_WM_CHECK"});
            managing = check.exitCode == 0 && check.out.find("window id") != std::string::npos;
            if (!managing) ::usleep(50000);
        }
        ASSERT_TRUE(managing) << "openbox did not take over the display";
    }

    // Runs a probe on the display, with its arguments.
    RunResult RunProbe(const char* probe, const std::vector<std::string>& arguments = {}) {
        // On a real display the system's bus and display libraries keep allocations to
        // the end of the process, and the keyboard map reader passes strndup a string
        // that is not terminated within its bound; under the sanitizers the probe is
        // spared both checks. It checks what the display shows; the program's own code
        // is checked by the offscreen tests.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string probeSanitizer =
            "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
            ":detect_leaks=0:strict_string_checks=0";
        std::vector<std::string> command{"/usr/bin/env",
                                         display_,
                                         "QT_QPA_PLATFORM=xcb",
                                         "HOME=" + home_.path(),
                                         "XDG_RUNTIME_DIR=" + home_.path(),
                                         probeSanitizer,
                                         probe};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command);
    }

    void TearDown() override {
        openbox_.reset();
        xvfb_.reset();
    }

private:
    TempDir home_;
    std::string display_;
    // Ended in reverse order: the window manager before its display.
    std::unique_ptr<Started> xvfb_;
    std::unique_ptr<Started> openbox_;
};

TEST_F(WindowManagerTest, NameEntryAndHelpWindowLandWhereTheyBelongOnceFramed) {
    StartDisplay();
    if (HasFatalFailure() || IsSkipped()) return;
    const RunResult probe = RunProbe(KALVERO_PLACEMENT_PROBE);
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
}

// The X server repeats a held key; on a busy machine the toolkit took some of those
// repeats for new presses, and each fired the next cue. Held for 1.5 s while two busy
// loops take the processors, the bar fires one cue per hold, with AutoCue off and on.
TEST_F(WindowManagerTest, HeldSpaceFiresOneCueOnABusyMachine) {
    KALVERO_REQUIRE(::access(kXdotool, X_OK) == 0, "needs xdotool (scripts/setup installs it)");
    StartDisplay();
    if (HasFatalFailure() || IsSkipped()) return;
    Started busy1({"/bin/sh", "-c", "while :; do :; done"}, {});
    Started busy2({"/bin/sh", "-c", "while :; do :; done"}, {});
    ASSERT_TRUE(busy1.running() && busy2.running());
    const RunResult probe = RunProbe(KALVERO_HELD_SPACE_PROBE);
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    std::fputs(probe.err.c_str(), stderr);
}

// A bar put down while another window had the keyboard, and still held when Kalvero's
// window gets it back, sent its press elsewhere: its repeats there must not look like a
// fresh press and fire a cue nobody asked for. Once it is up, a fresh press is GO.
TEST_F(WindowManagerTest, SpaceHeldSinceAnotherWindowFiresNothingWhenTheWindowComesBack) {
    KALVERO_REQUIRE(::access(kXdotool, X_OK) == 0, "needs xdotool (scripts/setup installs it)");
    StartDisplay();
    if (HasFatalFailure() || IsSkipped()) return;
    const RunResult probe = RunProbe(KALVERO_HELD_SPACE_PROBE, {"--held-while-away"});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    std::fputs(probe.err.c_str(), stderr);
}

// The keyboard comes to Kalvero's window and the bar goes down at once, before the
// window has handled its activation: the press came after the keyboard, so it is GO
// and not a bar held since another window had it.
TEST_F(WindowManagerTest, SpacePressedAsTheWindowGetsTheKeyboardIsGo) {
    KALVERO_REQUIRE(::access(kXdotool, X_OK) == 0, "needs xdotool (scripts/setup installs it)");
    StartDisplay();
    if (HasFatalFailure() || IsSkipped()) return;
    const RunResult probe = RunProbe(KALVERO_HELD_SPACE_PROBE, {"--press-as-focus-arrives"});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    std::fputs(probe.err.c_str(), stderr);
}

}  // namespace
}  // namespace kalvero::test
