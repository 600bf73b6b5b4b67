// Both far ends of the MIDI in benchmark, in one process and on one clock
// (CLOCK_MONOTONIC): a JACK client that writes a note on into its MIDI output in its
// process callback, a second JACK client whose input is connected to that output and
// notes when the note reaches it (what JACK alone takes from a writer to a reader), and
// a UDP receiver on loopback for the cues' datagrams. Kalvero's MIDI input is the third
// party: it connects itself to the output when the show reopens it.
//
//   midi_in_probe PORT_FILE START_FILE NOTES SPACING_MS
//
// Joins the JACK server that JACK_DEFAULT_SERVER names, binds the receiver and writes
// its port to PORT_FILE. Once START_FILE exists and Kalvero's input is connected, sends
// kWarmUp notes and then NOTES notes, each SPACING_MS (plus up to 5 ms) after the
// datagram of the one before arrived. The datagram of the k-th note must be "/cue/k":
// a note that fires another cue, or nothing within a second, ends the run, unless JACK
// reported an overrun cycle meanwhile, which can drop the note: it is then written
// again and counted. Prints the figures.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWarmUp = 10;
constexpr char kWriterName[] = "kvbench-pad";
constexpr char kReaderName[] = "kvbench-ref";
// The note Kalvero's show has learned: note on, channel 1, note 60, velocity 100.
constexpr unsigned char kNote[3] = {0x90, 60, 100};

std::int64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void QuietJack(const char*) {}

// Cycles the server reported as overrun (a client not finished within its period).
std::atomic<std::uint64_t> xruns{0};

int CountXrun(void* counter) {
    static_cast<std::atomic<std::uint64_t>*>(counter)->fetch_add(1);
    return 0;
}

struct Writer {
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::atomic<bool> pending{false};
    // Written by the process callback before it clears pending.
    std::int64_t writtenAt = 0;
    jack_nframes_t writtenCycle = 0;

    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Writer*>(arg);
        void* buffer = jack_port_get_buffer(self->out, frames);
        jack_midi_clear_buffer(buffer);
        if (self->pending.load(std::memory_order_acquire)) {
            self->writtenCycle = jack_last_frame_time(self->client);
            self->writtenAt = NowNs();
            if (jack_midi_event_write(buffer, 0, kNote, sizeof kNote) != 0) self->writtenAt = -1;
            self->pending.store(false, std::memory_order_release);
        }
        return 0;
    }
};

struct Reader {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<std::int64_t> seenAt{0};
    std::atomic<jack_nframes_t> seenCycle{0};

    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Reader*>(arg);
        void* buffer = jack_port_get_buffer(self->in, frames);
        if (jack_midi_get_event_count(buffer) > 0) {
            const std::int64_t now = NowNs();
            self->seenCycle.store(jack_last_frame_time(self->client), std::memory_order_relaxed);
            self->seenAt.store(now, std::memory_order_release);
        }
        return 0;
    }
};

jack_client_t* Join(const char* name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name, JackNoStartServer, &status)) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

int Fail(const char* what) {
    std::fprintf(stderr, "midi_in_probe: %s\n", what);
    return 1;
}

struct Figures {
    double median, p99, min, max;
};

// Median (the mean of the middle two for an even count) and p99 by nearest rank.
Figures Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    return {median, values[std::max<std::size_t>(rank, 1) - 1], values.front(), values.back()};
}

void Print(const char* label, const Figures& f) {
    std::printf("%s\n  median %.0f us   p99 %.0f us   min %.0f us   max %.0f us\n", label, f.median, f.p99,
                f.min, f.max);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc != 5) {
        std::fprintf(stderr, "usage: midi_in_probe PORT_FILE START_FILE NOTES SPACING_MS\n");
        return 2;
    }
    const std::string portFile = argv[1];
    const std::string startFile = argv[2];
    const int notes = std::atoi(argv[3]);
    const int spacingMs = std::atoi(argv[4]);
    if (notes < 1 || spacingMs < 1) return Fail("NOTES and SPACING_MS must be positive");

    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    Writer writer;
    Reader reader;
    writer.client = Join(kWriterName);
    reader.client = writer.client ? Join(kReaderName) : nullptr;
    if (reader.client == nullptr) return Fail("cannot join the JACK server");
    writer.out = jack_port_register(writer.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    reader.in = jack_port_register(reader.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (writer.out == nullptr || reader.in == nullptr) return Fail("cannot register the JACK ports");
    jack_set_process_callback(writer.client, &Writer::Process, &writer);
    jack_set_process_callback(reader.client, &Reader::Process, &reader);
    jack_set_xrun_callback(writer.client, &CountXrun, &xruns);
    if (jack_activate(writer.client) != 0 || jack_activate(reader.client) != 0)
        return Fail("cannot activate the JACK clients");
    if (jack_connect(writer.client, jack_port_name(writer.out), jack_port_name(reader.in)) != 0)
        return Fail("cannot connect the reference reader");
    const jack_nframes_t period = jack_get_buffer_size(writer.client);
    const jack_nframes_t rate = jack_get_sample_rate(writer.client);

    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (udp < 0 || ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Fail("cannot bind the UDP receiver on loopback");
    const timeval timeout{1, 0};
    ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    {
        // Written whole under another name, then renamed: the script never reads half.
        const std::string part = portFile + ".part";
        FILE* f = std::fopen(part.c_str(), "w");
        if (f == nullptr) return Fail("cannot write the port file");
        std::fprintf(f, "%u\n", ntohs(address.sin_port));
        if (std::fclose(f) != 0 || std::rename(part.c_str(), portFile.c_str()) != 0)
            return Fail("cannot write the port file");
    }

    // The script says when the window shows; Kalvero's input has then joined the
    // reference reader on the output, or is about to.
    for (int wait = 0; ::access(startFile.c_str(), F_OK) != 0; ++wait) {
        if (wait == 12000) return Fail("no start within two minutes");
        std::this_thread::sleep_for(10ms);
    }
    for (int wait = 0; jack_port_connected(writer.out) < 2; ++wait) {
        if (wait == 500) return Fail("Kalvero's MIDI input did not connect to the probe's output");
        std::this_thread::sleep_for(10ms);
    }

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitterUs(0, 5000);
    std::vector<double> total;
    std::vector<double> jackAlone;
    int sameCycle = 0;
    int lost = 0;
    double first = 0;
    const std::uint64_t xrunsAtStart = xruns.load();
    for (int k = 1; k <= kWarmUp + notes;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs) +
                                    std::chrono::microseconds(jitterUs(random)));
        const std::uint64_t xrunsBefore = xruns.load();
        const std::int64_t seenBefore = reader.seenAt.load(std::memory_order_acquire);
        writer.pending.store(true, std::memory_order_release);
        char datagram[256];
        const ssize_t size = ::recv(udp, datagram, sizeof datagram - 1, 0);
        const std::int64_t arrived = NowNs();
        for (int wait = 0; writer.pending.load(std::memory_order_acquire); ++wait) {
            if (wait == 20000) return Fail("JACK no longer runs the probe's client");
            std::this_thread::sleep_for(50us);
        }
        if (writer.writtenAt < 0) return Fail("JACK refused to write the note");
        if (size < 0) {
            // A cycle that overran its period can drop what was written in it; the same
            // note goes out again. Without an overrun, Kalvero missed or refused it.
            if (xruns.load() == xrunsBefore) {
                std::fprintf(stderr, "midi_in_probe: no datagram within 1 s of note %d, and no JACK xrun\n",
                             k);
                return 1;
            }
            ++lost;
            continue;
        }
        datagram[size] = '\0';
        const std::string expected = "/cue/" + std::to_string(k);
        if (expected != datagram) {
            std::fprintf(stderr, "midi_in_probe: note %d brought \"%s\", not \"%s\"\n", k, datagram,
                         expected.c_str());
            return 1;
        }
        const double us = static_cast<double>(arrived - writer.writtenAt) / 1000.0;
        if (k == 1) first = us;
        if (k++ <= kWarmUp) continue;
        total.push_back(us);
        // The reference reader runs in the same cycle as the writer or the one after
        // (and misses the note in a cycle that overran).
        for (int wait = 0; wait < 2000 && reader.seenAt.load(std::memory_order_acquire) == seenBefore; ++wait)
            std::this_thread::sleep_for(50us);
        const std::int64_t seen = reader.seenAt.load(std::memory_order_acquire);
        if (seen == seenBefore) continue;
        jackAlone.push_back(static_cast<double>(seen - writer.writtenAt) / 1000.0);
        if (reader.seenCycle.load() == writer.writtenCycle) ++sameCycle;
    }
    const std::uint64_t xrunsDuring = xruns.load() - xrunsAtStart;

    jack_client_close(reader.client);
    jack_client_close(writer.client);
    ::close(udp);

    std::printf("JACK period: %u frames at %u Hz = %.0f us\n", period, rate, 1e6 * period / rate);
    std::printf("notes: %d measured after %d warm-up (the first took %.0f us), spaced %d-%d ms\n", notes,
                kWarmUp, first, spacingMs, spacingMs + 5);
    Print("note written into JACK -> the cue's datagram at the receiver:", Summarize(total));
    std::printf(
        "  of which the JACK period: nothing for a note read in the cycle it was written in, at most one\n"
        "  period (%.0f us) otherwise; a note from outside JACK also waits for its cycle (up to one "
        "period)\n",
        1e6 * period / rate);
    if (!jackAlone.empty()) {
        char label[160];
        std::snprintf(
            label, sizeof label,
            "JACK alone, the writer's callback -> another client's callback (same cycle for %d of %zu):",
            sameCycle, jackAlone.size());
        Print(label, Summarize(jackAlone));
    }
    std::printf("JACK xruns while the notes went out: %llu; notes they dropped, written again: %d\n",
                static_cast<unsigned long long>(xrunsDuring), lost);
    return 0;
}
