// canned_answers.cpp - setting and reading the canned answers.
#include "sim/canned_answers.h"

#include <utility>

namespace usbcam {

namespace {
// Stores answers that replace the SDK's own, each one optional. Byte answers are wrapped in a
// shared pointer to constant data: a setter swaps the pointer under the mutex and never changes
// the bytes, so a reader can go on using the answer it fetched without holding the lock.
std::shared_ptr<const CannedAnswers::Bytes> shared(std::optional<CannedAnswers::Bytes> bytes) {
    if (!bytes) return nullptr;
    return std::make_shared<const CannedAnswers::Bytes>(std::move(*bytes));
}
}  // namespace

void CannedAnswers::setDeviceCount(std::optional<int> count) {
    std::lock_guard<std::mutex> lock(mutex_);
    deviceCount_ = count;
}

void CannedAnswers::setEnumBytes(std::optional<Bytes> bytes) {
    // Built before locking, so the allocation does not hold up readers.
    auto answer = shared(std::move(bytes));
    std::lock_guard<std::mutex> lock(mutex_);
    enumBytes_ = std::move(answer);
}

void CannedAnswers::setVideoCapBytes(std::optional<Bytes> bytes) {
    auto answer = shared(std::move(bytes));
    std::lock_guard<std::mutex> lock(mutex_);
    videoCapBytes_ = std::move(answer);
}

// Drops all three under one lock, so no setter can slip in between.
void CannedAnswers::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    deviceCount_.reset();
    enumBytes_.reset();
    videoCapBytes_.reset();
}

std::optional<int> CannedAnswers::deviceCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceCount_;
}

std::shared_ptr<const CannedAnswers::Bytes> CannedAnswers::enumBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enumBytes_;
}

std::shared_ptr<const CannedAnswers::Bytes> CannedAnswers::videoCapBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoCapBytes_;
}

}  // namespace usbcam
