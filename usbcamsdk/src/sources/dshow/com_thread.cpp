// com_thread.cpp (Windows) - the MTA thread: CoInitializeEx, a queue of calls, CoUninitialize.
#include "sources/dshow/com_thread.h"

#include <objbase.h>

#include "base/thread_census.h"

namespace usbcam::dshow {

// Starts a thread that enters the multithreaded apartment and runs queued tasks in order. The
// constructor waits until COM initialisation has been tried, so initialised() has its final value
// for every caller.
ComThread::ComThread() {
    ThreadCensus::Member member;
    thread_ = std::thread([this, member = std::move(member)] { run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

ComThread::~ComThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ComThread::run() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        initialised_ = SUCCEEDED(hr);
        started_ = true;
    }
    changed_.notify_all();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Checked instead of stopping_, so tasks queued before the destructor still run.
            if (tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs without the lock, so other threads can queue meanwhile.
        task();
    }
    if (SUCCEEDED(hr)) ::CoUninitialize();
}

void ComThread::call(const std::function<void()> &task) {
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Capturing locals by reference works because call() waits until done is set.
        tasks_.push_back([&] {
            task();
            std::lock_guard<std::mutex> doneLock(doneMutex);
            done = true;
            // Notifies under the lock: otherwise the caller could wake, return and destroy the
            // condition variable while it is still in use.
            doneChanged.notify_all();
        });
    }
    changed_.notify_all();
    std::unique_lock<std::mutex> lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

}  // namespace usbcam::dshow
