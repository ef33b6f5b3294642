// v4l2_source.cpp - open, format, mmap buffers, stream on, dequeue, requeue, stream off.
#include "sources/v4l2/v4l2_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/status.h"
#include "sources/mjpeg.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

// A frame counts as brighter than the one before when its mean grey level is higher by this.
constexpr double kBrighterBy = 2.0;

// Lets a unique_ptr own the decoder handle, so that the early returns in brightness() release it
// too.
struct TjCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};

// Mean grey level (0-255) of a frame, -1 when it cannot be told. A JPEG is decoded at 1/8 of
// its size; YUYV is sampled every 16th luma byte.
double brightness(const unsigned char *bytes, std::size_t size, bool jpeg) {
    // In YUYV the even bytes are luma and a pixel takes two bytes, so a step of 32 bytes lands on
    // the luma of every 16th pixel: 64 bytes give two samples, at offsets 0 and 32. An empty frame
    // has no samples and yields -1 instead of a division by zero.
    if (!jpeg) {
        std::uint64_t sum = 0;
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < size; i += 32, ++count) sum += bytes[i];
        return count == 0 ? -1 : static_cast<double>(sum) / static_cast<double>(count);
    }
    // Cameras may leave the Huffman tables out of their MJPEG frames, and the decoder cannot work
    // without them. The decoder gets this copy; the mapped buffer stays as the driver filled it.
    std::vector<unsigned char> repaired =
        withHuffmanTables(std::vector<unsigned char>(bytes, bytes + size));
    std::unique_ptr<void, TjCloser> handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const auto length = static_cast<unsigned long>(repaired.size());
    if (!handle || tjDecompressHeader3(handle.get(), repaired.data(), length, &width, &height,
                                       &subsampling, &colourspace) != 0)
        return -1;
    // TJSCALED rounds up, and the decoder writes exactly that many pixels: 1280x720 becomes
    // 160x90, so grey holds 14400 bytes. Computing the size with a plain division would make the
    // buffer too small for widths or heights that are not multiples of 8.
    const tjscalingfactor eighth{1, 8};
    const int w = TJSCALED(width, eighth);
    const int h = TJSCALED(height, eighth);
    std::vector<unsigned char> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (grey.empty() || tjDecompress2(handle.get(), repaired.data(), length, grey.data(), w, 0, h,
                                      TJPF_GRAY, 0) != 0)
        return -1;
    std::uint64_t sum = 0;
    for (unsigned char value : grey) sum += value;
    return static_cast<double>(sum) / static_cast<double>(grey.size());
}

// A failed system call on the node, with errno's code and words.
Status ioctlFailure(const char *call, unsigned int fallback) {
    // Taken first, because building the strings below may allocate and change errno. For the same
    // reason callers must make no other call between the failed one and this.
    const int error = errno;
    return Status::failure(errorFromErrno(error, fallback),
                           std::string(call) + ": " + std::strerror(error));
}

// Errors of VIDIOC_S_FMT that setFormat() answers with another attempt; any other errno ends it at
// once.
bool isFormatRetryable(int error) { return error == EPIPE || error == EIO || error == ETIMEDOUT; }

// Opens the camera's node, or the error of the failed open.
Result<DeviceFd> openDevice(DeviceIo &io, const std::string &devicePath) {
    // O_NONBLOCK makes VIDIOC_DQBUF return EAGAIN when no buffer is filled. The waiting is left to
    // poll() in nextFrame(), which can then notice an interrupt and its deadline.
    const int fd = io.open(devicePath, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        return Status::failure(errorFromErrno(error, USB_ERROR_DEVICE_FAILED),
                               "open " + devicePath + ": " + std::strerror(error));
    }
    return DeviceFd(io, fd);
}

// The camera's mode for a requested one.
Result<V4l2Mode> findMode(DeviceIo &io, int fd, const StreamMode &requested) {
    // Looks for an exact match of format code, width and height first. The frame rate plays no
    // part here: the callers settle it afterwards from the rates of the mode found. With several
    // matches the first in enumerateModes() order wins.
    const std::vector<V4l2Mode> modes = enumerateModes(io, fd);
    for (const V4l2Mode &mode : modes) {
        if (mode.mode.formatCode == requested.format && mode.mode.width == requested.width &&
            mode.mode.height == requested.height)
            return mode;
    }
    // A driver that lists the format but none of its sizes: S_FMT alone decides.
    for (std::uint32_t pixelFormat : pixelFormats(io, fd)) {
        const bool code =
            (requested.format == USB_VIDEO_FORMAT_MJPEG &&
             (pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG)) ||
            (requested.format == USB_VIDEO_FORMAT_YUY2 && pixelFormat == V4L2_PIX_FMT_YUYV);
        if (!code) continue;
        // Only a format without a single listed size may take the size on trust. If the format
        // does list sizes, the loop above has already shown that the requested one is not among
        // them.
        bool sized = false;
        for (const V4l2Mode &mode : modes) sized = sized || mode.pixelFormat == pixelFormat;
        if (sized) continue;
        V4l2Mode found;
        found.pixelFormat = pixelFormat;
        found.mode.formatCode = requested.format;
        found.mode.width = requested.width;
        found.mode.height = requested.height;
        // With an empty list nearestRate() returns the requested rate unchanged, which is how
        // acceptMode() comes to keep it.
        found.mode.frameRates.clear();  // none listed: the asked rate stands
        return found;
    }
    return Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE, "the camera does not list the mode");
}

// Sets format and size on fd and returns the bytes per line; refuses an adjusted format.
Result<std::uint32_t> setFormat(DeviceIo &io, int fd, const V4l2Mode &mode) {
    v4l2_format format;
    int error = 0;
    for (int attempt = 1;; ++attempt) {
        // Filled in anew for each attempt, since the driver may write to the structure. Zeroing it
        // also clears the reserved fields, as V4L2 asks.
        std::memset(&format, 0, sizeof format);
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.pixelformat = mode.pixelFormat;
        format.fmt.pix.width = mode.mode.width;
        format.fmt.pix.height = mode.mode.height;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (io.ioctl(fd, VIDIOC_S_FMT, &format) == 0) break;
        error = errno;
        // A probe that fails at first (EPIPE), or a transfer error while the camera is there
        // (EIO): the camera often takes the same request a moment later.
        if (!isFormatRetryable(error))
            return Status::failure(errorFromErrno(error, USB_ERROR_UNSUPPORTED_VIDEO_MODE),
                                   std::string("VIDIOC_S_FMT: ") + std::strerror(error));
        // The last attempt returns before the sleep. With four attempts the pauses are 20, 40 and
        // 60 ms, so a camera that keeps failing costs 120 ms of waiting on top of the calls
        // themselves.
        if (attempt == V4l2Source::kFormatAttempts)
            return Status::failure(USB_ERROR_DEVICE_FAILED,
                                   std::string("VIDIOC_S_FMT: ") + std::strerror(error));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
    // A driver that adjusts the request would stream something else: that is a refusal.
    if (format.fmt.pix.pixelformat != mode.pixelFormat || format.fmt.pix.width != mode.mode.width ||
        format.fmt.pix.height != mode.mode.height)
        return Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE, "the driver adjusted the format");
    return format.fmt.pix.bytesperline;
}

}  // namespace

// Only stores its arguments. The node is first opened by modes(), acceptMode() or start(), so a
// missing camera shows up as their error.
V4l2Source::V4l2Source(std::shared_ptr<DeviceIo> io, std::string devicePath, V4l2Timing timing)
    : io_(std::move(io)), devicePath_(std::move(devicePath)), timing_(timing) {}

// Runs while io_ and the mappings still exist, as stop() needs them to turn the stream off and
// unmap the buffers.
V4l2Source::~V4l2Source() { stop(); }

// Works on a descriptor of its own and leaves fd_ and the stream's state alone. Only an open that
// fails is an error; a node without MJPEG or YUYV modes gives an empty list.
Result<std::vector<usbsim::VideoMode>> V4l2Source::modes() {
    const Result<DeviceFd> fd = openDevice(*io_, devicePath_);
    if (!fd.ok()) return fd.status();
    std::vector<usbsim::VideoMode> modes;
    for (const V4l2Mode &mode : enumerateModes(*io_, fd->get())) modes.push_back(mode.mode);
    return modes;
}

Result<StreamMode> V4l2Source::acceptMode(const StreamMode &requested) {
    const Result<DeviceFd> fd = openDevice(*io_, devicePath_);
    if (!fd.ok()) return fd.status();
    const Result<V4l2Mode> mode = findMode(*io_, fd->get(), requested);
    if (!mode.ok()) return mode.status();
    // Listing a mode is not enough: the driver has to take the format as it stands. The rate is
    // not tried on the device here but picked from the list, so with rates 30 and 15 a request for
    // 20 is accepted as 15.
    if (const Result<std::uint32_t> set = setFormat(*io_, fd->get(), *mode); !set.ok())
        return set.status();
    StreamMode accepted = requested;
    accepted.frameRate = nearestRate(mode->mode.frameRates, requested.frameRate);
    return accepted;
}

// Follows the order V4L2 requires: format, rate, buffer request, mapping and queueing, then stream
// on. On failure it returns with whatever it has set up so far, and start() cleans up through
// releaseBuffers() or stop(). fd_ must be open and buffers_ empty on entry, because a driver
// refuses a new format while buffers are allocated.
Status V4l2Source::streamAt(const V4l2Mode &mode, std::uint32_t frameRate, std::string &notice) {
    const Result<std::uint32_t> bytesPerLine = setFormat(*io_, fd_.get(), mode);
    if (!bytesPerLine.ok()) return bytesPerLine.status();
    pixelFormat_ = mode.pixelFormat;
    bytesPerLine_ = *bytesPerLine;
    mode_ = StreamMode{mode.mode.formatCode, mode.mode.width, mode.mode.height, frameRate};

    v4l2_streamparm parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = 1;
    // The interval is the inverse of the rate, 1/30 s for 30 frames per second. A rate of 0 would
    // make the denominator zero, so 30 stands in for it.
    parameters.parm.capture.timeperframe.denominator = frameRate > 0 ? frameRate : 30;
    // A driver that cannot set the rate does not fail the start; the caller learns of it through
    // the notice, and mode_ keeps the asked rate.
    if (io_->ioctl(fd_.get(), VIDIOC_S_PARM, &parameters) != 0) {
        notice = devicePath_ + ": the frame rate cannot be set (" + std::strerror(errno) +
                 "); the camera streams at its own rate";
    } else {
        // The driver writes back the interval it set: that is the stream's rate.
        const v4l2_fract &set = parameters.parm.capture.timeperframe;
        if (set.numerator != 0 && set.denominator != 0) {
            // Adding half the numerator rounds to the nearest whole rate: an interval of
            // 1001/30000 gives (30000 + 500) / 1001 = 30, where a plain division would give 29 and
            // a needless notice.
            const auto rate =
                static_cast<std::uint32_t>((set.denominator + set.numerator / 2) / set.numerator);
            if (rate != frameRate && rate > 0) {
                notice = devicePath_ + ": the camera runs at " + std::to_string(rate) +
                         " frames per second (" + std::to_string(frameRate) + " were asked for)";
                mode_.frameRate = rate;
            }
        }
    }

    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof request);
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (io_->ioctl(fd_.get(), VIDIOC_REQBUFS, &request) != 0)
        return ioctlFailure("VIDIOC_REQBUFS", USB_ERROR_DEVICE_FAILED);
    // The driver may grant another count than the one asked for, so its answer sizes the list.
    // This comes before the check below so that a single granted buffer is also given back:
    // releaseBuffers() does nothing for an empty list. The entries start with a null address,
    // which marks them as not yet mapped.
    buffers_.resize(request.count);
    if (request.count < 2)
        return Status::failure(USB_ERROR_OUT_OF_MEMORY,
                               "VIDIOC_REQBUFS: " + std::to_string(request.count) + " buffers");
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (io_->ioctl(fd_.get(), VIDIOC_QUERYBUF, &buffer) != 0)
            return ioctlFailure("VIDIOC_QUERYBUF", USB_ERROR_DEVICE_FAILED);
        void *address = io_->mmap(buffer.length, fd_.get(), static_cast<off_t>(buffer.m.offset));
        if (address == MAP_FAILED) return ioctlFailure("mmap", USB_ERROR_OUT_OF_MEMORY);
        // Recorded before the buffer is queued, so that a failure of VIDIOC_QBUF still leaves the
        // mapping where releaseBuffers() finds it. The driver fills the buffers in, so all are
        // queued before the stream is turned on.
        buffers_[index] = Mapping{address, buffer.length};
        if (io_->ioctl(fd_.get(), VIDIOC_QBUF, &buffer) != 0)
            return ioctlFailure("VIDIOC_QBUF", USB_ERROR_DEVICE_FAILED);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->ioctl(fd_.get(), VIDIOC_STREAMON, &type) != 0)
        return ioctlFailure("VIDIOC_STREAMON", USB_ERROR_DEVICE_FAILED);
    streaming_ = true;
    // The silence limit counts from here until the first frame arrives.
    lastActivity_ = std::chrono::steady_clock::now();
    return Status::success();
}

// Unmaps first and frees second, as a driver may refuse to free buffers that are still mapped.
// Works on a half-built list too, because entries that were never mapped have a null address and
// are skipped.
void V4l2Source::releaseBuffers() {
    for (const Mapping &mapping : buffers_)
        if (mapping.address != nullptr) io_->munmap(mapping.address, mapping.length);
    if (!buffers_.empty() && fd_.open()) {
        v4l2_requestbuffers release;
        std::memset(&release, 0, sizeof release);
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        // The count left at zero by memset is what tells the driver to free all buffers. The
        // result is not looked at: the list is cleared either way.
        io_->ioctl(fd_.get(), VIDIOC_REQBUFS, &release);
    }
    buffers_.clear();
}

// Resets the counters, the warm-up and the errors of an earlier stream, opens the node and streams
// the asked mode or a smaller one. The string returned on success is a notice for the user, empty
// when the stream runs as asked. On failure stop() has closed the node again.
Result<std::string> V4l2Source::start(const StreamMode &mode) {
    stop();
    // An interrupt from before the start is forgotten here; restart() has to put a pending one
    // back for this reason.
    interrupted_.store(false);
    received_ = delivered_ = dropped_ = 0;
    restarts_ = 0;
    brokenError_ = 0;
    warmedUp_ = false;
    lastBrightness_ = -1;
    asked_ = mode;
    Result<DeviceFd> opened = openDevice(*io_, devicePath_);
    if (!opened.ok()) return opened.status();
    fd_ = std::move(*opened);
    std::string notice;
    const Result<V4l2Mode> found = findMode(*io_, fd_.get(), mode);
    Status streamed = found.ok() ? streamAt(*found, mode.frameRate, notice) : found.status();
    if (streamed.code() == USB_ERROR_NO_BANDWIDTH) {
        // Not enough USB bandwidth: the camera's MJPEG modes smaller than the asked one (for
        // YUYV: no larger), largest first as listed, at the rate nearest to the asked one.
        const std::uint64_t area = static_cast<std::uint64_t>(mode.width) * mode.height;
        for (const V4l2Mode &smaller : enumerateModes(*io_, fd_.get())) {
            if (smaller.mode.formatCode != USB_VIDEO_FORMAT_MJPEG) continue;
            const std::uint64_t candidate =
                static_cast<std::uint64_t>(smaller.mode.width) * smaller.mode.height;
            // For an MJPEG request of 1280x720 (921600 pixels) another mode of that area is
            // skipped, since it has just failed. For a YUY2 request the same size is allowed,
            // because MJPEG needs less bandwidth than raw frames.
            if (mode.format == USB_VIDEO_FORMAT_MJPEG ? candidate >= area : candidate > area)
                continue;
            // The failed attempt may have left its buffers allocated, and the driver would then
            // refuse the next format as busy.
            releaseBuffers();
            std::string ignored;
            streamed =
                streamAt(smaller, nearestRate(smaller.mode.frameRates, mode.frameRate), ignored);
            // Only a further lack of bandwidth moves on to the next size. Success ends the search,
            // and so does any other error, which start() then returns. If no candidate qualifies,
            // the original bandwidth error stands.
            if (streamed.code() != USB_ERROR_NO_BANDWIDTH) break;
        }
        if (streamed.ok())
            notice = devicePath_ + ": not enough USB bandwidth for " + std::to_string(mode.width) +
                     "x" + std::to_string(mode.height) + "; streams at " +
                     std::to_string(mode_.width) + "x" + std::to_string(mode_.height) +
                     " MJPEG instead";
    }
    if (!streamed.ok()) {
        stop();
        return streamed;
    }
    return notice;
}

// Tries the cheap way first: stream off, queue the buffers, stream on, with the mappings and the
// format kept. If a step fails, start() does everything again from the open. The cheap way leaves
// the warm-up state alone, so a stream that had settled delivers its next frame at once;
// re-opening goes through a new warm-up.
unsigned int V4l2Source::restart(std::string &notice) {
    ++restarts_;
    const std::string silence = std::to_string(timing_.silenceLimit.count());
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bool restarted = io_->ioctl(fd_.get(), VIDIOC_STREAMOFF, &type) == 0;
    // Stream-off gave every buffer back: queue them all again.
    for (std::uint32_t index = 0; restarted && index < buffers_.size(); ++index) {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        restarted = io_->ioctl(fd_.get(), VIDIOC_QBUF, &buffer) == 0;
    }
    restarted = restarted && io_->ioctl(fd_.get(), VIDIOC_STREAMON, &type) == 0;
    if (restarted) {
        // Gives the restarted stream a full silence limit; otherwise the next pass of nextFrame()
        // would restart it again.
        lastActivity_ = std::chrono::steady_clock::now();
        notice = devicePath_ + ": no frame for " + silence + " ms; the stream was restarted";
        return USB_ERROR_SUCCESS;
    }
    // The node itself is stuck: close it and start from the open.
    const StreamMode asked = asked_;
    const std::uint64_t delivered = delivered_;
    const unsigned int restarts = restarts_;
    const bool interrupted = interrupted_.load();
    const unsigned int error = start(asked).code();
    if (interrupted) interrupted_.store(true);
    delivered_ = delivered;
    restarts_ = restarts;
    notice = devicePath_ + ": no frame for " + silence + " ms; the camera was re-opened" +
             (error == USB_ERROR_SUCCESS ? "" : " and failed");
    return error;
}

// Ends the stream for good: with brokenError_ set, later nextFrame() calls return the same error
// without touching the device, until start() clears it. The descriptor and buffers stay until
// stop().
FrameResult V4l2Source::gone(int error) {
    FrameResult result;
    result.status = FrameStatus::Gone;
    result.error = errorFromErrno(error, USB_ERROR_DEVICE_FAILED);
    brokenError_ = result.error;
    return result;
}

// Needs received_ to include this frame already, and must see the frames in order, since each is
// compared with the one before. Once it has returned false it stays false until start() resets it.
bool V4l2Source::warmingUp(const unsigned char *bytes, std::size_t used,
                           std::chrono::steady_clock::time_point arrived) {
    if (warmedUp_) return false;
    if (received_ == 1) firstArrival_ = arrived;
    const auto elapsed = arrived - firstArrival_;
    // Past the limit the frame passes however its brightness moves. The first frame has an elapsed
    // time of zero, so without the count a limit of 0 would end the warm-up on it.
    if (elapsed >= timing_.warmupLimit && received_ > 1) {
        warmedUp_ = true;
        return false;
    }
    const double level = brightness(bytes, used, mode_.format == USB_VIDEO_FORMAT_MJPEG);
    // Example: after a level of 60, a frame at 75 is brighter (75 > 62) and is dropped; the next
    // at 76 is not (76 > 77 fails) and ends the warm-up. A level that cannot be told counts as
    // still brightening, for this frame and for the one after it, which has nothing to compare
    // with.
    const bool brighter = lastBrightness_ < 0 || level < 0 || level > lastBrightness_ + kBrighterBy;
    lastBrightness_ = level;
    if (received_ <= kWarmupFrames || elapsed < timing_.warmupMin || brighter) return true;
    warmedUp_ = true;
    return false;
}

// Returns a frame with its own copy of the picture, or null when the data is broken. The copy is
// what lets nextFrame() give the buffer back to the driver before the caller uses the frame. Size,
// index and arrival time are filled in by nextFrame().
std::shared_ptr<SourceFrame> V4l2Source::frameOf(const unsigned char *bytes, std::size_t used) {
    auto frame = std::make_shared<SourceFrame>();
    if (mode_.format == USB_VIDEO_FORMAT_MJPEG) {
        const std::size_t length = completeJpegLength(bytes, used);
        if (length == 0) return nullptr;
        // A header that states another size than the stream's is a broken frame, and decoding
        // it could cost gigabytes: dropped before anything decodes it.
        std::uint32_t width = 0, height = 0;
        if (!jpegFrameSize(bytes, length, width, height) || width != mode_.width ||
            height != mode_.height)
            return nullptr;
        frame->encoding = FrameEncoding::Jpeg;
        // Copies only up to the length found, so anything the driver delivered behind the picture
        // is left out.
        frame->bytes.assign(bytes, bytes + length);
        return frame;
    }
    const std::size_t row = static_cast<std::size_t>(mode_.width) * 2;
    // A driver that reports no bytes per line, or fewer than a row needs, is read as having packed
    // rows.
    const std::size_t stride = std::max<std::size_t>(bytesPerLine_, row);
    // The last row need not carry its padding. For 640x480 with 1344 bytes per line, 1344 x 479 +
    // 1280 = 645056 bytes are enough. The height is tested first because height - 1 would wrap
    // round at zero.
    if (mode_.height == 0 || used < stride * (mode_.height - 1) + row) return nullptr;
    frame->encoding = FrameEncoding::Yuyv;
    if (stride == row) {
        frame->bytes.assign(bytes, bytes + row * mode_.height);
        return frame;
    }
    // Rows padded to bytesperline: packed rows of width x 2 bytes for the SDK.
    frame->bytes.resize(row * mode_.height);
    for (std::uint32_t y = 0; y < mode_.height; ++y)
        std::memcpy(frame->bytes.data() + y * row, bytes + y * stride, row);
    return frame;
}

// Loops until a frame can be delivered, the timeout passes, interrupt() is called or the stream
// ends. Dropped frames do not extend the deadline. A restart is reported through result.notice,
// which goes out with whatever result this call ends in, a timeout included.
FrameResult V4l2Source::nextFrame(std::chrono::milliseconds timeout) {
    FrameResult result;
    if (!fd_.open() || !streaming_) {
        result.status = FrameStatus::Gone;
        result.error = brokenError_ != 0 ? brokenError_ : unsigned{USB_ERROR_NOT_STREAMING};
        return result;
    }
    // Reached after a frame was delivered although its buffer could not be queued again: that
    // frame was the last, and the error follows on this call.
    if (brokenError_ != 0) {
        result.status = FrameStatus::Gone;
        result.error = brokenError_;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int pauseMs = 1;  // after EAGAIN from DQBUF, doubling up to one poll slice
    bool polled = false;
    for (;;) {
        if (interrupted_.load()) {
            result.status = FrameStatus::Stopped;
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked before the deadline, and against a time kept between calls, so that a caller
        // using short timeouts still gets a silent stream restarted.
        if (now - lastActivity_ >= timing_.silenceLimit) {
            if (const unsigned int error = restart(result.notice)) {
                result.status = FrameStatus::Gone;
                result.error = error;
                brokenError_ = error;
                return result;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The polled flag makes sure that one poll takes place even with a timeout of 0, so a
        // frame that is already waiting is found.
        if (polled && left.count() <= 0) return result;  // Timeout
        // With 120 ms left the poll waits 50 ms, then the loop looks at the interrupt, the silence
        // and the deadline again. A deadline already past becomes a wait of 0, as a negative value
        // would make poll() wait without end.
        const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kPollSliceMs));
        short revents = 0;
        const int ready = io_->poll(fd_.get(), POLLIN, slice, revents);
        polled = true;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return gone(errno);
        }
        if (ready == 0) continue;
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (io_->ioctl(fd_.get(), VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return gone(errno);
            // Ready by poll but nothing to take: wait a little longer each time, so that a
            // driver stuck in this state costs no processor time, within the deadline.
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, each cut to the time left. A
            // buffer that is taken sets the pause back to 1.
            const long long pause = std::clamp<long long>(rest.count(), 0, pauseMs);
            if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pauseMs = std::min(pauseMs * 2, kPollSliceMs);
            continue;
        }
        pauseMs = 1;
        // The index comes from the driver and selects a mapping below, so one outside the list
        // ends the stream.
        if (buffer.index >= buffers_.size()) return gone(EIO);
        const Mapping &mapping = buffers_[buffer.index];
        // Keeps reads within the mapping even if the driver states more bytes than the buffer
        // holds.
        const std::size_t used = std::min<std::size_t>(buffer.bytesused, mapping.length);
        const auto *bytes = static_cast<const unsigned char *>(mapping.address);
        const auto arrived = std::chrono::steady_clock::now();
        // Any dequeued buffer counts as activity, flagged and broken ones included: the silence
        // limit is about a camera that sends nothing.
        lastActivity_ = arrived;
        ++received_;
        std::shared_ptr<SourceFrame> frame;
        const bool flagged = (buffer.flags & V4L2_BUF_FLAG_ERROR) != 0;
        // The first frames are measured but never become a SourceFrame, whatever warmingUp()
        // answers, and they do not count in dropped_. Later ones are checked for damage first, so
        // that a broken frame does not disturb the brightness comparison.
        if (received_ <= kWarmupFrames) {
            warmingUp(bytes, used, arrived);  // counts the frame into the warm-up
        } else if (flagged) {
            ++dropped_;
        } else {
            frame = frameOf(bytes, used);
            if (!frame)
                ++dropped_;
            else if (warmingUp(bytes, used, arrived))
                frame.reset();
        }
        // Give the buffer back before anything else can fail.
        if (io_->ioctl(fd_.get(), VIDIOC_QBUF, &buffer) != 0) {
            const int error = errno;
            // Without a frame to hand out the stream ends now. With one, only the error is noted:
            // the frame is a finished copy and is still delivered, and the next call reports the
            // end.
            if (!frame) return gone(error);
            brokenError_ = errorFromErrno(error, USB_ERROR_DEVICE_FAILED);
        }
        if (!frame) continue;
        frame->width = mode_.width;
        frame->height = mode_.height;
        // Numbers only delivered frames, from 0 and without gaps, so dropped frames cannot be seen
        // in the index.
        frame->index = delivered_++;
        frame->arrived = arrived;
        result.status = FrameStatus::Ready;
        result.frame = std::move(frame);
        return result;
    }
}

// The order matters: the stream goes off before the buffers are freed, and the descriptor closes
// last because both steps use it. Does nothing on a closed node, so start(), its failure path and
// the destructor can all call it freely. brokenError_ is kept, so nextFrame() can still tell why
// the stream ended.
void V4l2Source::stop() {
    if (!fd_.open()) return;
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->ioctl(fd_.get(), VIDIOC_STREAMOFF, &type);  // fails harmlessly on a vanished camera
        streaming_ = false;
    }
    releaseBuffers();
    fd_.reset();
}

}  // namespace usbcam
