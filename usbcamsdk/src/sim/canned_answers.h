// canned_answers.h - answers a test sets in place of the ones the SDK would give.
#ifndef USBCAMSDK_SIM_CANNED_ANSWERS_H
#define USBCAMSDK_SIM_CANNED_ANSWERS_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace usbcam {

// The device count, the enumeration records and the video modes a client is to receive instead
// of the real ones (to feed it malformed or extreme answers). Each is set or cleared on its own;
// clear() drops them all. The C entry points read them at each call and hand them to the SDK,
// which still makes every check of the call first. Thread-safe; a leaf lock.
class CannedAnswers {
  public:
    using Bytes = std::vector<std::uint8_t>;

    void setDeviceCount(std::optional<int> count);
    void setEnumBytes(std::optional<Bytes> bytes);
    void setVideoCapBytes(std::optional<Bytes> bytes);
    void clear();

    std::optional<int> deviceCount() const;
    // Null when not set; the bytes stay valid for the holder after a change.
    std::shared_ptr<const Bytes> enumBytes() const;
    std::shared_ptr<const Bytes> videoCapBytes() const;

  private:
    mutable std::mutex mutex_;
    std::optional<int> deviceCount_;
    std::shared_ptr<const Bytes> enumBytes_;
    std::shared_ptr<const Bytes> videoCapBytes_;
};

}  // namespace usbcam

#endif
