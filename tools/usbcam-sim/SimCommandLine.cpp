// SimCommandLine.cpp - parsing of usbcam-sim's arguments and its help texts.
#include "SimCommandLine.h"

#include <charconv>

#include "hotplug/control_dir.h"

// The names of this system's files and settings in the help text.
#ifdef _WIN32
#define SIM_HELP_SDK_LIBRARY "usbcamsdk.dll"
#define SIM_HELP_FORMAT_DOC "see the devices file section of usbcamsdk\\README.md"
#define SIM_HELP_CONTROL_VARIABLE "%USBCAMSIM_CONTROL_DIR%"
#define SIM_HELP_DEFAULT_CONTROL "%TEMP%\\usbcamsim"
#define SIM_HELP_TIMEOUT_VARIABLE "%USBCAMSIM_TIMEOUT_MS%"
#else
// Both branches must define the same five names, and as string literals, because the help texts
// join them to the neighbouring literals at compile time.
#define SIM_HELP_SDK_LIBRARY "libusbcamsdk.so"
#define SIM_HELP_FORMAT_DOC "see usbcamsdk-devices(5)"
#define SIM_HELP_CONTROL_VARIABLE "$USBCAMSIM_CONTROL_DIR"
#define SIM_HELP_DEFAULT_CONTROL "${XDG_RUNTIME_DIR:-/tmp}/usbcamsim-<uid>"
#define SIM_HELP_TIMEOUT_VARIABLE "$USBCAMSIM_TIMEOUT_MS"
#endif

namespace usbcamsim {
namespace {

// Turns the argument list into a SimCommand, or throws a SimUsageError that carries the help text
// concerned. parseSimCommandLine() decides on the first word, handles --help and --version itself
// and passes plug, unplug and list to parseCommand() with their help text and operand name. The
// help texts also serve as keys: simHelpHint() compares an error's text with them to find the
// command, so they must differ from one another. Nothing is printed here; that is left to
// main.cpp.
std::string plugUsage() {
    return "usage: usbcam-sim plug [--pid PID] FILE\n"
           "\n"
           "Plugs the virtual camera described by FILE into every running process of the\n"
           "camera SDK, as a real camera is seen by every process, or only into process PID.\n"
           "FILE holds one camera object: the fields of one entry of the \"cameras\" array\n"
           "of a devices file (" SIM_HELP_FORMAT_DOC
           "), for example\n"
           "  {\"serialNumber\": \"LOBBY-0003\", \"vid\": \"0xfeed\", \"pid\": \"0x0a03\",\n"
           "   \"modes\": [{\"format\": 101, \"width\": 1280, \"height\": 720,\n"
           "               \"frameRates\": [30, 15]}]}\n"
           "\n"
           "options:\n"
           "  --pid PID          only the process PID (see usbcam-sim list)\n"
           "  --help             show this help\n";
}

std::string unplugUsage() {
    return "usage: usbcam-sim unplug [--pid PID] SERIAL\n"
           "\n"
           "Pulls the camera with serial number SERIAL out of every running process of the\n"
           "camera SDK, or only out of process PID.\n"
           "\n"
           "options:\n"
           "  --pid PID          only the process PID (see usbcam-sim list)\n"
           "  --help             show this help\n";
}

// Mentions neither --pid nor an operand, in line with the null operandName that
// parseSimCommandLine() passes for list.
std::string listUsage() {
    return "usage: usbcam-sim list\n"
           "\n"
           "Lists the running processes of the camera SDK and the cameras attached in each.\n"
           "\n"
           "options:\n"
           "  --help             show this help\n";
}

// A process id: a whole number from 1 up.
long parsePid(const std::string &text, const std::string &usage) {
    long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // from_chars stops at the first character that does not fit, so the end check refuses "12x"; a
    // number too large for long comes back as an error. A minus sign is accepted, which is why
    // "-5" has to be caught by pid < 1.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || pid < 1) {
        throw SimUsageError("option --pid needs a process id, not '" + text + "'", usage);
    }
    return pid;
}

// The options and the one operand (when wanted) of plug, unplug or list.
SimCommand parseCommand(SimCommand::Kind kind, const std::vector<std::string> &arguments,
                        const std::string &usage, const char *operandName) {
    // A null operandName means that the command takes no operand and no --pid. Otherwise exactly
    // one operand is required, and options may stand before or after it.
    SimCommand command;
    command.kind = kind;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    // Starts at 1 because arguments[0] is the command name.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // A lone "-" counts as an operand, and so does an empty argument, which is refused further
        // down. After "--" even "--pid" is an operand.
        if (optionsEnded || argument == "-" || argument.rfind("-", 0) != 0) {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Returns at once, so operands are not checked: "plug a b --help" shows the help. An
            // error in an earlier option is still thrown first.
            return SimCommand{SimCommand::Kind::Help, usage, "", std::nullopt};
        } else if (operandName != nullptr && argument == "--pid") {
            // A following word that starts with "--" is not taken as the value, so "--pid --help"
            // reports a missing value. A single dash passes, and parsePid() then refuses "-5".
            if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) {
                throw SimUsageError("option --pid needs a value", usage);
            }
            // The increment skips the value, which would otherwise be read as an operand. When
            // --pid is repeated, the last one counts.
            command.pid = parsePid(arguments[++i], usage);
        } else if (operandName != nullptr && argument.rfind("--pid=", 0) == 0) {
            // 6 is the length of "--pid=". With nothing after it, parsePid() gets an empty string
            // and throws.
            command.pid = parsePid(argument.substr(6), usage);
        } else {
            // For list, --pid ends up here too, since both branches above need an operandName.
            throw SimUsageError("unknown option " + argument, usage);
        }
    }
    if (operandName == nullptr) {
        if (!operands.empty())
            throw SimUsageError("unexpected argument '" + operands[0] + "'", usage);
        return command;
    }
    if (operands.empty()) throw SimUsageError(std::string("no ") + operandName + " given", usage);
    // The first operand is taken as the wanted one, so the message names the second.
    if (operands.size() > 1) {
        throw SimUsageError("unexpected argument '" + operands[1] + "'", usage);
    }
    command.argument = operands[0];
    // An empty operand can come from the shell, for example as "" or from an unset variable in
    // quotes.
    if (command.argument.empty()) {
        throw SimUsageError(std::string("the ") + operandName + " must not be empty", usage);
    }
    return command;
}

}  // namespace

// Built anew on each call, because it includes the control directory path in use at that moment.
std::string simUsage() {
    return "usage: usbcam-sim plug [--pid PID] FILE\n"
           "       usbcam-sim unplug [--pid PID] SERIAL\n"
           "       usbcam-sim list\n"
           "       usbcam-sim --help | --version\n"
           "\n"
           "Plugs a virtual USB camera into, or pulls one out of, the running processes that\n"
           "use the camera SDK (" SIM_HELP_SDK_LIBRARY
           "): every one of them, as a real camera is\n"
           "seen by every process, or the one named with --pid. FILE is a JSON object\n"
           "describing one camera, with the fields of one entry of a devices file "
           "(" SIM_HELP_FORMAT_DOC
           ").\n"
           "'usbcam-sim COMMAND --help' shows the help of a command.\n"
           "\n"
           "Each process has an inbox in the control directory\n"
           "  " SIM_HELP_CONTROL_VARIABLE ", or by default " SIM_HELP_DEFAULT_CONTROL
           "\n"
           "(now: " +
           usbcam::controlDirectoryPath() +
           ") between its USB_Init and USB_Cleanup.\n"
           "Answers are awaited for " SIM_HELP_TIMEOUT_VARIABLE
           " milliseconds (default 5000).\n"
           "\n"
           "Exit status: 0 when every process applied the request, 1 when one refused it,\n"
           "did not answer or no process runs, 2 on bad input.\n";
}

// Each command word carries its own trailing space, so when no command's text matches, as with
// simUsage(), the hint reads "usbcam-sim --help" with a single space.
std::string simHelpHint(const SimUsageError &error) {
    std::string command;
    if (error.usage() == plugUsage()) command = "plug ";
    if (error.usage() == unplugUsage()) command = "unplug ";
    if (error.usage() == listUsage()) command = "list ";
    return "try 'usbcam-sim " + command + "--help'";
}

// The command must come first: "--pid 5 plug" fails as an unknown option. Later arguments are
// judged by parseCommand().
SimCommand parseSimCommandLine(const std::vector<std::string> &arguments) {
    if (arguments.empty()) throw SimUsageError("no command given", simUsage());
    const std::string &first = arguments[0];
    if (first == "--help" || first == "-h") {
        return SimCommand{SimCommand::Kind::Help, simUsage(), "", std::nullopt};
    }
    if (first == "--version") {
        // --version refuses further arguments, whereas --help above ignores them.
        if (arguments.size() > 1) {
            throw SimUsageError("unexpected argument '" + arguments[1] + "'", simUsage());
        }
        return SimCommand{SimCommand::Kind::Version, "", "", std::nullopt};
    }
    if (first == "plug")
        return parseCommand(SimCommand::Kind::Plug, arguments, plugUsage(), "FILE");
    if (first == "unplug") {
        // The operand name is used in messages, such as "no serial number given".
        return parseCommand(SimCommand::Kind::Unplug, arguments, unplugUsage(), "serial number");
    }
    if (first == "list")
        return parseCommand(SimCommand::Kind::List, arguments, listUsage(), nullptr);
    // Only the wording differs: a first word with a leading dash is called an option, anything
    // else, even an empty one, a command.
    if (first.rfind("-", 0) == 0) throw SimUsageError("unknown option " + first, simUsage());
    throw SimUsageError("unknown command '" + first + "'", simUsage());
}

}  // namespace usbcamsim
