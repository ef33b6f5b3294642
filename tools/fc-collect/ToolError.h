// ToolError.h - the failure that ends a command of fc-collect.
#ifndef FC_COLLECT_TOOLERROR_H
#define FC_COLLECT_TOOLERROR_H

#include <optional>
#include <stdexcept>
#include <string>

namespace fccollect {

// A failure that ends the command: what was being done and, when the library was asked, its
// last-error code. Thrown on the main thread and caught by main(), which prints failureLine().
class ToolError : public std::runtime_error {
  public:
    // A failure with no library code behind it, e.g. "no camera is attached".
    explicit ToolError(const std::string &doing);
    // A failure of a library call; code is what FCGetLastError returned after it. cause: the
    // likely cause in words a user acts on ("camera FC-0001 was unplugged"); empty: the
    // code's own text.
    ToolError(const std::string &doing, unsigned int code, std::string cause = "");

    // The library's last-error code, when the failure came from the library.
    const std::optional<unsigned int> &code() const { return code_; }
    const std::string &cause() const { return cause_; }

  private:
    std::optional<unsigned int> code_;
    std::string cause_;
};

// A failure of the library call just made: reads FCGetLastError. Main thread only, right after
// the failed call.
ToolError libraryFailure(const std::string &doing, const std::string &cause = "");

// The one line that reports the failure on stderr, without the newline:
// "fc-collect: cannot take picture 2: code 19, camera FC-0001 was unplugged".
std::string failureLine(const ToolError &error);

// A failure in which no library failed (the face check refused the pictures, its detector
// file is missing): main() prints failureLine() without the line that points to the logs and
// exits with exitStatus().
class PlainFailure : public ToolError {
  public:
    PlainFailure(const std::string &what, int exitStatus)
        : ToolError(what), exitStatus_(exitStatus) {}
    int exitStatus() const { return exitStatus_; }

  private:
    int exitStatus_;
};

// Exit status when the face detector's file cannot be loaded.
constexpr int kExitFaceDetector = 3;

// The command was ended by SIGINT or SIGTERM before it was done; main() prints what() and exits
// with 128 + signal.
class Interrupted : public std::runtime_error {
  public:
    // when: how far the command had got, e.g. "after 3 of 10 pictures"; may be empty.
    Interrupted(int signal, const std::string &when);
    int signal() const { return signal_; }

  private:
    int signal_;
};

}  // namespace fccollect

#endif
