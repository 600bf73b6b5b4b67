// liblo's oscdump, an OSC receiver nobody here wrote, started by a test on a free port
// and read line by line while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "osc_bytes.h"
#include "udp_receiver.h"

namespace kalvero::test {

inline constexpr char kOscDumpPath[] = "/usr/bin/oscdump";

class OscDump {
public:
    // Starts oscdump on a port that was free a moment ago and waits until it prints a
    // probe message sent to it over loopback.
    OscDump() {
        if (::access(kOscDumpPath, X_OK) != 0) return;
        {
            UdpReceiver spare("127.0.0.1");
            if (!spare.ok()) return;
            port_ = spare.port();
        }
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);  // its complaints about malformed datagrams end up among the lines
            const std::string port = std::to_string(port_);
            // -L: a line at a time even into a pipe.
            ::execl(kOscDumpPath, "oscdump", "-L", port.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        if (pid_ < 0) return;
        ready_ = WaitUntilReady();
    }

    ~OscDump() {
        if (out_ >= 0) ::close(out_);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    OscDump(const OscDump&) = delete;
    OscDump& operator=(const OscDump&) = delete;

    bool ready() const { return ready_; }
    std::uint16_t port() const { return port_; }

    // The next count lines without their time stamps and trailing blanks ("/fader f
    // 0.750000"), probe messages left out; fewer when they do not come within timeoutMs.
    std::vector<std::string> Lines(std::size_t count, int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (messages_.size() < count && std::chrono::steady_clock::now() < deadline) ReadSome(50);
        std::vector<std::string> lines(
            messages_.begin(), messages_.begin() + static_cast<long>(std::min(count, messages_.size())));
        messages_.erase(messages_.begin(), messages_.begin() + static_cast<long>(lines.size()));
        return lines;
    }

    // Lines that begin with prefix (a message sent on its own time, such as a
    // heartbeat) are left out of Lines and Rest; the last one is kept.
    void LeaveOut(std::string prefix) { leaveOut_ = std::move(prefix); }
    const std::string& lastLeftOut() const { return lastLeftOut_; }

    // Whatever else arrives within timeoutMs.
    std::vector<std::string> Rest(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) ReadSome(20);
        return std::exchange(messages_, {});
    }

private:
    static constexpr char kProbe[] = "/kalvero-test/probe";

    bool WaitUntilReady() {
        // "/kalvero-test/probe" as an OSC 1.0 message without arguments.
        const std::string probe = Str(kProbe) + Str(",");
        const UdpSender sender(port_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!probed_ && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            sender.Send(probe);
            ReadSome(50);
        }
        return probed_;
    }

    void ReadSome(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return;
        pending_.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            // "<seconds>.<fraction> <address> <types> <values>": the time stamp goes.
            const std::size_t stamp = line.find(' ');
            if (stamp != std::string::npos && line.find('.') < stamp) line.erase(0, stamp + 1);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (line == kProbe) {
                probed_ = true;
            } else if (!leaveOut_.empty() && line.rfind(leaveOut_, 0) == 0) {
                lastLeftOut_ = line;
            } else {
                messages_.push_back(line);
            }
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
    bool ready_ = false;
    bool probed_ = false;
    std::string pending_;
    std::vector<std::string> messages_;
    std::string leaveOut_;
    std::string lastLeftOut_;
};

}  // namespace kalvero::test
