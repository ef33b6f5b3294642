// ChildProcess.cpp - posix_spawn with output pipes, time limits and clean-up.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace fctest {
namespace {

// Throws the system_error of an errno value.
[[noreturn]] void throwError(int error, const char *what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A pipe whose ends are closed on destruction unless released.
struct Pipe {
    // -1 marks an end that this object does not own, which the destructor skips.
    int fds[2] = {-1, -1};
    Pipe() {
        // Close-on-exec keeps all four pipe ends out of the started program. If it inherited a
        // stray write end, the read end here would not report end of file while the program lived.
        if (pipe2(fds, O_CLOEXEC) != 0) throwError(errno, "pipe2");
    }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }
    // Passes ownership of one end to the caller: 0 is the read end, 1 the write end.
    int release(int end) {
        const int fd = fds[end];
        fds[end] = -1;
        return fd;
    }
};

// posix_spawn's attribute and file-action objects, destroyed on scope exit.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path &program,
                           const std::vector<std::string> &arguments,
                           const std::map<std::string, std::string> &environment,
                           const std::filesystem::path &directory) {
    Pipe out;
    Pipe err;
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy that dup2 makes does not carry close-on-exec, so the program keeps descriptors 1
    // and 2 while the pipe ends they came from close at exec.
    posix_spawn_file_actions_adddup2(&setup.actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err.fds[1], 2);
    posix_spawn_file_actions_addchdir_np(&setup.actions, directory.c_str());
    // The child starts with no blocked signal and the default actions, whatever the test
    // process has set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so these are reset by name.
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv[0] is the program's path. The strings are copied because argv needs writable pointers,
    // and the pointers are taken only once the vector is complete, since growth could move the
    // strings.
    std::vector<std::string> argumentStrings{program.string()};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &argument : argumentStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings;
    for (const auto &[name, value] : environment) environmentStrings.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (auto &entry : environmentStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const int error = posix_spawn(&pid_, program.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), envp.data());
    // posix_spawn returns its error number instead of setting errno. On a throw the destructor of
    // ChildProcess does not run; the local Pipe objects close all their ends.
    if (error != 0) throwError(error, "posix_spawn");
    // Only the read ends are kept. The write ends close when this constructor returns, so end of
    // file comes once the child's side has closed its copies.
    outFd_ = out.release(0);
    errFd_ = err.release(0);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::readOutput(std::chrono::steady_clock::time_point deadline) {
    // poll skips a negative descriptor, so a pipe that is already closed simply keeps its slot.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit, so a deadline in the past becomes 0,
    // a mere look.
    const int ready = poll(fds, 2, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno != EINTR) throwError(errno, "poll");
    int *ownFds[2] = {&outFd_, &errFd_};
    std::string *buffers[2] = {&out_, &err_};
    for (int i = 0; i < 2 && ready > 0; ++i) {
        // A hang-up sets revents too, even with no data left, so the read below gets to see the
        // end of file.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char chunk[4096];
        // At most one read per pipe and call: 10000 waiting bytes take three calls, of 4096, 4096
        // and 1808.
        const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
            buffers[i]->append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(*ownFds[i]);
            *ownFds[i] = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

std::optional<std::string> ChildProcess::waitForLine(const std::string &text,
                                                     std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Scans everything received so far, but only complete lines: with "ab\ncd" it tests "ab"
        // and leaves "cd" until its newline arrives.
        size_t start = 0;
        for (size_t end; (end = out_.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out_.substr(start, end - start);
            if (line.find(text) != std::string::npos) return line;
        }
        // Tested after the scan, so a line brought by the last read is still found.
        if (std::chrono::steady_clock::now() >= deadline || outFd_ < 0) return std::nullopt;
        // This drains stderr as well, so the child cannot stall on a full stderr pipe while a
        // stdout line is awaited.
        readOutput(deadline);
    }
}

void ChildProcess::signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

ProcessResult ChildProcess::finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProcessResult result;
    int status = 0;
    bool reaped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 50 ms, so that the exit is noticed even while a process started by
        // the child holds the pipes open.
        const bool open = readOutput(
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        // A process can be reaped only once; after that the status is kept and waitpid is not
        // called again.
        if (!reaped) reaped = waitpid(pid_, &status, WNOHANG) == pid_;
        if (reaped && !open) break;
    }
    if (!reaped) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    } else {
        // A child that exited but whose output was still open at the limit counts as not finished,
        // though its exit status is reported.
        result.finishedInTime = outFd_ < 0 && errFd_ < 0;
    }
    // The pid may be reused once reaped; -1 keeps signal() and the destructor from killing a
    // stranger.
    pid_ = -1;
    // Whatever is still in the pipes; bounded, as a left-over process may keep them open.
    for (int round = 0; round < 20; ++round) {
        if (!readOutput(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) break;
    }
    // Only one of the two applies; the other field keeps its default, -1 for exitCode or 0 for
    // signal.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = out_;
    result.err = err_;
    return result;
}

ProcessResult runProcess(const std::filesystem::path &program,
                         const std::vector<std::string> &arguments,
                         const std::map<std::string, std::string> &environment,
                         const std::filesystem::path &directory, std::chrono::seconds limit) {
    ChildProcess child(program, arguments, environment, directory);
    return child.finish(limit);
}

}  // namespace fctest
