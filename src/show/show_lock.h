// The lock that keeps the show in memory whole for a thread that reads it while the
// window changes it: the window takes it around every change of the cue table and of
// the header fields that firing reads; the cue engine's thread takes it to read.
#pragma once

#include <pthread.h>

namespace kalvero {

// A mutex with priority inheritance: a thread of normal priority that holds it runs at
// the priority of a real-time thread waiting for it, so a busy machine cannot hold the
// waiting thread up behind it. Recursive: the thread that holds it may take it again.
// Meets the standard's Lockable requirements.
class PiMutex {
public:
    PiMutex();
    ~PiMutex();
    PiMutex(const PiMutex&) = delete;
    PiMutex& operator=(const PiMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

}  // namespace kalvero
