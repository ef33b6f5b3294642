// StopSignals.cpp (POSIX) - the SIGINT/SIGTERM listener thread.
#include "StopSignals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace fccollect {

// Blocks SIGINT and SIGTERM in the calling thread (and so in the threads it starts later) and
// waits for them on a thread of its own, reporting each until closing_ is set.
class StopSignals::Listener {
  public:
    explicit Listener(std::function<void(int)> onSignal);
    // Ends the listener thread and restores the signal mask of the calling thread.
    ~Listener();

  private:
    void listen();

    std::function<void(int)> onSignal_;
    sigset_t signals_;
    sigset_t previousMask_;
    std::atomic<bool> closing_{false};
    std::thread listener_;
};

StopSignals::Listener::Listener(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    const int error = pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    try {
        listener_ = std::thread(&Listener::listen, this);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw;
    }
}

StopSignals::Listener::~Listener() {
    closing_ = true;
    // Wakes the listener out of sigwait(); it sees closing_ and ends without reporting.
    pthread_kill(listener_.native_handle(), SIGTERM);
    listener_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignals::Listener::listen() {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0) continue;
        if (closing_) return;
        onSignal_(signal);
    }
}

StopSignals::StopSignals(std::function<void(int)> onSignal)
    : listener_(std::make_unique<Listener>(std::move(onSignal))) {}

StopSignals::~StopSignals() = default;

}  // namespace fccollect
