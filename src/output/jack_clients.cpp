#include "output/jack_clients.h"

#include <atomic>
#include <mutex>

namespace kalvero::jack_clients {

namespace {

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Under Mutex().
int openCount = 0;
// Set on a thread of libjack's; all clients of the process talk to the same server.
std::atomic<bool> serverGone{false};

void OnShutdown(void*) {
    serverGone.store(true);
}

void Quiet(const char*) {}

// JACK prints its complaints (no server, and so on) on stderr unless told otherwise.
void SilenceJack() {
    static const bool silenced = [] {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
        return true;
    }();
    (void)silenced;
}

}  // namespace

jack_client_t* Join(const char* name) {
    std::lock_guard<std::mutex> lock(Mutex());
    if (serverGone.load()) {
        // libjack would free the clients still open on the server that went away.
        if (openCount > 0) return nullptr;
        serverGone.store(false);
    }
    SilenceJack();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr) return nullptr;
    jack_on_shutdown(client, &OnShutdown, nullptr);
    ++openCount;
    return client;
}

void Leave(jack_client_t* client) {
    if (client == nullptr) return;
    std::lock_guard<std::mutex> lock(Mutex());
    jack_client_close(client);
    --openCount;
}

bool ServerGone() {
    return serverGone.load();
}

int OpenCount() {
    std::lock_guard<std::mutex> lock(Mutex());
    return openCount;
}

}  // namespace kalvero::jack_clients
