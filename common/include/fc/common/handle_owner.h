// handle_owner.h - owns one Win32 handle (file, directory or event) and closes it.
#ifndef FC_COMMON_HANDLE_OWNER_H
#define FC_COMMON_HANDLE_OWNER_H

#include <windows.h>

namespace usbcam {

class HandleOwner {
  public:
    // handle may be INVALID_HANDLE_VALUE or null: then valid() is false.
    explicit HandleOwner(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~HandleOwner() { reset(); }
    HandleOwner(const HandleOwner &) = delete;
    HandleOwner &operator=(const HandleOwner &) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Gives the handle up without closing it.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset() {
        if (valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

}  // namespace usbcam

#endif  // FC_COMMON_HANDLE_OWNER_H
