// v4l2_source.cpp - open, format, mmap buffers, stream on, dequeue, requeue, stream off.
#include "sources/v4l2/v4l2_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sources/mjpeg.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

V4l2Source::V4l2Source(std::shared_ptr<DeviceIo> io, std::string devicePath)
    : io_(std::move(io)), devicePath_(std::move(devicePath)) {}

V4l2Source::~V4l2Source() { stop(); }

unsigned int V4l2Source::openDevice(int &fd) {
    fd = io_->open(devicePath_, O_RDWR | O_NONBLOCK);
    if (fd < 0) return errorFromErrno(errno, USB_ERROR_DEVICE_FAILED);
    return USB_ERROR_SUCCESS;
}

unsigned int V4l2Source::modes(std::vector<usbsim::VideoMode> &modes) {
    int fd = -1;
    if (const unsigned int error = openDevice(fd)) return error;
    modes.clear();
    for (const V4l2Mode &mode : enumerateModes(*io_, fd)) modes.push_back(mode.mode);
    io_->close(fd);
    return USB_ERROR_SUCCESS;
}

unsigned int V4l2Source::findMode(int fd, const StreamMode &requested, V4l2Mode &found) {
    const std::vector<V4l2Mode> modes = enumerateModes(*io_, fd);
    for (const V4l2Mode &mode : modes) {
        if (mode.mode.formatCode == requested.format && mode.mode.width == requested.width &&
            mode.mode.height == requested.height) {
            found = mode;
            return USB_ERROR_SUCCESS;
        }
    }
    // A driver that lists the format but none of its sizes: S_FMT alone decides.
    for (std::uint32_t pixelFormat : pixelFormats(*io_, fd)) {
        const bool code =
            (requested.format == USB_VIDEO_FORMAT_MJPEG &&
             (pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG)) ||
            (requested.format == USB_VIDEO_FORMAT_YUY2 && pixelFormat == V4L2_PIX_FMT_YUYV);
        if (!code) continue;
        bool sized = false;
        for (const V4l2Mode &mode : modes) sized = sized || mode.pixelFormat == pixelFormat;
        if (sized) continue;
        found.pixelFormat = pixelFormat;
        found.mode.formatCode = requested.format;
        found.mode.width = requested.width;
        found.mode.height = requested.height;
        found.mode.frameRates.clear();
        return USB_ERROR_SUCCESS;
    }
    return USB_ERROR_UNSUPPORTED_VIDEO_MODE;
}

unsigned int V4l2Source::setFormat(int fd, const V4l2Mode &mode, std::uint32_t &bytesPerFrame) {
    v4l2_format format;
    std::memset(&format, 0, sizeof format);
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = mode.pixelFormat;
    format.fmt.pix.width = mode.mode.width;
    format.fmt.pix.height = mode.mode.height;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (io_->ioctl(fd, VIDIOC_S_FMT, &format) != 0)
        return errorFromErrno(errno, USB_ERROR_UNSUPPORTED_VIDEO_MODE);
    // A driver that adjusts the request would stream something else: that is a refusal.
    if (format.fmt.pix.pixelformat != mode.pixelFormat || format.fmt.pix.width != mode.mode.width ||
        format.fmt.pix.height != mode.mode.height)
        return USB_ERROR_UNSUPPORTED_VIDEO_MODE;
    bytesPerFrame = format.fmt.pix.sizeimage;
    return USB_ERROR_SUCCESS;
}

unsigned int V4l2Source::acceptMode(const StreamMode &requested, StreamMode &accepted) {
    int fd = -1;
    if (const unsigned int error = openDevice(fd)) return error;
    V4l2Mode mode;
    unsigned int error = findMode(fd, requested, mode);
    std::uint32_t bytesPerFrame = 0;
    if (error == USB_ERROR_SUCCESS) error = setFormat(fd, mode, bytesPerFrame);
    io_->close(fd);
    if (error != USB_ERROR_SUCCESS) return error;
    accepted = requested;
    accepted.frameRate = nearestRate(mode.mode.frameRates, requested.frameRate);
    return USB_ERROR_SUCCESS;
}

unsigned int V4l2Source::start(const StreamMode &mode, std::string &notice) {
    stop();
    interrupted_.store(false);
    received_ = delivered_ = dropped_ = 0;
    brokenError_ = 0;
    if (const unsigned int error = openDevice(fd_)) return error;
    const auto fail = [this](unsigned int error) {
        stop();
        return error;
    };
    V4l2Mode found;
    if (const unsigned int error = findMode(fd_, mode, found)) return fail(error);
    if (const unsigned int error = setFormat(fd_, found, bytesPerFrame_)) return fail(error);
    mode_ = mode;

    v4l2_streamparm parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = 1;
    parameters.parm.capture.timeperframe.denominator = mode.frameRate > 0 ? mode.frameRate : 30;
    if (io_->ioctl(fd_, VIDIOC_S_PARM, &parameters) != 0)
        notice = devicePath_ + ": the frame rate cannot be set (" + std::strerror(errno) +
                 "); the camera streams at its own rate";

    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof request);
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (io_->ioctl(fd_, VIDIOC_REQBUFS, &request) != 0)
        return fail(errorFromErrno(errno, USB_ERROR_DEVICE_FAILED));
    if (request.count < 2) return fail(USB_ERROR_OUT_OF_MEMORY);
    buffers_.resize(request.count);
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (io_->ioctl(fd_, VIDIOC_QUERYBUF, &buffer) != 0)
            return fail(errorFromErrno(errno, USB_ERROR_DEVICE_FAILED));
        void *address = io_->mmap(buffer.length, fd_, static_cast<off_t>(buffer.m.offset));
        if (address == MAP_FAILED) return fail(errorFromErrno(errno, USB_ERROR_OUT_OF_MEMORY));
        buffers_[index] = Mapping{address, buffer.length};
        if (io_->ioctl(fd_, VIDIOC_QBUF, &buffer) != 0)
            return fail(errorFromErrno(errno, USB_ERROR_DEVICE_FAILED));
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->ioctl(fd_, VIDIOC_STREAMON, &type) != 0)
        return fail(errorFromErrno(errno, USB_ERROR_DEVICE_FAILED));
    streaming_ = true;
    return USB_ERROR_SUCCESS;
}

FrameResult V4l2Source::gone(int error) {
    FrameResult result;
    result.status = FrameStatus::Gone;
    result.error = errorFromErrno(error, USB_ERROR_DEVICE_FAILED);
    brokenError_ = result.error;
    return result;
}

FrameResult V4l2Source::nextFrame(std::chrono::milliseconds timeout) {
    FrameResult result;
    if (fd_ < 0 || !streaming_) {
        result.status = FrameStatus::Gone;
        result.error = brokenError_ != 0 ? brokenError_ : unsigned{USB_ERROR_NOT_STREAMING};
        return result;
    }
    if (brokenError_ != 0) {
        result.status = FrameStatus::Gone;
        result.error = brokenError_;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (interrupted_.load()) {
            result.status = FrameStatus::Stopped;
            return result;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kPollSliceMs));
        short revents = 0;
        const int ready = io_->poll(fd_, POLLIN, slice, revents);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return gone(errno);
        }
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return result;  // Timeout
            continue;
        }
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (io_->ioctl(fd_, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return gone(errno);
        }
        if (buffer.index >= buffers_.size()) return gone(EIO);
        const Mapping &mapping = buffers_[buffer.index];
        const std::size_t used = std::min<std::size_t>(buffer.bytesused, mapping.length);
        const auto *bytes = static_cast<const unsigned char *>(mapping.address);
        const auto arrived = std::chrono::steady_clock::now();
        ++received_;
        std::shared_ptr<SourceFrame> frame;
        const bool warmingUp = received_ <= kWarmupFrames;
        if (!warmingUp && (buffer.flags & V4L2_BUF_FLAG_ERROR) != 0) {
            ++dropped_;
        } else if (!warmingUp) {
            if (mode_.format == USB_VIDEO_FORMAT_MJPEG) {
                const std::size_t length = completeJpegLength(bytes, used);
                if (length > 0) {
                    frame = std::make_shared<SourceFrame>();
                    frame->encoding = FrameEncoding::Jpeg;
                    frame->bytes.assign(bytes, bytes + length);
                }
            } else {
                const std::size_t picture =
                    static_cast<std::size_t>(mode_.width) * mode_.height * 2;
                if (used >= picture) {
                    frame = std::make_shared<SourceFrame>();
                    frame->encoding = FrameEncoding::Yuyv;
                    frame->bytes.assign(bytes, bytes + picture);
                }
            }
            if (!frame) ++dropped_;
        }
        // Give the buffer back before anything else can fail.
        if (io_->ioctl(fd_, VIDIOC_QBUF, &buffer) != 0) {
            const int error = errno;
            if (!frame) return gone(error);
            brokenError_ = errorFromErrno(error, USB_ERROR_DEVICE_FAILED);
        }
        if (!frame) continue;
        frame->width = mode_.width;
        frame->height = mode_.height;
        frame->index = delivered_++;
        frame->arrived = arrived;
        result.status = FrameStatus::Ready;
        result.frame = std::move(frame);
        return result;
    }
}

void V4l2Source::stop() {
    if (fd_ < 0) return;
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->ioctl(fd_, VIDIOC_STREAMOFF, &type);  // fails harmlessly on a vanished camera
        streaming_ = false;
    }
    for (const Mapping &mapping : buffers_)
        if (mapping.address != nullptr) io_->munmap(mapping.address, mapping.length);
    if (!buffers_.empty()) {
        v4l2_requestbuffers release;
        std::memset(&release, 0, sizeof release);
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        io_->ioctl(fd_, VIDIOC_REQBUFS, &release);
    }
    buffers_.clear();
    io_->close(fd_);
    fd_ = -1;
}

}  // namespace usbcam
