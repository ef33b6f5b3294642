// StopSignals.cpp (Windows) - the console control handler.
#include "StopSignals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <system_error>

namespace fccollect {
namespace {

// Passes console control events to the callback of the Listener that exists. Windows gives the
// handler no user pointer, so gOnSignal carries the callback's address, atomically because the
// handler runs on another thread. The constructor publishes the address before it registers the
// handler, and the destructor unregisters before it clears the address.
std::atomic<const std::function<void(int)> *> gOnSignal{nullptr};

BOOL WINAPI onConsoleControl(DWORD control) {
    const std::function<void(int)> *onSignal = gOnSignal.load();
    // FALSE hands the event to the next handler; the system's default one ends the process.
    if (onSignal == nullptr) return FALSE;
    (*onSignal)(control == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

}  // namespace

// The console control handler, in place while it exists; it calls onSignal_.
class StopSignals::Listener {
  public:
    explicit Listener(std::function<void(int)> onSignal);
    ~Listener();

  private:
    std::function<void(int)> onSignal_;
};

StopSignals::Listener::Listener(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    gOnSignal.store(&onSignal_);
    if (!::SetConsoleCtrlHandler(onConsoleControl, TRUE)) {
        // A constructor that throws gets no destructor call, so the address must be withdrawn
        // here.
        gOnSignal.store(nullptr);
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "SetConsoleCtrlHandler");
    }
}

StopSignals::Listener::~Listener() {
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    gOnSignal.store(nullptr);
}

StopSignals::StopSignals(std::function<void(int)> onSignal)
    : listener_(std::make_unique<Listener>(std::move(onSignal))) {}

StopSignals::~StopSignals() = default;

}  // namespace fccollect
