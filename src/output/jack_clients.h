// Every client of the JACK server that this process opens, opened and closed in one
// place. libjack keeps one connection to the server for the whole process: once any of
// its clients has heard that the server went away, the next jack_client_open of the
// process frees every client still open, and a later jack_client_close of one of them
// crashes. So nothing joins a server while a client of one that has gone is still open;
// the owners see ServerGone and leave first.
#pragma once

#include <jack/jack.h>

namespace kalvero::jack_clients {

// Opens a client named name on the running server, never starting one; its server's end
// is noticed here (the owner must not set a shutdown callback of its own). Null when no
// server runs, or while a client of a server that has gone is still open.
jack_client_t* Join(const char* name);
// Closes a client that Join opened; null does nothing. Safe on a server that has gone.
void Leave(jack_client_t* client);
// True from the moment a client of the process hears that its server has gone until
// the next Join after every client has left. Read from any thread.
bool ServerGone();
// How many clients Join opened that have not left.
int OpenCount();

}  // namespace kalvero::jack_clients
