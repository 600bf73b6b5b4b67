// The mido sender (mido_sender.py, mido on python-rtmidi's JACK API) as a child process
// of a test: a MIDI source on a JACK server that nobody here wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kalvero::test {

inline constexpr char kPython[] = "/usr/bin/python3";
inline constexpr char kSenderClient[] = "kalvero-mido";
inline constexpr char kSenderPort[] = "desk";

// Each Send writes one line ("92 3c 64") to its stdin; the end of its input ends it.
class MidoSender {
public:
    MidoSender() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(kPython, "python3", KALVERO_MIDO_SENDER, kSenderClient, kSenderPort,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        in_ = fds[1];
    }
    ~MidoSender() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0 && ::waitpid(pid_, nullptr, 0) != pid_) ::kill(pid_, SIGKILL);
    }
    MidoSender(const MidoSender&) = delete;
    MidoSender& operator=(const MidoSender&) = delete;

    bool Send(const std::string& hexLine) {
        const std::string line = hexLine + "\n";
        return ::write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
};

}  // namespace kalvero::test
