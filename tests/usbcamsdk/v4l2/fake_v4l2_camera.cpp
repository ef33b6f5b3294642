// fake_v4l2_camera.cpp - the ioctl answers of the scripted device.
#include "fake_v4l2_camera.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

namespace fakev4l2 {

namespace {
// Plays the kernel side of a V4L2 capture device: each request is answered from the script and
// from the state that earlier requests left behind. A caller is expected to set a format, request
// buffers, query and map them, queue them and start the stream; frames are then copied from the
// script into queued buffers, oldest first. The script is shared by pointer and consumed as it
// plays, so frames and queued errors are gone once used, unless frames loop or repeat. Failures go
// through one helper that sets errno and gives -1, as a system call would.
int fail(int error) {
    errno = error;
    return -1;
}
}  // namespace

// Needs a running stream and at least one queued buffer. When the frames have run out but an errno
// is scripted the answer is still true, so that a waiting caller goes on to DQBUF and receives
// that error instead of waiting for ever.
bool FakeV4l2Camera::readable() const {
    if (!streaming_ || queued_.empty() || script_->paused) return false;
    if (script_->endlessEagain) return true;
    if (script_->silentAfterFrames >= 0 &&
        sentThisStream_ >= static_cast<std::uint64_t>(script_->silentAfterFrames))
        return false;
    return !script_->frames.empty() || script_->errnoAfterFrames != 0;
}

// The order of the checks decides which answer wins: a silent stream gives EAGAIN even when an
// error is scripted, and the error for exhausted frames comes before the test for a queued buffer,
// so a caller with nothing queued still learns of it.
int FakeV4l2Camera::dequeue(void *argument) {
    auto *buffer = static_cast<v4l2_buffer *>(argument);
    if (!streaming_) return fail(EINVAL);
    if (script_->endlessEagain) return fail(EAGAIN);
    if (script_->silentAfterFrames >= 0 &&
        sentThisStream_ >= static_cast<std::uint64_t>(script_->silentAfterFrames))
        return fail(EAGAIN);
    if (script_->frames.empty())
        return fail(script_->errnoAfterFrames != 0 ? script_->errnoAfterFrames : EAGAIN);
    if (queued_.empty()) return fail(EAGAIN);
    const std::uint32_t index = queued_.front();
    queued_.pop_front();
    // Copied, because the original is moved to the back of the script's queue or removed before
    // its bytes are used below.
    FakeFrame frame = script_->frames.front();
    if (script_->loopFrames) {
        script_->frames.push_back(std::move(script_->frames.front()));
        script_->frames.pop_front();
    } else if (!(script_->repeatLastFrame && script_->frames.size() == 1)) {
        // With repeatLastFrame the single remaining frame stays in place, so the queue never
        // empties and errnoAfterFrames is not reached. Looping is tested first and takes
        // precedence.
        script_->frames.pop_front();
    }
    std::vector<unsigned char> &storage = buffers_[index];
    // A frame longer than the buffer is cut to the buffer's 4 MiB, and bytesused reports the cut
    // length.
    const std::size_t used = std::min(frame.bytes.size(), storage.size());
    std::memcpy(storage.data(), frame.bytes.data(), used);
    std::memset(buffer, 0, sizeof *buffer);
    buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer->memory = V4L2_MEMORY_MMAP;
    buffer->index = index;
    buffer->bytesused = static_cast<std::uint32_t>(used);
    buffer->length = static_cast<std::uint32_t>(storage.size());
    buffer->flags = frame.flags;
    // Sequence numbers run on across stream restarts, unlike sentThisStream_, which STREAMON sets
    // back to 0.
    buffer->sequence = static_cast<std::uint32_t>(sequence_++);
    ++sentThisStream_;
    return 0;
}

int FakeV4l2Camera::ioctl(unsigned long request, void *argument) {
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *cap = static_cast<v4l2_capability *>(argument);
            std::memset(cap, 0, sizeof *cap);
            std::strcpy(reinterpret_cast<char *>(cap->driver), "uvcvideo");
            std::strcpy(reinterpret_cast<char *>(cap->card), "Fake Camera");
            // A scripted value replaces the default completely, so it must name streaming too if
            // the node is to offer it.
            cap->device_caps = script_->deviceCaps != 0
                                   ? script_->deviceCaps
                                   : (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
            // As in V4L2, capabilities describes the whole device and device_caps this node.
            // Metadata capture appears only in the former, so a caller that reads the wrong field
            // sees a capability this node lacks.
            cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS | V4L2_CAP_META_CAPTURE;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *description = static_cast<v4l2_fmtdesc *>(argument);
            // EINVAL for the first index past the end is how a V4L2 caller learns that the list is
            // finished.
            if (description->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
                description->index >= script_->formats.size())
                return fail(EINVAL);
            description->pixelformat = script_->formats[description->index].pixelFormat;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *size = static_cast<v4l2_frmsizeenum *>(argument);
            for (const FakeFormat &format : script_->formats) {
                if (format.pixelFormat != size->pixel_format) continue;
                if (format.stepwise) {
                    // A stepwise format has a single entry, so index 1 already ends the
                    // enumeration. Both the minimum and the maximum size must be present.
                    if (size->index != 0 || format.sizes.size() < 2) return fail(EINVAL);
                    size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                    // The order is minimum, maximum and step of the width, then of the height:
                    // sizes 160x120 and 1920x1080 give {160, 1920, 16, 120, 1080, 8}.
                    size->stepwise = {format.sizes[0].width,  format.sizes[1].width,  16,
                                      format.sizes[0].height, format.sizes[1].height, 8};
                    return 0;
                }
                if (size->index >= format.sizes.size()) return fail(EINVAL);
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete.width = format.sizes[size->index].width;
                size->discrete.height = format.sizes[size->index].height;
                return 0;
            }
            return fail(EINVAL);
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *interval = static_cast<v4l2_frmivalenum *>(argument);
            for (const FakeFormat &format : script_->formats) {
                if (format.pixelFormat != interval->pixel_format) continue;
                const FakeSize *match = nullptr;
                // For a stepwise format every entry matches and the last one is kept, so the rates
                // of the maximum size serve the whole range, whatever size was asked.
                for (const FakeSize &size : format.sizes)
                    if (format.stepwise ||
                        (size.width == interval->width && size.height == interval->height))
                        match = &size;
                const auto ranged = script_->intervalRanges.find(format.pixelFormat);
                // An interval range takes the place of the size's own rates, but the size must
                // still be one the format lists.
                if (ranged != script_->intervalRanges.end()) {
                    if (match == nullptr || interval->index != 0) return fail(EINVAL);
                    const auto &range = ranged->second;
                    interval->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                    interval->stepwise.min = {range[0], range[1]};
                    interval->stepwise.max = {range[2], range[3]};
                    interval->stepwise.step = {range[4], range[5]};
                    return 0;
                }
                if (match == nullptr || interval->index >= match->rates.size()) return fail(EINVAL);
                interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // Rates are frames per second and V4L2 wants seconds per frame, so 30 becomes
                // 1/30.
                interval->discrete = {1, match->rates[interval->index]};
                return 0;
            }
            return fail(EINVAL);
        }
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            const bool set = request == VIDIOC_S_FMT;
            // Each S_FMT takes one entry, and an entry of 0 lets that call through without looking
            // at setFormatErrno. With {EBUSY, 0} the first call fails and the second goes on; from
            // the third on setFormatErrno decides. TRY_FMT uses up no entry.
            if (set && !script_->setFormatErrnos.empty()) {
                const int error = script_->setFormatErrnos.front();
                script_->setFormatErrnos.pop_front();
                if (error != 0) return fail(error);
            } else if (set && script_->setFormatErrno != 0) {
                return fail(script_->setFormatErrno);
            }
            auto *format = static_cast<v4l2_format *>(argument);
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
            // The format is fixed while buffers exist, so a caller must release them with a
            // REQBUFS count of 0 before changing it. TRY_FMT is still answered.
            if (set && !buffers_.empty()) return fail(EBUSY);
            if (script_->adjustSizeTo) {
                format->fmt.pix.width = script_->adjustSizeTo->first;
                format->fmt.pix.height = script_->adjustSizeTo->second;
            }
            // Looked up after adjustSizeTo was applied, so the key is the size already adjusted.
            // If that made 1280x720 of the request and the map turns 1280x720 into 640x480, the
            // answer is 640x480.
            const auto adjusted =
                script_->adjustSizes.find({format->fmt.pix.width, format->fmt.pix.height});
            if (adjusted != script_->adjustSizes.end()) {
                format->fmt.pix.width = adjusted->second.first;
                format->fmt.pix.height = adjusted->second.second;
            }
            const std::uint32_t width = format->fmt.pix.width;
            const std::uint32_t height = format->fmt.pix.height;
            // YUYV takes two bytes a pixel: 640x480 gives rows of 1280 bytes and an image of
            // 614400. Other formats state no row length and get width x height x 2 as the image
            // size.
            const bool yuyv = format->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV;
            const std::uint32_t line =
                yuyv ? (script_->bytesPerLine != 0 ? script_->bytesPerLine : width * 2) : 0;
            format->fmt.pix.field = V4L2_FIELD_NONE;
            format->fmt.pix.bytesperline = line;
            format->fmt.pix.sizeimage = yuyv ? line * height : width * height * 2;
            // Only S_FMT keeps the result. STREAMON later checks the area against the bandwidth,
            // and S_PARM uses the pixel format to find its interval range.
            if (set) {
                width_ = width;
                height_ = height;
                pixelFormat_ = format->fmt.pix.pixelformat;
            }
            return 0;
        }
        // One input, the camera, as a UVC camera has (asked by programs that choose an input).
        case VIDIOC_ENUMINPUT: {
            auto *input = static_cast<v4l2_input *>(argument);
            if (input->index != 0) return fail(EINVAL);
            // Saved because the memset clears the whole structure, including the caller's index.
            const std::uint32_t index = input->index;
            std::memset(input, 0, sizeof *input);
            input->index = index;
            std::strcpy(reinterpret_cast<char *>(input->name), "Camera 1");
            input->type = V4L2_INPUT_TYPE_CAMERA;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int *>(argument) = 0;
            return 0;
        case VIDIOC_S_INPUT:
            return *static_cast<int *>(argument) == 0 ? 0 : fail(EINVAL);
        case VIDIOC_S_PARM: {
            if (script_->setParameterErrno != 0) return fail(script_->setParameterErrno);
            auto *parameters = static_cast<v4l2_streamparm *>(argument);
            v4l2_fract &asked = parameters->parm.capture.timeperframe;
            // Depends on the format set last, so S_FMT has to come before S_PARM for a range to
            // apply. Without a range the asked interval is accepted as it is.
            const auto ranged = script_->intervalRanges.find(pixelFormat_);
            if (ranged != script_->intervalRanges.end()) {
                // The settable interval nearest to the asked one: minimum + k x step.
                const auto &range = ranged->second;
                const double min = static_cast<double>(range[0]) / range[1];
                const double max = static_cast<double>(range[2]) / range[3];
                const double step = static_cast<double>(range[4]) / range[5];
                double wanted = asked.denominator != 0
                                    ? static_cast<double>(asked.numerator) / asked.denominator
                                    : min;
                wanted = wanted < min ? min : (wanted > max ? max : wanted);
                // Adding 0.5 before the cut rounds to the nearest step. With minimum 1/30, maximum
                // 1/5 and step 1/30, an asked 9/100 gives 1.7 steps, so k is 2 and the fraction
                // below is 90/900, a tenth of a second. The fraction is not reduced. The step must
                // not be zero.
                const auto k = static_cast<std::uint32_t>((wanted - min) / step + 0.5);
                // min + k * step as one fraction over the product of the denominators.
                asked.numerator = range[0] * range[5] + k * range[4] * range[1];
                asked.denominator = range[1] * range[5];
            }
            parameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            interval_[0] = asked.numerator;
            interval_[1] = asked.denominator;
            return 0;
        }
        case VIDIOC_G_PARM: {
            // A zero denominator means that no interval has been set yet.
            if (interval_[1] == 0) return fail(ENOTTY);
            auto *parameters = static_cast<v4l2_streamparm *>(argument);
            parameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            parameters->parm.capture.timeperframe = {interval_[0], interval_[1]};
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *request = static_cast<v4l2_requestbuffers *>(argument);
            if (request->memory != V4L2_MEMORY_MMAP) return fail(EINVAL);
            // Handled before the scripted error, so buffers can be released even when requests for
            // them are set to fail.
            if (request->count == 0) {
                buffers_.clear();
                queued_.clear();
                return 0;
            }
            if (script_->requestBuffersErrno != 0) return fail(script_->requestBuffersErrno);
            // Grants exactly the asked count. Replacing the vectors frees the old storage, so
            // addresses that map gave out earlier must no longer be used.
            buffers_.assign(request->count, std::vector<unsigned char>(kBufferLength));
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->index >= buffers_.size()) return fail(EINVAL);
            buffer->length = static_cast<std::uint32_t>(kBufferLength);
            // The offset only encodes the index: buffer 2 gets 8388608, which map divides by the
            // buffer length to find the buffer again.
            buffer->m.offset = buffer->index * static_cast<std::uint32_t>(kBufferLength);
            return 0;
        }
        case VIDIOC_QBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->index >= buffers_.size()) return fail(EINVAL);
            // Once the frames have run out, handing a buffer back fails with the same error as
            // DQBUF, and the buffer is not queued.
            if (streaming_ && script_->frames.empty() && script_->errnoAfterFrames != 0)
                return fail(script_->errnoAfterFrames);
            queued_.push_back(buffer->index);
            return 0;
        }
        case VIDIOC_DQBUF:
            return dequeue(argument);
        case VIDIOC_STREAMON:
            if (script_->streamOnErrno != 0) return fail(script_->streamOnErrno);
            if (buffers_.empty()) return fail(EINVAL);
            // Widened to 64 bits before multiplying. With a limit of 400000, 640x480 (307200)
            // starts and 1280x720 (921600) gets ENOSPC, the error for a USB bus without enough
            // bandwidth.
            if (script_->bandwidthPixels != 0 &&
                static_cast<std::uint64_t>(width_) * height_ > script_->bandwidthPixels)
                return fail(ENOSPC);
            streaming_ = true;
            sentThisStream_ = 0;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming_ = false;
            // Stopping takes back every queued buffer but keeps the storage, so the buffers must
            // be queued again before the next stream can deliver.
            queued_.clear();
            return 0;
        default:
            // ENOTTY is what the kernel answers for a request that a driver does not know.
            return fail(ENOTTY);
    }
}

// Gives the address of the storage itself, so frames that dequeue copies in show up there without
// another call. An offset that is negative, not a multiple of the buffer length or past the last
// buffer gives null.
void *FakeV4l2Camera::map(std::size_t length, long offset) {
    if (offset < 0 || length > kBufferLength) return nullptr;
    const std::size_t index = static_cast<std::size_t>(offset) / kBufferLength;
    if (index >= buffers_.size() || static_cast<std::size_t>(offset) % kBufferLength != 0)
        return nullptr;
    return buffers_[index].data();
}

}  // namespace fakev4l2
