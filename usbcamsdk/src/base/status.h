// status.h - how every SDK operation below the C entry points reports its result.
//
// A Status is success, or a failure made of the USB error code the caller will see as the
// last error (USB_ERROR_*, never 0) and a message for the SDK log (what failed and why, in
// words, for example "open /dev/video0: Permission denied"). Result<T> is a value or such a
// failure. These two are the only failure types inside the SDK: no bool with a side string,
// no bare codes, no errno left for the caller to read. Exceptions are thrown only by the JSON
// reader and the standard library; the C entry points (api/api_calls.h) turn them into codes.
//
// Both are plain values, cheap to move; neither is thread-safe to share while being changed.
#ifndef USBCAMSDK_STATUS_H
#define USBCAMSDK_STATUS_H

#include <string>
#include <utility>
#include <variant>

#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

class [[nodiscard]] Status {
  public:
    Status() = default;  // success

    static Status success() { return Status(); }
    // A failure with `code` (a code of 0 is a programming error and becomes
    // USB_ERROR_INTERNAL, so that a failure is never reported as success).
    static Status failure(unsigned int code, std::string message = {}) {
        return Status(code == 0 ? static_cast<unsigned int>(USB_ERROR_INTERNAL) : code,
                      std::move(message));
    }

    bool ok() const { return code_ == 0; }
    unsigned int code() const { return code_; }
    const std::string &message() const { return message_; }

    // The same failure with "context: " before its message (success stays success).
    Status within(const std::string &context) const {
        if (ok()) return *this;
        return Status(code_, message_.empty() ? context : context + ": " + message_);
    }

  private:
    Status(unsigned int code, std::string message) : code_(code), message_(std::move(message)) {}

    unsigned int code_ = 0;
    std::string message_;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // Only from a failure: a successful Status carries no value (it becomes
    // USB_ERROR_INTERNAL).
    Result(Status failure)
        : state_(std::in_place_index<1>, failure.ok()
                                             ? Status::failure(USB_ERROR_INTERNAL, "no value")
                                             : std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    // The value; only when ok().
    T &value() & { return std::get<0>(state_); }
    const T &value() const & { return std::get<0>(state_); }
    T &&value() && { return std::get<0>(std::move(state_)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    // Success, or the failure.
    Status status() const { return ok() ? Status() : std::get<1>(state_); }
    unsigned int code() const { return ok() ? 0 : std::get<1>(state_).code(); }
    const std::string &message() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).message();
    }

  private:
    std::variant<T, Status> state_;
};

}  // namespace usbcam

#endif
