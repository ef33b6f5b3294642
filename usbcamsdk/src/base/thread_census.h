// thread_census.h - counts the threads of the SDK that are alive.
#ifndef USBCAMSDK_THREAD_CENSUS_H
#define USBCAMSDK_THREAD_CENSUS_H

namespace usbcam {

// Every SDK thread (event thread, hot-plug watcher, preview channels) owns one Member for its
// whole run, so running() says how many are alive now. The creator makes the Member and moves
// it into the thread's function object, so a thread counts from the moment it is created
// until its function has returned. Any thread.
class ThreadCensus {
  public:
    static int running();

    // Counts the calling thread as an SDK thread while it exists.
    class Member {
      public:
        Member();
        ~Member();
        Member(Member &&other) noexcept;
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;
        Member &operator=(Member &&) = delete;

      private:
        bool counted_ = true;
    };
};

}  // namespace usbcam

#endif
