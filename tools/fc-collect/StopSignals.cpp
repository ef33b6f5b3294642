// StopSignals.cpp - the SIGINT/SIGTERM listener thread.
#include "StopSignals.h"

#include <pthread.h>

#include <system_error>

namespace fccollect {

StopSignals::StopSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Blocked before the thread starts, because the listener inherits this mask and sigwait()
    // needs its signals blocked; otherwise SIGINT would take its default action and end the
    // process.
    const int error = pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    try {
        listener_ = std::thread(&StopSignals::listen, this);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the caller's mask is put back
        // here.
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw;
    }
}

StopSignals::~StopSignals() {
    // Set before the signal is sent: a listener that woke to false would report SIGTERM and wait
    // again, and join() would hang.
    closing_ = true;
    // Wakes the listener out of sigwait(); it sees closing_ and ends without reporting.
    pthread_kill(listener_.native_handle(), SIGTERM);
    listener_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignals::listen() {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0) continue;
        if (closing_) return;
        onSignal_(signal);
    }
}

}  // namespace fccollect
