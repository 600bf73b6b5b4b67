// Under a real window manager the name entry and the help window are placed again
// once the window manager has framed them, so their frames land where they belong
// (the name entry on its label, not one title bar lower over it). The test starts
// a virtual display and a window manager of its own and runs the probe on them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace kalvero::test {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";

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

TEST(WindowManagerTest, NameEntryAndHelpWindowLandWhereTheyBelongOnceFramed) {
    KALVERO_REQUIRE(::access(kXvfb, X_OK) == 0 && ::access(kOpenbox, X_OK) == 0,
                    "needs Xvfb and openbox (scripts/setup installs them)");

    // A display of its own: Xvfb picks a free number and writes it to descriptor 3.
    int displayPipe[2];
    ASSERT_EQ(::pipe(displayPipe), 0);
    Started xvfb({kXvfb, "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {},
                 displayPipe[1]);
    ::close(displayPipe[1]);
    ASSERT_TRUE(xvfb.running());
    std::string number;
    char c;
    while (::read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = "DISPLAY=:" + number;

    // The window manager keeps its files in a folder of the test's.
    TempDir home;
    Started openbox({kOpenbox, "--sm-disable"},
                    {display, "HOME=" + home.path(), "XDG_CACHE_HOME=" + home.File("cache"),
                     "XDG_CONFIG_HOME=" + home.File("config")});
    ASSERT_TRUE(openbox.running());

    // On a real display the system's bus and display libraries keep allocations to the
    // end of the process, and the keyboard map reader passes strndup a string that is
    // not terminated within its bound; under the sanitizers the probe is spared both
    // checks. It checks where windows land; the program's own code is checked by the
    // offscreen tests.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string probeSanitizer = "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
                                       ":detect_leaks=0:strict_string_checks=0";
    const RunResult probe =
        RunProgram({"/usr/bin/env", display, "QT_QPA_PLATFORM=xcb", "HOME=" + home.path(),
                    "XDG_RUNTIME_DIR=" + home.path(), probeSanitizer, KALVERO_PLACEMENT_PROBE});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
}

}  // namespace
}  // namespace kalvero::test
