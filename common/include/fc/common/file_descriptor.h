// file_descriptor.h - owns a POSIX file descriptor and closes it.
#ifndef FC_COMMON_FILE_DESCRIPTOR_H
#define FC_COMMON_FILE_DESCRIPTOR_H

#include <unistd.h>

namespace usbcam {

// Owns fd (which may be negative, for none) and closes it when destroyed. Any thread, one at
// a time.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close is seen; false when it failed.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

}  // namespace usbcam

#endif  // FC_COMMON_FILE_DESCRIPTOR_H
