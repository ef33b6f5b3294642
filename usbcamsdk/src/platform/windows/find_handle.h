// find_handle.h (Windows) - owns one directory search of FindFirstFileW and ends it with
// FindClose (a search handle is not closed with CloseHandle). One thread at a time.
#ifndef USBCAMSDK_WINDOWS_FIND_HANDLE_H
#define USBCAMSDK_WINDOWS_FIND_HANDLE_H

#include <windows.h>

namespace usbcam {

class FindHandle {
  public:
    // search may be INVALID_HANDLE_VALUE (no search): then valid() is false.
    explicit FindHandle(HANDLE search) : search_(search) {}
    ~FindHandle() {
        if (valid()) ::FindClose(search_);
    }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;

    HANDLE get() const { return search_; }
    bool valid() const { return search_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE search_;
};

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOWS_FIND_HANDLE_H
