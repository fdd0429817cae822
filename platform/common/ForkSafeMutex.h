// SPDX-License-Identifier: Apache-2.0
// A mutex of a stand-in that fork() takes before it copies the process and
// gives back in parent and child, so that a child never inherits it held by
// a thread that the child does not have.
#ifndef PLATFORM_FORK_SAFE_MUTEX_H
#define PLATFORM_FORK_SAFE_MUTEX_H

#include <pthread.h>

class ForkSafeMutex {
  public:
    constexpr ForkSafeMutex() = default;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

// Registers the fork handlers of mutex, a global (constant-initialised and
// never destroyed, so that the handlers may run from load time to exit).
// Call it at load time: a fork during a lazy registration in another thread
// would leave the child with a half-done once-guard.
template <ForkSafeMutex& mutex>
void GuardAcrossForks() {
    pthread_atfork([] { mutex.lock(); }, [] { mutex.unlock(); }, [] { mutex.unlock(); });
}

#endif  // PLATFORM_FORK_SAFE_MUTEX_H
