// fake_wine_camera.cpp - an LD_PRELOAD fake of USB cameras for the Windows programs that Wine
// runs (wine64 loads it into the program's own process, where Wine's capture filter opens
// /dev/videoN). Small and uvcvideo-like: capture nodes with QUERYCAP, ENUM_FMT,
// ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS, G/TRY/S_FMT, G/S_PARM, REQBUFS, QUERYBUF, mmap,
// QBUF, DQBUF, STREAMON and STREAMOFF. Every frame shows colour bars over the upper three
// quarters (white, yellow, cyan, green, magenta, red, blue, black from left to right) and a
// blue band below, at 30 frames a second.
//
// Wine reaches a node two ways, and both are caught: plain open/ioctl (the device list) and
// libv4l2, which makes raw syscall(SYS_openat / SYS_ioctl / SYS_mmap ...) calls. The ioctl
// request comes through an int in Wine, so it arrives sign-extended: only its low 32 bits
// count, as in the kernel. DQBUF waits for the next frame even on a non-blocking descriptor
// (Wine's reader would spin on EAGAIN otherwise).
//
// Environment:
//   FAKE_CAMERAS               kinds of /dev/video0, /dev/video1, ...: "yuyv" (YUYV 640x480
//                              and 320x240) or "mjpeg" (MJPEG 1280x720 and 640x480), comma
//                              separated
//   FAKE_CAMERA_BUSY           index of a node that another program streams from: S_FMT and
//                              STREAMON fail with EBUSY
//   FAKE_CAMERA_UNPLUG_AFTER   after this many frames every camera is pulled out: DQBUF
//                              fails with ENODEV, the nodes are gone (open: ENOENT)
//   FAKE_CAMERA_CONTROL        a file: while it holds "unplugged", every camera is pulled out
//   FAKE_CAMERA_LOG            a file that gets a line per S_FMT: "video<N> S_FMT <fourcc>
//                              <width>x<height>"
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands between the program and libc: the exported functions at the end recognise a fake camera
// by its path (nodeOf) or descriptor (ours) and send those calls to openNode, nodeIoctl or
// nodeMmap, and pass others to the following definition, looked up here. An open camera is a real
// eventfd whose number is the key to its OpenNode. A client sets a format, requests and maps
// buffers, queues them and starts the stream; dequeue then copies a picture into a queued buffer.
// State is shared under one mutex that is not recursive, so code holding it must not call a
// wrapper that locks.
template <typename Function>
Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// sizes must not be empty: openNode and fitFormat take its front, which is also the size a newly
// opened node starts with.
struct Camera {
    std::string card;
    std::uint32_t pixelFormat;
    std::vector<Size> sizes;
};

// One open file of a node: its format, buffers and queue.
struct OpenNode {
    int node = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool streaming = false;
    // nodeMmap hands out pointers into these vectors. REQBUFS and close free them, so a mapped
    // address is good only until then.
    std::vector<std::vector<unsigned char>> buffers;
    // Runs parallel to buffers: true from QBUF until the buffer is filled by DQBUF or the stream
    // is switched off.
    std::vector<bool> queued;
    std::uint32_t sequence = 0;
    // The earliest time at which DQBUF may deliver the next picture.
    std::chrono::steady_clock::time_point nextFrame;
};

// The mutex guards what changes after start-up: framesSent, files, mappings and frames. The other
// members are set once in state() and then only read, which is why nodeOf can look at cameras
// without the lock.
struct State {
    std::mutex mutex;
    std::vector<Camera> cameras;
    int busyNode = -1;
    // Negative means no limit; 0 means pulled out from the start.
    long unplugAfter = -1;
    // Counted over all nodes and open files together, and never reset.
    long framesSent = 0;
    std::string control;
    std::string log;
    std::map<int, OpenNode> files;
    // Start address to length. Only the presence of an address is looked up, to tell these
    // mappings from the kernel's.
    std::map<void *, std::size_t> mappings;
    std::map<std::uint64_t, std::vector<unsigned char>> frames;  // by format and size
};

State &state() {
    // Built on the first intercepted call and never deleted, so the wrappers still find it if they
    // are called while the process is exiting.
    static State *const instance = [] {
        auto *s = new State();
        if (const char *kinds = std::getenv("FAKE_CAMERAS")) {
            std::string list = kinds;
            std::size_t start = 0;
            // For "yuyv,mjpeg" the first round takes 0 to 4 and moves start to 5; the second finds
            // no comma, takes the rest and leaves. An unknown kind adds no camera and uses up no
            // index, so the kinds after it move down by one.
            while (start <= list.size()) {
                const std::size_t comma = list.find(',', start);
                const std::string kind =
                    list.substr(start, comma == std::string::npos ? comma : comma - start);
                if (kind == "yuyv")
                    s->cameras.push_back(
                        {"Fake YUYV Camera", V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}});
                else if (kind == "mjpeg")
                    s->cameras.push_back(
                        {"Fake MJPEG Camera", V4L2_PIX_FMT_MJPEG, {{1280, 720}, {640, 480}}});
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        if (const char *busy = std::getenv("FAKE_CAMERA_BUSY")) s->busyNode = std::atoi(busy);
        if (const char *after = std::getenv("FAKE_CAMERA_UNPLUG_AFTER"))
            s->unplugAfter = std::atol(after);
        if (const char *log = std::getenv("FAKE_CAMERA_LOG")) s->log = log;
        if (const char *control = std::getenv("FAKE_CAMERA_CONTROL")) s->control = control;
        return s;
    }();
    return *instance;
}

// True while the control file says "unplugged" (read with the real calls: never through this
// library's own wrappers, which take the lock the caller holds).
bool pulledOutByControl(const State &s) {
    if (s.control.empty()) return false;
    static const auto realOpen = next<int (*)(const char *, int, ...)>("open");
    static const auto realClose = next<int (*)(int)>("close");
    // O_NONBLOCK keeps the open from hanging with the lock held if the path is a pipe without a
    // writer.
    const int fd = realOpen(s.control.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A control file that can't be opened counts as plugged in, so it may be created later.
    if (fd < 0) return false;
    char text[16] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    realClose(fd);
    // Only the first nine characters are compared, so a newline after the word does no harm.
    return n >= 9 && std::strncmp(text, "unplugged", 9) == 0;
}

bool unplugged(const State &s) {
    // With a limit of 5, five frames are delivered and the sixth DQBUF fails. That state is final,
    // while the control file can plug the cameras in again, as it is read anew on each check.
    return (s.unplugAfter >= 0 && s.framesSent >= s.unplugAfter) || pulledOutByControl(s);
}

// The node index of a /dev/videoN path of a fake camera, -1 for any other path.
int nodeOf(const char *path) {
    if (path == nullptr || std::strncmp(path, "/dev/video", 10) != 0) return -1;
    char *end = nullptr;
    const long index = std::strtol(path + 10, &end, 10);
    // Refuses a path with no digits after "/dev/video" and one with anything behind the number.
    if (end == path + 10 || *end != '\0') return -1;
    State &s = state();
    // An index beyond the fake cameras gives -1, so with two of them /dev/video2 still reaches the
    // real system.
    return index >= 0 && index < static_cast<long>(s.cameras.size()) ? static_cast<int>(index) : -1;
}

// The colour-bar picture as RGB.
std::vector<unsigned char> barsRgb(std::uint32_t width, std::uint32_t height) {
    static const unsigned char bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                             {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                             {0, 0, 255},     {0, 0, 0}};
    std::vector<unsigned char> rgb(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // At 640x480 rows 0 to 359 show the bars and 360 to 479 the blue band. Each bar is 80
            // pixels wide: x = 79 gives bar 0, x = 80 gives bar 1, and x = 639 gives bar 7, the
            // last.
            const unsigned char *colour = y < height * 3 / 4 ? bars[x * 8 / width] : bars[6];
            std::memcpy(&rgb[(std::size_t{y} * width + x) * 3], colour, 3);
        }
    return rgb;
}

unsigned char clamp(double value) {
    // Adding 0.5 before the cast rounds to the nearest value; values from 0 to 255 stay in range,
    // since 255.5 is cut to 255.
    return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value + 0.5);
}

std::vector<unsigned char> barsYuyv(std::uint32_t width, std::uint32_t height) {
    const std::vector<unsigned char> rgb = barsRgb(width, height);
    std::vector<unsigned char> yuyv(std::size_t{width} * height * 2);
    // Two neighbouring pixels become four bytes, Y U Y V, so the pair at pixel 2 fills bytes 4 to
    // 7.
    for (std::size_t pixel = 0; pixel + 1 < std::size_t{width} * height; pixel += 2) {
        const unsigned char *a = &rgb[pixel * 3];
        const unsigned char *b = &rgb[pixel * 3 + 3];
        const auto luma = [](const unsigned char *p) {
            // Video-range luma, from 16 for black to 235 for white: 16 + 0.859 * 255 is about
            // 235.05.
            return 16 + 0.257 * p[0] + 0.504 * p[1] + 0.098 * p[2];
        };
        // The pair shares one U and one V, so both are computed from its average colour. For grey
        // tones the weights cancel out and leave 128.
        const double r = (a[0] + b[0]) / 2.0, g = (a[1] + b[1]) / 2.0, bl = (a[2] + b[2]) / 2.0;
        yuyv[pixel * 2] = clamp(luma(a));
        yuyv[pixel * 2 + 1] = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * bl);
        yuyv[pixel * 2 + 2] = clamp(luma(b));
        yuyv[pixel * 2 + 3] = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * bl);
    }
    return yuyv;
}

std::vector<unsigned char> barsJpeg(std::uint32_t width, std::uint32_t height) {
    const std::vector<unsigned char> rgb = barsRgb(width, height);
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> out;
    // If either step fails, out stays empty and DQBUF later delivers a buffer with bytesused 0.
    // The pitch of 0 tells TurboJPEG that the rows follow each other without padding.
    if (handle != nullptr &&
        tjCompress2(handle, rgb.data(), static_cast<int>(width), 0, static_cast<int>(height),
                    TJPF_RGB, &jpeg, &size, TJSAMP_422, 90, 0) == 0)
        out.assign(jpeg, jpeg + size);
    // TurboJPEG allocated this memory, so it has to be released with tjFree; out already holds its
    // own copy.
    if (jpeg != nullptr) tjFree(jpeg);
    if (handle != nullptr) tjDestroy(handle);
    return out;
}

const std::vector<unsigned char> &frameFor(State &s, std::uint32_t pixelFormat, std::uint32_t width,
                                           std::uint32_t height) {
    // The format fills the upper 32 bits, the width bits 16 to 31 and the height the rest, so keys
    // differ as long as both sizes stay below 65536.
    const std::uint64_t key =
        (std::uint64_t{pixelFormat} << 32) ^ (std::uint64_t{width} << 16) ^ height;
    auto found = s.frames.find(key);
    if (found != s.frames.end()) return found->second;
    // A picture is drawn or compressed once and then reused for each frame. The returned reference
    // stays valid when others are added, because a std::map doesn't move its elements.
    return s.frames[key] = pixelFormat == V4L2_PIX_FMT_MJPEG ? barsJpeg(width, height)
                                                             : barsYuyv(width, height);
}

std::uint32_t imageSize(std::uint32_t width, std::uint32_t height) {
    return width * height * 2;  // YUYV exactly; the most an MJPEG frame may take
}

void writeLog(const State &s, int node, const v4l2_pix_format &pix) {
    if (s.log.empty()) return;
    // Called from S_FMT with the lock held, so the wrapper named open is bypassed here, and close
    // below likewise.
    static const auto realOpen = next<int (*)(const char *, int, ...)>("open");
    const int fd = realOpen(s.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // A fourcc keeps its first character in the lowest byte, so shifting by 0, 8, 16 and 24 spells
    // it in reading order.
    char fourcc[5] = {static_cast<char>(pix.pixelformat), static_cast<char>(pix.pixelformat >> 8),
                      static_cast<char>(pix.pixelformat >> 16),
                      static_cast<char>(pix.pixelformat >> 24), 0};
    char line[96];
    const int n = std::snprintf(line, sizeof line, "video%d S_FMT %s %ux%u\n", node, fourcc,
                                pix.width, pix.height);
    if (n > 0 && ::write(fd, line, static_cast<std::size_t>(n)) < 0) {
        // the log is a test aid only
    }
    static const auto realClose = next<int (*)(int)>("close");
    realClose(fd);
}

// Fits a format to the camera as uvcvideo does: its own pixel format, the nearest size.
void fitFormat(const Camera &camera, v4l2_pix_format &pix) {
    Size best = camera.sizes.front();
    // Negative until a size has been measured, so the first one is always taken.
    long bestDistance = -1;
    for (const Size &size : camera.sizes) {
        const long distance =
            std::labs(static_cast<long>(size.width) - static_cast<long>(pix.width)) +
            std::labs(static_cast<long>(size.height) - static_cast<long>(pix.height));
        // Asking the MJPEG camera for 640x360 gives 640 + 360 = 1000 for 1280x720 and 0 + 120 =
        // 120 for 640x480, so the latter wins. On a tie the size listed first stays.
        if (bestDistance < 0 || distance < bestDistance) {
            best = size;
            bestDistance = distance;
        }
    }
    // A different pixel format is replaced, not refused; the caller has to look at what comes
    // back.
    pix.pixelformat = camera.pixelFormat;
    pix.width = best.width;
    pix.height = best.height;
    pix.field = V4L2_FIELD_NONE;
    // A compressed picture has no fixed line length, which V4L2 expresses as 0.
    pix.bytesperline = camera.pixelFormat == V4L2_PIX_FMT_YUYV ? best.width * 2 : 0;
    pix.sizeimage = imageSize(best.width, best.height);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
}

int fail(int error) {
    errno = error;
    return -1;
}

int openNode(int node) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (unplugged(s)) return fail(ENOENT);
    static const auto realEventfd = next<int (*)(unsigned int, int)>("eventfd");
    // An eventfd is a genuine descriptor, so the kernel won't give its number to another file
    // while it is open, and the real close can release it.
    const int fd = realEventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return -1;
    OpenNode file;
    file.node = node;
    file.width = s.cameras[node].sizes.front().width;
    file.height = s.cameras[node].sizes.front().height;
    // The state belongs to the descriptor: opening one node twice gives two independent formats,
    // buffer sets and queues.
    s.files[fd] = std::move(file);
    return fd;
}

// Lock held.
int dequeue(State &s, std::unique_lock<std::mutex> &lock, int fd, v4l2_buffer *buffer) {
    // Each round starts again from the lookup. The lock was released during the sleep, so another
    // thread may have closed the descriptor, which would leave file dangling, or stopped the
    // stream, or the camera may have been pulled out.
    for (;;) {
        auto found = s.files.find(fd);
        if (found == s.files.end()) return fail(EBADF);
        OpenNode &file = found->second;
        if (unplugged(s)) return fail(ENODEV);
        if (!file.streaming) return fail(EINVAL);
        const auto now = std::chrono::steady_clock::now();
        if (now < file.nextFrame) {
            const auto wait = file.nextFrame - now;
            // Sleeping with the lock held would stall the other wrappers too, since even ours
            // takes it.
            lock.unlock();
            std::this_thread::sleep_for(wait);  // the camera's frame pacing
            lock.lock();
            continue;
        }
        std::size_t index = 0;
        while (index < file.queued.size() && !file.queued[index]) ++index;
        // The wait covers the frame time only: with no buffer queued the call fails at once. With
        // 0 and 2 queued, 0 is filled.
        if (index == file.queued.size()) return fail(EAGAIN);
        const Camera &camera = s.cameras[file.node];
        const std::vector<unsigned char> &frame =
            frameFor(s, camera.pixelFormat, file.width, file.height);
        std::vector<unsigned char> &target = file.buffers[index];
        const std::size_t used = std::min(frame.size(), target.size());
        // target is the very memory that nodeMmap gave out, so the client sees the picture without
        // a further step.
        std::memcpy(target.data(), frame.data(), used);
        file.queued[index] = false;
        // Counted from now and not from the previous due time, so a slow reader gets no burst of
        // late frames. 33 ms makes slightly more than 30 a second.
        file.nextFrame = now + std::chrono::milliseconds(33);
        ++s.framesSent;
        std::memset(buffer, 0, sizeof *buffer);
        buffer->index = static_cast<std::uint32_t>(index);
        buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer->memory = V4L2_MEMORY_MMAP;
        buffer->bytesused = static_cast<std::uint32_t>(used);
        buffer->length = static_cast<std::uint32_t>(target.size());
        // The same offset as QUERYBUF reports: each buffer has a slot of 4 MiB, so index 2 gives
        // 8388608. The largest buffer, 1280 * 720 * 2 = 1843200 bytes, fits in one.
        buffer->m.offset = static_cast<std::uint32_t>(index) << 22;
        buffer->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
        buffer->field = V4L2_FIELD_NONE;
        buffer->sequence = file.sequence++;
        return 0;
    }
}

int nodeIoctl(int fd, unsigned long fullRequest, void *argument) {
    const unsigned int request = static_cast<unsigned int>(fullRequest);  // sign-extended in Wine
    State &s = state();
    // A unique_lock rather than a lock_guard, because dequeue has to release it while it waits.
    std::unique_lock<std::mutex> lock(s.mutex);
    // Looked up again although the caller asked ours before: the lock was free in between, and the
    // descriptor may have been closed.
    auto found = s.files.find(fd);
    if (found == s.files.end()) return fail(EBADF);
    OpenNode &file = found->second;
    const Camera &camera = s.cameras[file.node];
    // These two still work on a camera that is pulled out, so that a client can stop the stream
    // and give its buffers back.
    if (unplugged(s) && request != VIDIOC_STREAMOFF && request != VIDIOC_REQBUFS)
        return fail(ENODEV);
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *cap = static_cast<v4l2_capability *>(argument);
            std::memset(cap, 0, sizeof *cap);
            std::snprintf(reinterpret_cast<char *>(cap->driver), sizeof cap->driver, "uvcvideo");
            std::snprintf(reinterpret_cast<char *>(cap->card), sizeof cap->card, "%s",
                          camera.card.c_str());
            // Differs from node to node, so two cameras of the same kind, which share their card
            // name, can be told apart.
            std::snprintf(reinterpret_cast<char *>(cap->bus_info), sizeof cap->bus_info,
                          "usb-0000:00:14.0-%d", file.node + 1);
            cap->version = 0x060100;
            cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
            cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *format = static_cast<v4l2_fmtdesc *>(argument);
            // A camera has a single format. EINVAL at index 1 is how a V4L2 enumeration ends, and
            // the two below end the same way.
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || format->index != 0)
                return fail(EINVAL);
            format->pixelformat = camera.pixelFormat;
            format->flags = camera.pixelFormat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
            std::snprintf(reinterpret_cast<char *>(format->description), sizeof format->description,
                          "%s",
                          camera.pixelFormat == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2");
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *size = static_cast<v4l2_frmsizeenum *>(argument);
            if (size->pixel_format != camera.pixelFormat || size->index >= camera.sizes.size())
                return fail(EINVAL);
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete.width = camera.sizes[size->index].width;
            size->discrete.height = camera.sizes[size->index].height;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *interval = static_cast<v4l2_frmivalenum *>(argument);
            bool listed = false;
            for (const Size &size : camera.sizes)
                listed =
                    listed || (size.width == interval->width && size.height == interval->height);
            if (interval->pixel_format != camera.pixelFormat || !listed || interval->index != 0)
                return fail(EINVAL);
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            interval->discrete.numerator = 1;
            interval->discrete.denominator = 30;
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto *format = static_cast<v4l2_format *>(argument);
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
            std::memset(&format->fmt.pix, 0, sizeof format->fmt.pix);
            format->fmt.pix.width = file.width;
            format->fmt.pix.height = file.height;
            // The current size is one of the camera's own, so its distance is 0 and it is kept;
            // the call serves to fill in the other fields.
            fitFormat(camera, format->fmt.pix);
            return 0;
        }
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto *format = static_cast<v4l2_format *>(argument);
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
            // The fitted format is written back even when S_FMT then fails with EBUSY.
            fitFormat(camera, format->fmt.pix);
            if (request == VIDIOC_TRY_FMT) return 0;
            // Existing buffers were allocated for the old size, so they must be given back with a
            // REQBUFS count of 0 before the format can change.
            if (file.node == s.busyNode || file.streaming || !file.buffers.empty())
                return fail(EBUSY);
            file.width = format->fmt.pix.width;
            file.height = format->fmt.pix.height;
            writeLog(s, file.node, format->fmt.pix);
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto *parameters = static_cast<v4l2_streamparm *>(argument);
            if (parameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
            // Whatever rate S_PARM asks for is overwritten with 1/30, the one interval that is
            // enumerated and the pace that dequeue keeps.
            std::memset(&parameters->parm, 0, sizeof parameters->parm);
            parameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            parameters->parm.capture.timeperframe = {1, 30};
            parameters->parm.capture.readbuffers = 0;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *request_ = static_cast<v4l2_requestbuffers *>(argument);
            if (request_->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
                request_->memory != V4L2_MEMORY_MMAP)
                return fail(EINVAL);
            if (file.streaming) return fail(EBUSY);
            // Asking for 10 buffers gives 4, and the count is written back for the caller. Asking
            // for 0 frees them all, which lets S_FMT through again.
            const std::uint32_t count = std::min<std::uint32_t>(request_->count, 4);
            file.buffers.assign(count,
                                std::vector<unsigned char>(imageSize(file.width, file.height)));
            file.queued.assign(count, false);
            request_->count = count;
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->index >= file.buffers.size())
                return fail(EINVAL);
            // Marked before the flags are built below, so that QBUF already reports the buffer as
            // queued.
            if (request == VIDIOC_QBUF) file.queued[buffer->index] = true;
            buffer->memory = V4L2_MEMORY_MMAP;
            buffer->length = static_cast<std::uint32_t>(file.buffers[buffer->index].size());
            buffer->m.offset = buffer->index << 22;
            buffer->flags =
                V4L2_BUF_FLAG_MAPPED | (file.queued[buffer->index] ? V4L2_BUF_FLAG_QUEUED : 0);
            return 0;
        }
        case VIDIOC_DQBUF:
            return dequeue(s, lock, fd, static_cast<v4l2_buffer *>(argument));
        case VIDIOC_STREAMON:
            if (file.node == s.busyNode) return fail(EBUSY);
            if (file.buffers.empty()) return fail(EINVAL);
            file.streaming = true;
            // Due at once, so the first DQBUF doesn't wait.
            file.nextFrame = std::chrono::steady_clock::now();
            return 0;
        case VIDIOC_STREAMOFF:
            file.streaming = false;
            // Stopping empties the queue, as V4L2 demands, so a client has to queue its buffers
            // again before it can get frames from a restarted stream.
            file.queued.assign(file.queued.size(), false);
            return 0;
        default:
            // The usual answer of a driver to a request it doesn't implement.
            return fail(ENOTTY);
    }
}

// Takes the lock itself, so it must not be called with the lock held. Descriptor -1 is never a
// key, so anonymous mappings go on to the real mmap.
bool ours(int fd) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.files.count(fd) > 0;
}

void *nodeMmap(int fd, std::size_t length, off_t offset) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.files.find(fd);
    // Undoes the shift made in QUERYBUF: offset 4194304 is buffer 1.
    const std::size_t index = static_cast<std::size_t>(offset) >> 22;
    if (found == s.files.end() || index >= found->second.buffers.size() ||
        length > found->second.buffers[index].size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // The buffer itself stands for the mapping: the node's memory, as the driver's would be.
    void *address = found->second.buffers[index].data();
    s.mappings[address] = length;
    return address;
}

bool nodeMunmap(void *address) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only the exact start address matches. True means that the caller must keep the kernel's
    // munmap away from it, since this memory belongs to a vector and is freed with it.
    return s.mappings.erase(address) > 0;
}

void nodeClose(int fd) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.files.erase(fd);
}

// Doesn't ask whether the camera is pulled out, and takes no lock, so stat can check that first
// and call this with the lock held.
bool nodeStat(const char *path, struct stat *buffer) {
    const int node = nodeOf(path);
    if (node < 0) return false;
    std::memset(buffer, 0, sizeof *buffer);
    buffer->st_mode = S_IFCHR | 0660;
    // Character devices with major number 81 are Video4Linux nodes on Linux.
    buffer->st_rdev = makedev(81, static_cast<unsigned>(node));
    return true;
}

mode_t modeArgument(int flags, va_list arguments) {
    // The mode argument is present only with these flags, and reading one that wasn't passed is
    // undefined. O_TMPFILE consists of several bits, one of them shared with O_DIRECTORY, hence
    // the full comparison.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return static_cast<mode_t>(va_arg(arguments, int));
    return 0;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    // Checked before anything else; the caller's flags play no part for a fake node.
    if (const int node = nodeOf(path); node >= 0) return openNode(node);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

// glibc exports this name separately, so catching open alone would miss programs built to call it.
int open64(const char *path, int flags, ...) {
    if (const int node = nodeOf(path); node >= 0) return openNode(node);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...) {
    // The directory doesn't matter here, since a node's path is absolute.
    if (const int node = nodeOf(path); node >= 0) return openNode(node);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat");
    return real(directory, path, flags, mode);
}

int openat64(int directory, const char *path, int flags, ...) {
    if (const int node = nodeOf(path); node >= 0) return openNode(node);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    return real(directory, path, flags, mode);
}

// glibc's checked form of open, used by programs built with _FORTIFY_SOURCE; it has no mode
// argument.
int __open_2(const char *path, int flags) {
    if (const int node = nodeOf(path); node >= 0) return openNode(node);
    static const auto real = next<int (*)(const char *, int)>("__open_2");
    return real(path, flags);
}

int __open64_2(const char *path, int flags) {
    if (const int node = nodeOf(path); node >= 0) return openNode(node);
    static const auto real = next<int (*)(const char *, int)>("__open64_2");
    return real(path, flags);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    // Read as a pointer whatever the request is; for other descriptors it is passed on as it came.
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (ours(fd)) return nodeIoctl(fd, request, argument);
    static const auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, argument);
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    // For a node the address hint, protection and flags are ignored.
    if (ours(fd)) return nodeMmap(fd, length, offset);
    static const auto real = next<void *(*)(void *, size_t, int, int, int, off_t)>("mmap");
    return real(address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

int munmap(void *address, size_t length) {
    if (nodeMunmap(address)) return 0;
    static const auto real = next<int (*)(void *, size_t)>("munmap");
    return real(address, length);
}

int close(int fd) {
    // Forgotten before the real close: afterwards the kernel may give the number to another file,
    // which must not be taken for a camera. For other descriptors this erases nothing.
    nodeClose(fd);
    static const auto real = next<int (*)(int)>("close");
    return real(fd);
}

int poll(struct pollfd *fds, nfds_t count, int timeout) {
    bool any = false;
    for (nfds_t i = 0; i < count; ++i) any = any || ours(fds[i].fd);
    static const auto real = next<int (*)(struct pollfd *, nfds_t, int)>("poll");
    if (!any) return real(fds, count, timeout);
    int ready = 0;  // a capture node is always ready: DQBUF waits for the frame
    for (nfds_t i = 0; i < count; ++i) {
        // When a camera is among the descriptors, the others aren't polled: they report nothing,
        // and the call returns at once whatever the timeout.
        fds[i].revents = ours(fds[i].fd) ? static_cast<short>(fds[i].events & POLLIN) : 0;
        ready += fds[i].revents != 0;
    }
    return ready;
}

int stat(const char *path, struct stat *buffer) {
    if (nodeOf(path) >= 0) {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (unplugged(s)) return fail(ENOENT);
        // nodeStat and nodeOf take no lock, so calling them here can't deadlock.
        nodeStat(path, buffer);
        return 0;
    }
    static const auto real = next<int (*)(const char *, struct stat *)>("stat");
    return real(path, buffer);
}

int fstat(int fd, struct stat *buffer) {
    {
        // Searches files directly because the node number is needed too. The inner block releases
        // the lock before the real call.
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto found = s.files.find(fd);
        if (found != s.files.end()) {
            std::memset(buffer, 0, sizeof *buffer);
            buffer->st_mode = S_IFCHR | 0660;
            buffer->st_rdev = makedev(81, static_cast<unsigned>(found->second.node));
            return 0;
        }
    }
    static const auto real = next<int (*)(int, struct stat *)>("fstat");
    return real(fd, buffer);
}

// libv4l2 reaches the device through raw system calls.
long syscall(long number, ...) {
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    // A Linux system call takes at most six arguments, so six are read and passed on whatever the
    // number is.
    for (long &value : a) value = va_arg(arguments, long);
    va_end(arguments);
    switch (number) {
        case SYS_open:
            if (const int node = nodeOf(reinterpret_cast<const char *>(a[0])); node >= 0)
                return openNode(node);
            break;
        case SYS_openat:
            // The path is the second argument here, after the directory.
            if (const int node = nodeOf(reinterpret_cast<const char *>(a[1])); node >= 0)
                return openNode(node);
            break;
        case SYS_ioctl:
            if (ours(static_cast<int>(a[0])))
                return nodeIoctl(static_cast<int>(a[0]), static_cast<unsigned long>(a[1]),
                                 reinterpret_cast<void *>(a[2]));
            break;
        case SYS_mmap:
            if (ours(static_cast<int>(a[4])))
                return reinterpret_cast<long>(nodeMmap(static_cast<int>(a[4]),
                                                       static_cast<std::size_t>(a[1]),
                                                       static_cast<off_t>(a[5])));
            break;
        case SYS_munmap:
            if (nodeMunmap(reinterpret_cast<void *>(a[0]))) return 0;
            break;
        case SYS_close:
            // Goes on to the real call after this, which closes the eventfd itself.
            nodeClose(static_cast<int>(a[0]));
            break;
        case SYS_read:
        case SYS_write:
            // Without this the calls would reach the eventfd and read or change its counter.
            if (ours(static_cast<int>(a[0]))) return fail(EINVAL);  // no read()/write() I/O
            break;
        default:
            break;
    }
    static const auto real = next<long (*)(long, ...)>("syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
