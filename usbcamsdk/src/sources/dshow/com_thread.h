// com_thread.h (Windows) - a thread of the SDK's own in the multithreaded apartment, running
// the COM calls given to it one at a time. The client's threads never initialise COM for the
// SDK: every DirectShow call runs on such a thread, so a client's apartment stays its own.
#ifndef USBCAMSDK_DSHOW_COM_THREAD_H
#define USBCAMSDK_DSHOW_COM_THREAD_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace usbcam::dshow {

class ComThread {
  public:
    ComThread();
    ~ComThread();  // runs what is queued, leaves the apartment, joins
    ComThread(const ComThread &) = delete;
    ComThread &operator=(const ComThread &) = delete;

    // Runs task on the thread and waits for it. Not from the thread itself.
    void call(const std::function<void()> &task);

    // False when COM could not be initialised there (every call then runs without COM and
    // fails with what COM says).
    bool initialised() const { return initialised_; }

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    bool started_ = false;
    bool initialised_ = false;
    std::thread thread_;
};

}  // namespace usbcam::dshow

#endif
