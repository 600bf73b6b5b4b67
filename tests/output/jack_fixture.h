// A JACK server with the dummy driver that a test starts for itself, and a JACK
// MIDI input port that records what reaches it.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/jack_clients.h"

namespace kalvero::test {

inline void QuietJack(const char*) {}

class JackServer {
public:
    // Starts "jackd -n NAME -d dummy" and points this process's JACK clients at it.
    JackServer() {
        static int counter = 0;
        name_ = "kalvero-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        Start();
    }

    ~JackServer() {
        Stop();
        // A killed server leaves its entry in JACK's shared registry, which holds only
        // a few; a server started under its name clears it.
        if (leftovers_) {
            Start();
            Stop();
        }
    }

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Sends the server a signal that does not end it (SIGSTOP, SIGCONT).
    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    // Ends the server at once with signal (SIGKILL: as a crash would) and waits for its
    // end. The clients of this process join through jack_clients, so none joins the
    // server started again while one of the dead server is still open.
    void Kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ready_ = false;
        leftovers_ = leftovers_ || signal == SIGKILL;
    }

    // Starts the server again under its name, after Kill.
    void Restart() {
        if (pid_ <= 0) Start();
    }

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

private:
    void Start() {
        if (::access("/usr/bin/jackd", X_OK) != 0) return;
        jack_set_error_function(QuietJack);
        jack_set_info_function(QuietJack);
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl("/usr/bin/jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return;
        // Ready once a client can join it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            if (jack_client_t* c = jack_clients::Join("kalvero-test-probe")) {
                jack_clients::Leave(c);
                ready_ = true;
                leftovers_ = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
    bool leftovers_ = false;
};

class JackMidiReceiver {
public:
    explicit JackMidiReceiver(const char* clientName) {
        client_ = jack_clients::Join(clientName);
        if (client_ == nullptr) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackMidiReceiver::Process, this);
        if (port_ == nullptr || jack_activate(client_) != 0) return;
        portName_ = jack_port_name(port_);
    }
    ~JackMidiReceiver() { jack_clients::Leave(client_); }
    JackMidiReceiver(const JackMidiReceiver&) = delete;
    JackMidiReceiver& operator=(const JackMidiReceiver&) = delete;

    bool ok() const { return !portName_.empty(); }
    const std::string& portName() const { return portName_; }

    // The messages received so far, waiting up to five seconds for at least count.
    std::vector<std::vector<std::uint8_t>> WaitFor(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (messages_.size() >= count || std::chrono::steady_clock::now() >= deadline)
                    return messages_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackMidiReceiver*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        std::lock_guard<std::mutex> lock(self->mutex_);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0) {
                self->messages_.emplace_back(event.buffer, event.buffer + event.size);
            }
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::string portName_;
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> messages_;
};

// A MIDI sender nobody here wrote, as a child process: a Python script (interpreter
// /usr/bin/python3, which sees Debian's packages) started with the JACK client and port
// names it registers; each Send writes one line of hexadecimal bytes to its stdin.
class PythonMidiSender {
public:
    PythonMidiSender(const char* script, const char* clientName, const char* portName) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(kPython, "python3", script, clientName, portName, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        in_ = fds[1];
    }
    ~PythonMidiSender() {
        if (in_ >= 0) ::close(in_);  // the end of its input ends it
        if (pid_ > 0 && ::waitpid(pid_, nullptr, 0) != pid_) ::kill(pid_, SIGKILL);
    }
    PythonMidiSender(const PythonMidiSender&) = delete;
    PythonMidiSender& operator=(const PythonMidiSender&) = delete;

    static constexpr char kPython[] = "/usr/bin/python3";

    bool Send(const std::string& hexLine) {
        const std::string line = hexLine + "\n";
        return ::write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
};

// A JACK client with one MIDI output port that sends nothing: a MIDI input device as
// Kalvero lists them.
class JackMidiSource {
public:
    explicit JackMidiSource(const char* clientName) {
        client_ = jack_clients::Join(clientName);
        if (client_ == nullptr) return;
        jack_port_t* port = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (port == nullptr || jack_activate(client_) != 0) return;
        portName_ = jack_port_name(port);
    }
    ~JackMidiSource() { jack_clients::Leave(client_); }
    JackMidiSource(const JackMidiSource&) = delete;
    JackMidiSource& operator=(const JackMidiSource&) = delete;

    bool ok() const { return !portName_.empty(); }
    const std::string& portName() const { return portName_; }

private:
    jack_client_t* client_ = nullptr;
    std::string portName_;
};

}  // namespace kalvero::test
