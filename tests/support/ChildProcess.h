// ChildProcess.h - runs a program as a child process with pipes on its stdout and stderr.
// POSIX: posix_spawn (ChildProcess.cpp). Windows: CreateProcessW (windows/ChildProcess.cpp),
// the child on a console of its own without a window, so that a console control event reaches
// it alone; its output is read as text (CR LF becomes LF).
#ifndef TESTS_SUPPORT_CHILDPROCESS_H
#define TESTS_SUPPORT_CHILDPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fctest {

// How a child process ended and what it printed.
struct ProcessResult {
    bool finishedInTime = false;  // false: it was killed after the time limit
    int exitCode = -1;            // when it exited
    int signal = 0;  // when a signal ended it (Windows: SIGINT for an unhandled Ctrl+C)
    std::string out;
    std::string err;
};

// One running child process: started by the constructor, killed (SIGKILL; on Windows
// TerminateProcess) and reaped by the destructor if it still runs. stdin is /dev/null (NUL).
// Used from one thread.
class ChildProcess {
  public:
    // Starts program (a path) with these arguments and exactly this environment, in directory.
    // Throws std::system_error when it cannot be started.
    ChildProcess(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                 const std::map<std::string, std::string> &environment,
                 const std::filesystem::path &directory);
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Reads the output until a stdout line that contains text has arrived (also an earlier
    // one) and returns that line; none when the limit passes or stdout closes first.
    std::optional<std::string> waitForLine(const std::string &text, std::chrono::seconds limit);

    // Sends a signal to the process. On Windows, SIGINT is a Ctrl+C event and SIGTERM (or
    // SIGBREAK) a Ctrl+Break event on the child's console (sent by the helper program
    // fc_console_control.exe, which must be beside the running program); Wine 8 delivers only
    // Ctrl+C. Throws std::system_error when the event cannot be sent, std::invalid_argument for
    // another signal.
    void signal(int signal);

    pid_t pid() const { return pid_; }

    // Waits until the process has exited and closed its output, at most limit; after that it
    // is killed and finishedInTime is false.
    ProcessResult finish(std::chrono::seconds limit);

  private:
    // Reads what is there, waiting at most until deadline. False when both pipes are closed.
    bool readOutput(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
#ifdef _WIN32
    struct Handles;  // the process and the read ends of its pipes (windows/ChildProcess.cpp)
    std::unique_ptr<Handles> handles_;
#else
    int outFd_ = -1;
    int errFd_ = -1;
#endif
    std::string out_;
    std::string err_;
};

// Runs a program to its end, at most limit (then kills it).
ProcessResult runProcess(const std::filesystem::path &program,
                         const std::vector<std::string> &arguments,
                         const std::map<std::string, std::string> &environment,
                         const std::filesystem::path &directory, std::chrono::seconds limit);

}  // namespace fctest

#endif
