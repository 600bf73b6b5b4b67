// Network namespaces that a test makes for itself: the ip tool, and moving the calling
// thread into a namespace and back. Needs root.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace kalvero::test {

// The ip tool, wherever the system keeps it (programs are run without a search path).
inline std::string IpTool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "ip";
}

// Runs a command ("ip" stands for the ip tool); a failure is a test failure.
inline bool RunOrFail(std::vector<std::string> argv) {
    if (argv[0] == "ip") argv[0] = IpTool();
    const RunResult result = RunProgram(argv);
    if (result.exitCode != 0) ADD_FAILURE() << argv[0] << " " << argv[1] << ": " << result.err;
    return result.exitCode == 0;
}

// Moves the calling thread into a named network namespace and back to where it was.
// The network namespace belongs to the thread, so sockets and interface lists made
// in between are those of the namespace.
class NetnsThread {
public:
    NetnsThread() : home_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {}
    ~NetnsThread() {
        if (home_ >= 0) {
            ::setns(home_, CLONE_NEWNET);
            ::close(home_);
        }
    }
    NetnsThread(const NetnsThread&) = delete;
    NetnsThread& operator=(const NetnsThread&) = delete;

    bool Enter(const std::string& name) {
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        return ok;
    }
    bool Home() { return home_ >= 0 && ::setns(home_, CLONE_NEWNET) == 0; }

private:
    int home_;
};

}  // namespace kalvero::test
