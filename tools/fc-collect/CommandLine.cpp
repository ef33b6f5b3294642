// CommandLine.cpp - parsing of fc-collect's arguments and the help texts.
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace fccollect {
namespace {

// The options of `capture` that the face check adds.
std::string faceCaptureHelp() {
    return "  --face             keep only pictures that pass the face check (see 'check')\n"
           "                     and print each face box and scores; with --preview also\n"
           "                     a hint (no face, move closer, hold still, ...) at most\n"
           "                     three times a second\n"
           "  --attempts N       with --face: take at most N pictures (default: 5 x count)\n"
           "  --keep-rejected    with --face: keep refused pictures as NAME.rejected.jpg\n";
}

const char kLogLevelHelp[] =
    "  --log-level LEVEL  copy the library's log to stderr from LEVEL up: trace, debug,\n"
    "                     info, warn, error, fatal or off (default: $FC_COLLECT_LOG_LEVEL)\n"
    "  --help             show this help\n";

std::string listUsage() {
    return std::string(
               "usage: fc-collect list [--json]\n"
               "\n"
               "Lists the attached cameras: manufacturer, device name, serial number, type.\n"
               "With no camera attached the list is empty and the exit status is still 0;\n"
               "it is 1 when the cameras cannot be listed.\n"
               "\n"
               "options:\n"
               "  --json             print the list as JSON\n") +
           kLogLevelHelp;
}

std::string captureUsage() {
    return std::string(
               "usage: fc-collect capture [--serial S] [--count N] [--interval MS] [--out DIR]\n"
               "                          [--preview] [--json]\n"
               "                          [--face [--attempts N] [--keep-rejected]]\n"
               "\n"
               "Takes pictures with one camera and saves each JPEG into a directory.\n"
               "\n"
               "options:\n"
               "  --serial S         the camera's serial number (default: the first listed)\n"
               "  --count N          number of pictures, at least 1 (default: 1)\n"
               "  --interval MS      milliseconds from the start of one picture to the start\n"
               "                     of the next (default: 500); a picture that takes longer\n"
               "                     is followed at once\n"
               "  --out DIR          directory for the pictures, made when missing\n"
               "                     (default: ./pictures)\n"
               "  --preview          show the live preview in an X11 window ($DISPLAY)\n"
               "  --json             print one JSON object per saved picture, one per line\n") +
           faceCaptureHelp() + kLogLevelHelp;
}

std::string checkUsage() {
    return std::string(
               "usage: fc-collect check [--json] FILE...\n"
               "\n"
               "Tells for each picture whether it is good for enrolment: one face, large,\n"
               "sharp, well lit and near the centre; else the first reason why not. A\n"
               "directory stands for its .jpg, .jpeg and .png files. Exit status: 0 when\n"
               "every picture was good, 1 when one was not or could not be read, 2 when this\n"
               "build has no face check or its plug-in is not installed.\n"
               "\n"
               "options:\n"
               "  --json             print the assessments as JSON\n") +
           kLogLevelHelp;
}

std::string watchUsage() {
    return std::string(
               "usage: fc-collect watch [--seconds S]\n"
               "\n"
               "Prints every camera plug and unplug event until S seconds pass or Ctrl-C.\n"
               "\n"
               "options:\n"
               "  --seconds S        stop after S seconds, at least 1 (default: never)\n") +
           kLogLevelHelp;
}

// Walks the arguments of one command, splitting "--option=value".
class ArgumentCursor {
  public:
    ArgumentCursor(const std::vector<std::string> &arguments, size_t first, std::string usage)
        : arguments_(arguments), next_(first), usage_(std::move(usage)) {}

    bool done() const { return next_ >= arguments_.size(); }

    // Index of the next argument to read.
    size_t position() const { return next_; }

    // The next option's name; its "=value" part, if any, waits for value().
    std::string nextOption() {
        std::string token = arguments_[next_++];
        inlineValue_.reset();
        if (token.rfind("--", 0) == 0) {
            const size_t equals = token.find('=');
            if (equals != std::string::npos) {
                inlineValue_ = token.substr(equals + 1);
                token.resize(equals);
            }
        }
        option_ = token;
        return token;
    }

    // The value of the option just read.
    std::string value() {
        if (inlineValue_) {
            std::string value = *inlineValue_;
            inlineValue_.reset();
            return value;
        }
        if (done() || arguments_[next_].rfind("--", 0) == 0) {
            fail("option " + option_ + " needs a value");
        }
        return arguments_[next_++];
    }

    // Refuses "--flag=value" for an option that takes none.
    void noValue() {
        if (inlineValue_) fail("option " + option_ + " takes no value");
    }

    // A whole number in [minimum, maximum] as the option's value.
    long number(long minimum, long maximum) {
        const std::string text = value();
        long parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            parsed < minimum || parsed > maximum) {
            fail("option " + option_ + " needs a whole number from " + std::to_string(minimum) +
                 " to " + std::to_string(maximum) + ", not '" + text + "'");
        }
        return parsed;
    }

    [[noreturn]] void fail(const std::string &message) const { throw UsageError(message, usage_); }

    [[noreturn]] void unknown(const std::string &option) const {
        fail(option.rfind("-", 0) == 0 ? "unknown option " + option
                                       : "unexpected argument '" + option + "'");
    }

    const std::string &usage() const { return usage_; }

  private:
    const std::vector<std::string> &arguments_;
    size_t next_;
    std::string usage_;
    std::string option_;
    std::optional<std::string> inlineValue_;
};

// What commonOption() made of an option.
enum class CommonOption { NotCommon, Handled, Help };

// Handles the options that every command takes.
CommonOption commonOption(const std::string &option, ArgumentCursor &cursor,
                          Invocation &invocation) {
    if (option == "--help" || option == "-h") {
        cursor.noValue();
        return CommonOption::Help;
    }
    if (option == "--log-level") {
        const std::string level = cursor.value();
        if (!isLogLevel(level)) cursor.fail("unknown log level '" + level + "'");
        invocation.logLevel = level;
        return CommonOption::Handled;
    }
    return CommonOption::NotCommon;
}

// Parses the options of one command into its options record. handleOption(option, cursor,
// options) returns false for an option that the command does not know. --help ends the parse.
template <typename Options, typename Handler>
Command parseCommand(ArgumentCursor &cursor, Invocation &invocation, Handler handleOption) {
    Options options;
    while (!cursor.done()) {
        const std::string option = cursor.nextOption();
        switch (commonOption(option, cursor, invocation)) {
            case CommonOption::Help:
                return HelpRequest{cursor.usage()};
            case CommonOption::Handled:
                continue;
            case CommonOption::NotCommon:
                break;
        }
        if (!handleOption(option, cursor, options)) cursor.unknown(option);
    }
    return options;
}

// The options of `list`; false for one it does not know.
bool parseListOption(const std::string &option, ArgumentCursor &cursor, ListOptions &options) {
    if (option != "--json") return false;
    cursor.noValue();
    options.json = true;
    return true;
}

// The options of `capture`; false for one it does not know.
bool parseCaptureOption(const std::string &option, ArgumentCursor &cursor,
                        CaptureOptions &options) {
    if (option == "--serial") {
        options.serial = cursor.value();
    } else if (option == "--count") {
        options.count = static_cast<int>(cursor.number(1, 1000000));
    } else if (option == "--interval") {
        options.interval = std::chrono::milliseconds(cursor.number(0, 86400000));
    } else if (option == "--out") {
        options.outputDirectory = cursor.value();
        if (options.outputDirectory.empty()) cursor.fail("option --out needs a directory");
    } else if (option == "--preview") {
        cursor.noValue();
        options.preview = true;
    } else if (option == "--json") {
        cursor.noValue();
        options.json = true;
    } else if (option == "--face") {
        cursor.noValue();
        options.face = true;
    } else if (option == "--attempts") {
        options.attempts = static_cast<int>(cursor.number(1, 1000000));
    } else if (option == "--keep-rejected") {
        cursor.noValue();
        options.keepRejected = true;
    } else {
        return false;
    }
    return true;
}

// The options and files of `check`; false for an option it does not know.
bool parseCheckOption(const std::string &option, ArgumentCursor &cursor, CheckOptions &options) {
    if (option == "--json") {
        cursor.noValue();
        options.json = true;
    } else if (option.rfind("-", 0) != 0) {
        options.files.push_back(option);
    } else {
        return false;
    }
    return true;
}

// The options of `watch`; false for one it does not know.
bool parseWatchOption(const std::string &option, ArgumentCursor &cursor, WatchOptions &options) {
    if (option != "--seconds") return false;
    options.duration = std::chrono::seconds(cursor.number(1, 31536000));
    return true;
}

}  // namespace

UsageError::UsageError(const std::string &message, std::string usage)
    : std::runtime_error(message), usage_(std::move(usage)) {}

bool isLogLevel(const std::string &level) {
    static const char *const kLevels[] = {"trace", "debug", "info", "warn",
                                          "error", "fatal", "off"};
    std::string lower = level;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(kLevels), std::end(kLevels), lower) != std::end(kLevels);
}

std::string versionText() { return std::string("fc-collect ") + FC_COLLECT_VERSION + "\n"; }

std::string programUsage() {
    return std::string(
               "usage: fc-collect [--log-level LEVEL] COMMAND [OPTIONS]\n"
               "\n"
               "Collects face pictures from USB cameras through the FaceCollection library.\n"
               "\n"
               "commands:\n"
               "  list               list the attached cameras\n"
               "  capture            take pictures with a camera and save them\n"
               "  watch              print camera plug and unplug events\n"
               "  check              tell whether pictures are good for enrolment\n"
               "\n"
               "options:\n") +
           kLogLevelHelp + "  --version          show the version\n" +
           "\n"
           "Run 'fc-collect COMMAND --help' for the options of a command.\n";
}

Invocation parseCommandLine(const std::vector<std::string> &arguments) {
    Invocation invocation{std::nullopt, HelpRequest{programUsage()}};
    ArgumentCursor top(arguments, 0, programUsage());
    std::string command;
    while (!top.done() && command.empty()) {
        const std::string option = top.nextOption();
        if (option.rfind("-", 0) != 0) {
            command = option;
            break;
        }
        if (option == "--version") {
            top.noValue();
            invocation.command = HelpRequest{versionText()};
            return invocation;
        }
        switch (commonOption(option, top, invocation)) {
            case CommonOption::Help:
                return invocation;
            case CommonOption::Handled:
                break;
            case CommonOption::NotCommon:
                top.unknown(option);
        }
    }
    if (command.empty()) top.fail("no command given");

    if (command == "list") {
        ArgumentCursor cursor(arguments, top.position(), listUsage());
        invocation.command = parseCommand<ListOptions>(cursor, invocation, parseListOption);
    } else if (command == "capture") {
        ArgumentCursor cursor(arguments, top.position(), captureUsage());
        invocation.command = parseCommand<CaptureOptions>(cursor, invocation, parseCaptureOption);
        const auto *capture = std::get_if<CaptureOptions>(&invocation.command);
        if (capture && !capture->face && (capture->attempts || capture->keepRejected)) {
            cursor.fail("options --attempts and --keep-rejected need --face");
        }
    } else if (command == "watch") {
        ArgumentCursor cursor(arguments, top.position(), watchUsage());
        invocation.command = parseCommand<WatchOptions>(cursor, invocation, parseWatchOption);
    } else if (command == "check") {
        ArgumentCursor cursor(arguments, top.position(), checkUsage());
        invocation.command = parseCommand<CheckOptions>(cursor, invocation, parseCheckOption);
        const auto *check = std::get_if<CheckOptions>(&invocation.command);
        if (check && check->files.empty()) cursor.fail("no picture named");
    } else {
        top.fail("unknown command '" + command + "'");
    }
    return invocation;
}

}  // namespace fccollect
