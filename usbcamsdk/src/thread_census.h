// thread_census.h - counts the threads of the SDK that are alive.
#ifndef USBCAMSDK_THREAD_CENSUS_H
#define USBCAMSDK_THREAD_CENSUS_H

namespace usbcam {

// Every SDK thread (event thread, hot-plug watcher, preview channels) holds one Member for
// its whole run, so running() says how many are alive now. Any thread.
class ThreadCensus {
  public:
    static int running();

    // Counts the calling thread as an SDK thread while it exists.
    class Member {
      public:
        Member();
        ~Member();
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;
    };
};

}  // namespace usbcam

#endif
