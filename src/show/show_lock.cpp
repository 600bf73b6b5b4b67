#include "show/show_lock.h"

namespace kalvero {

PiMutex::PiMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive: the engine's thread holds it while a remote command it reads fires a
    // cue, and firing takes it again.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Where the system has no priority inheritance the mutex is a plain one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&mutex_, &attributes) != 0) {
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&mutex_, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
}

PiMutex::~PiMutex() {
    pthread_mutex_destroy(&mutex_);
}

void PiMutex::lock() {
    pthread_mutex_lock(&mutex_);
}

bool PiMutex::try_lock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

void PiMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

}  // namespace kalvero
