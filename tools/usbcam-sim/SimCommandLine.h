// SimCommandLine.h - the command line of usbcam-sim.
#ifndef USBCAM_SIM_SIMCOMMANDLINE_H
#define USBCAM_SIM_SIMCOMMANDLINE_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace usbcamsim {

// What the command line asks for.
struct SimCommand {
    enum class Kind { Help, Version, Plug, Unplug, List };
    Kind kind = Kind::Help;
    std::string helpText;     // Help: the text to print
    std::string argument;     // Plug: the camera file; Unplug: the serial number
    std::optional<long> pid;  // Plug, Unplug: only this process
};

// The command line cannot be understood: what() says why, usage() is the help of the command
// concerned. main() prints both on stderr and exits with 2.
class SimUsageError : public std::runtime_error {
  public:
    SimUsageError(const std::string &message, std::string usage)
        : std::runtime_error(message), usage_(std::move(usage)) {}
    const std::string &usage() const { return usage_; }

  private:
    std::string usage_;
};

// Parses the arguments after the program name. --help (or -h) anywhere before "--" asks for
// the help of the command it follows; "--" ends the options, so that a file or serial number
// that begins with '-' can be given. Throws SimUsageError. Pure.
SimCommand parseSimCommandLine(const std::vector<std::string> &arguments);

// The help to read after a usage error, one line: "try 'usbcam-sim plug --help'" for an error
// in a command's arguments, "try 'usbcam-sim --help'" otherwise. Pure.
std::string simHelpHint(const SimUsageError &error);

// The help of the whole program (names the control directory in use).
std::string simUsage();

}  // namespace usbcamsim

#endif
