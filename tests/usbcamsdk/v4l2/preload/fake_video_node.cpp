// fake_video_node.cpp - an LD_PRELOAD fake of one V4L2 capture node (default /dev/video0).
//
// Intercepts open/openat/__open_2 (and their 64-bit forms), ioctl, mmap, munmap, poll, select,
// close and stat/fstat/__xstat for the node (select and __xstat as older programs such as a
// command-line webcam grabber call them). Every open file of the node is backed by a real
// descriptor (an eventfd) so that the process sees ordinary numbers; the V4L2 answers come from a
// scripted camera: MJPEG 1280x720 (30, 15 fps) and 640x480 (30 fps), YUYV 640x480 (30 fps). Every
// frame is the JPEG file named by FAKE_V4L2_FRAME, paced at 30 frames a second.
//
// Environment: FAKE_V4L2_NODE (the path, default /dev/video0), FAKE_V4L2_FRAME (required for
// frames), FAKE_V4L2_CONTROL (a file: while it holds "unplugged", opening fails with ENOENT
// and streams fail with ENODEV, as for a camera that was pulled out), FAKE_V4L2_OPEN_ERRNO,
// FAKE_V4L2_REQBUFS_ERRNO and FAKE_V4L2_STREAMON_ERRNO (an errno number that the call fails
// with), FAKE_V4L2_SFMT_ERRNO (S_FMT fails with it), FAKE_V4L2_YUYV=1 (a camera without MJPEG:
// YUYV 1280x720 at 10 fps and 640x480 at 30, every frame a 1280x720 YUYV test picture),
// FAKE_V4L2_NV12=1 (a camera offering only NV12 and H.264), FAKE_V4L2_SILENT=1 (streams but
// never sends a frame).
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fake_v4l2_camera.h"

namespace {

using fakev4l2::FakeCameraScript;
using fakev4l2::FakeV4l2Camera;

// Replaces C library calls in the process it is loaded into: calls on the node go to a scripted
// camera, all others to the next definition of the same function, found with dlsym. Opening the
// node creates a descriptor with its own script and camera; ioctl, mmap, poll and fstat recognise
// that descriptor in one shared table, and close removes it. A single mutex guards the table and
// serialises the cameras, which do no locking of their own. It is not recursive, so no wrapper
// that takes it may be called while it is held.
template <typename Function>
Function real(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The camera keeps a plain pointer to the script. Holding both by unique_ptr keeps that address
// valid when the entry is moved into the map. lastFrame starts at the clock's epoch, so pacing
// does not delay the first frame.
struct OpenFile {
    std::unique_ptr<FakeCameraScript> script;
    std::unique_ptr<FakeV4l2Camera> camera;
    std::chrono::steady_clock::time_point lastFrame;
};

// Reads a small file with the real calls (never through this library's own wrappers).
std::string readFile(const std::string &path, std::size_t limit) {
    static const auto realOpen = real<int (*)(const char *, int, ...)>("open");
    // The close wrapper locks the state mutex, which callers such as openNode already hold here,
    // so going through it would deadlock.
    static const auto realClose = real<int (*)(int)>("close");
    std::string text;
    const int fd = realOpen(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A missing file reads as empty text, so a control file that does not exist means the camera
    // is plugged in.
    if (fd < 0) return text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // The limit is tested before a chunk is added, so the text can exceed it by up to one
        // buffer: with a limit of 64, a file of 100 bytes is returned whole.
        if (n <= 0 || text.size() >= limit) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    realClose(fd);
    return text;
}

// The descriptor is the key of files, and the address handed out by mmap the key of mappings. node
// and control are set once at creation and can be read without the mutex.
struct State {
    std::mutex mutex;
    std::string node;
    std::string control;
    std::vector<unsigned char> frame;
    std::map<int, OpenFile> files;
    std::map<void *, int> mappings;
};

State &state() {
    // Built at the first intercepted call, which is when the node and control paths are read;
    // later changes to those variables have no effect. It is never deleted, so wrappers called
    // while the process exits still find it.
    static State *const instance = [] {
        auto *s = new State();
        const char *node = std::getenv("FAKE_V4L2_NODE");
        s->node = node != nullptr && *node != '\0' ? node : "/dev/video0";
        if (const char *control = std::getenv("FAKE_V4L2_CONTROL")) s->control = control;
        return s;
    }();
    return *instance;
}

bool unplugged(const State &s) {
    if (s.control.empty()) return false;
    // Tests for the word at the very start, so a trailing newline does no harm but a leading space
    // does. The file is read anew at each call, which lets a test pull the camera out while the
    // program runs.
    return readFile(s.control, 64).rfind("unplugged", 0) == 0;
}

// Compares the text of the path exactly. Another spelling of the same node, such as a relative
// path or a symbolic link, goes to the real call.
bool isNode(const char *path) { return path != nullptr && state().node == path; }

// The value must be a number: a name such as ENODEV, like a missing variable, reads as 0, which
// means no error.
int errnoSetting(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

FakeCameraScript scriptFor(const State &s) {
    FakeCameraScript script;
    script.formats = {
        fakev4l2::FakeFormat{
            V4L2_PIX_FMT_MJPEG,
            {fakev4l2::FakeSize{1280, 720, {30, 15}}, fakev4l2::FakeSize{640, 480, {30}}},
            false},
        fakev4l2::FakeFormat{V4L2_PIX_FMT_YUYV, {fakev4l2::FakeSize{640, 480, {30}}}, false},
    };
    if (errnoSetting("FAKE_V4L2_YUYV") == 1) {
        script.formats = {fakev4l2::FakeFormat{
            V4L2_PIX_FMT_YUYV,
            {fakev4l2::FakeSize{1280, 720, {10}}, fakev4l2::FakeSize{640, 480, {30}}},
            false}};
        std::vector<unsigned char> yuyv(1280 * 720 * 2);
        // Even bytes are brightness and odd bytes colour, where 128 is neutral. The picture is a
        // grey ramp from left to right: column 0 gets 0, column 640 gets 127 and column 1279 gets
        // 254.
        for (std::size_t i = 0; i < yuyv.size(); ++i)
            yuyv[i] = static_cast<unsigned char>(i % 2 == 0 ? (i / 2) % 1280 * 255 / 1280 : 128);
        script.frames.push_back(fakev4l2::FakeFrame{yuyv, 0});
    } else if (!s.frame.empty()) {
        script.frames.push_back(fakev4l2::FakeFrame{s.frame, 0});
    }
    // Comes last, so these formats replace the others even when the YUYV setting is on too. A
    // frame added above stays in the script.
    if (errnoSetting("FAKE_V4L2_NV12") == 1)
        script.formats = {
            fakev4l2::FakeFormat{V4L2_PIX_FMT_NV12, {fakev4l2::FakeSize{1280, 720, {30}}}, false},
            fakev4l2::FakeFormat{V4L2_PIX_FMT_H264, {fakev4l2::FakeSize{1920, 1080, {30}}}, false}};
    // With 0 the limit is reached before the first frame: poll sees nothing to read and DQBUF
    // answers EAGAIN.
    if (errnoSetting("FAKE_V4L2_SILENT") == 1) script.silentAfterFrames = 0;
    script.setFormatErrno = errnoSetting("FAKE_V4L2_SFMT_ERRNO");
    // The script holds one frame at most, and this keeps it in the queue so that the stream does
    // not end.
    script.repeatLastFrame = true;
    script.requestBuffersErrno = errnoSetting("FAKE_V4L2_REQBUFS_ERRNO");
    script.streamOnErrno = errnoSetting("FAKE_V4L2_STREAMON_ERRNO");
    return script;
}

int openNode() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (unplugged(s)) {
        errno = ENOENT;
        return -1;
    }
    if (const int error = errnoSetting("FAKE_V4L2_OPEN_ERRNO")) {
        errno = error;
        return -1;
    }
    // Loaded at the first open that succeeds in reading it and kept for later ones. While it is
    // still empty, each open tries again.
    if (s.frame.empty()) {
        if (const char *frame = std::getenv("FAKE_V4L2_FRAME")) {
            const std::string bytes = readFile(frame, 16 << 20);
            s.frame.assign(bytes.begin(), bytes.end());
        }
    }
    static const auto realEventfd = real<int (*)(unsigned int, int)>("eventfd");
    // The kernel reserves this number until close, so no other file of the process can be given it
    // in the meantime.
    const int fd = realEventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return -1;
    OpenFile file;
    // Every open gets a fresh script, so errors or an unplugging seen through one descriptor do
    // not carry over to the next.
    file.script = std::make_unique<FakeCameraScript>(scriptFor(s));
    file.camera = std::make_unique<FakeV4l2Camera>(file.script.get());
    s.files[fd] = std::move(file);
    return fd;
}

// Programs often check that the path is a character device before they use it. 81 is the major
// number Linux gives to video4linux devices.
void fillNodeStat(struct stat *buffer) {
    std::memset(buffer, 0, sizeof *buffer);
    buffer->st_mode = S_IFCHR | 0660;
    buffer->st_rdev = makedev(81, 0);
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    if (isNode(path)) return openNode();
    mode_t mode = 0;
    // The mode argument exists only with these flags, and reading it otherwise would be undefined.
    // O_TMPFILE consists of several bits, one shared with O_DIRECTORY, so all of them must be
    // compared.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = real<int (*)(const char *, int, ...)>("open");
    return next(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    if (isNode(path)) return openNode();
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = real<int (*)(const char *, int, ...)>("open64");
    return next(path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...) {
    // The directory plays no part for the node, since only the path text is compared.
    if (isNode(path)) return openNode();
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat");
    return next(directory, path, flags, mode);
}

int openat64(int directory, const char *path, int flags, ...) {
    if (isNode(path)) return openNode();
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat64");
    return next(directory, path, flags, mode);
}

// The C library's fortified headers call this form when the flags are not known at compile time.
// It takes no mode, so there is no variable argument to read.
int __open_2(const char *path, int flags) {
    if (isNode(path)) return openNode();
    static const auto next = real<int (*)(const char *, int)>("__open_2");
    return next(path, flags);
}

int __open64_2(const char *path, int flags) {
    if (isNode(path)) return openNode();
    static const auto next = real<int (*)(const char *, int)>("__open64_2");
    return next(path, flags);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    State &s = state();
    {
        // Held through the camera's answer, which gives the camera the serialised calls it needs.
        // The block ends before the real ioctl, so a slow call on another file does not hold up
        // the node.
        std::lock_guard<std::mutex> lock(s.mutex);
        auto found = s.files.find(fd);
        if (found != s.files.end()) {
            if (unplugged(s)) {
                // Emptying the script leads the camera to its out-of-frames error, here ENODEV.
                // This lasts for the open file: changing the control file back does not revive it,
                // and the program has to open the node again.
                found->second.script->frames.clear();
                found->second.script->repeatLastFrame = false;
                found->second.script->errnoAfterFrames = ENODEV;
                // These four still reach the camera: the buffer calls so that it reports the loss
                // itself, the other two so that a program can stop and release its buffers as
                // usual.
                if (request != VIDIOC_DQBUF && request != VIDIOC_QBUF &&
                    request != VIDIOC_STREAMOFF && request != VIDIOC_REQBUFS) {
                    errno = ENODEV;
                    return -1;
                }
            }
            const int result = found->second.camera->ioctl(request, argument);
            // Starts the wait for the next frame, which poll measures from this moment.
            if (result == 0 && request == VIDIOC_DQBUF)
                found->second.lastFrame = std::chrono::steady_clock::now();
            return result;
        }
    }
    static const auto next = real<int (*)(int, unsigned long, ...)>("ioctl");
    return next(fd, request, argument);
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto found = s.files.find(fd);
        if (found != s.files.end()) {
            void *mapped = found->second.camera->map(length, offset);
            // Callers of mmap test for MAP_FAILED, not for null.
            if (mapped == nullptr) {
                errno = EINVAL;
                return MAP_FAILED;
            }
            // Remembered so that munmap can tell this address from a real mapping.
            s.mappings[mapped] = fd;
            return mapped;
        }
    }
    static const auto next = real<void *(*)(void *, size_t, int, int, int, off_t)>("mmap");
    return next(address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

int munmap(void *address, size_t length) {
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The address lies in memory that the camera owns, and a real munmap would tear pages out
        // of the heap. Only the note is dropped; the storage lives on until the buffers are
        // released or the descriptor is closed.
        if (s.mappings.erase(address) > 0) return 0;
    }
    static const auto next = real<int (*)(void *, size_t)>("munmap");
    return next(address, length);
}

int poll(struct pollfd *fds, nfds_t count, int timeout) {
    State &s = state();
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (nfds_t i = 0; i < count; ++i) ours = ours || s.files.count(fds[i].fd) > 0;
    }
    static const auto next = real<int (*)(struct pollfd *, nfds_t, int)>("poll");
    if (!ours) return next(fds, count, timeout);
    // For a negative timeout this lies in the past, but the test at the end of the loop ignores it
    // then and waits without limit. A timeout of 0 makes one pass and returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        int ready = 0;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            const auto now = std::chrono::steady_clock::now();
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                auto found = s.files.find(fds[i].fd);
                // Descriptors that are not the node's keep revents at 0 in a mixed set.
                if (found == s.files.end()) continue;
                // Reported whatever events were asked for, as poll does with errors, so a
                // streaming program wakes up and meets ENODEV at its next DQBUF.
                if (unplugged(s) && found->second.camera->streaming()) {
                    fds[i].revents = POLLERR;
                } else if (found->second.camera->readable() &&
                           now - found->second.lastFrame >= std::chrono::milliseconds(33)) {
                    // Reached 33 ms or more after the last frame, about 30 a second, whatever
                    // interval S_PARM set. A caller that did not ask for POLLIN gets nothing.
                    fds[i].revents = static_cast<short>(fds[i].events & POLLIN);
                }
                if (fds[i].revents != 0) ++ready;
            }
        }
        if (ready > 0 || (timeout >= 0 && std::chrono::steady_clock::now() >= deadline))
            return ready;
        // Sleeps without the mutex, so other threads can queue buffers, stop the stream or close
        // the file meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int close(int fd) {
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Must come before the real close. Once the number is free, another thread may be given it
        // for a different file, whose calls would then end up at this camera.
        s.files.erase(fd);
    }
    static const auto next = real<int (*)(int)>("close");
    return next(fd);
}

int stat(const char *path, struct stat *buffer) {
    if (isNode(path)) {
        fillNodeStat(buffer);
        return 0;
    }
    static const auto next = real<int (*)(const char *, struct stat *)>("stat");
    return next(path, buffer);
}

// The stat of programs built against an older C library.
int __xstat(int version, const char *path, struct stat *buffer) {
    if (isNode(path)) {
        fillNodeStat(buffer);
        return 0;
    }
    static const auto next = real<int (*)(int, const char *, struct stat *)>("__xstat");
    return next(version, path, buffer);
}

// Waits for reading through poll above when a node's descriptor is in the read set.
int select(int count, fd_set *reads, fd_set *writes, fd_set *errors, struct timeval *timeout) {
    std::vector<struct pollfd> fds;
    bool ours = false;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A null read set leaves the list empty, and the call goes to the real select.
        for (int fd = 0; reads != nullptr && fd < count; ++fd) {
            if (!FD_ISSET(fd, reads)) continue;
            fds.push_back({fd, POLLIN, 0});
            ours = ours || s.files.count(fd) > 0;
        }
    }
    static const auto next =
        real<int (*)(int, fd_set *, fd_set *, fd_set *, struct timeval *)>("select");
    if (!ours) return next(count, reads, writes, errors, timeout);
    // No timeout becomes -1, poll's endless wait. 1 second and 500000 microseconds make 1500;
    // parts below a millisecond are dropped.
    const int milliseconds =
        timeout == nullptr ? -1
                           : static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
    // The mutex was released above, since poll locks it again.
    const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), milliseconds);
    // select hands back only the ready descriptors, so the sets are cleared and refilled from
    // poll's answer. reads cannot be null here, because the node was found in it.
    FD_ZERO(reads);
    if (writes != nullptr) FD_ZERO(writes);
    if (errors != nullptr) FD_ZERO(errors);
    for (const struct pollfd &fd : fds) {
        if (fd.revents & POLLIN) FD_SET(fd.fd, reads);
        if ((fd.revents & POLLERR) && errors != nullptr) FD_SET(fd.fd, errors);
    }
    return ready;
}

int fstat(int fd, struct stat *buffer) {
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The real call would describe the eventfd behind the number, which is not a character
        // device.
        if (s.files.count(fd) > 0) {
            fillNodeStat(buffer);
            return 0;
        }
    }
    static const auto next = real<int (*)(int, struct stat *)>("fstat");
    return next(fd, buffer);
}

}  // extern "C"
