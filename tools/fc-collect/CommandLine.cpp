// CommandLine.cpp - parsing of fc-collect's arguments and the help texts.
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace fccollect {
namespace {

// The options of `capture` that the face check adds.
std::string faceCaptureHelp() {
    // Kept apart from captureUsage(), which puts it between its own options and the log level
    // text.
    return "  --face             keep only pictures that pass the face check (see 'check')\n"
           "                     and print each face box and scores; with --preview also\n"
           "                     a hint (no face, move closer, hold still, ...) at most\n"
           "                     three times a second\n"
           "  --attempts N       with --face: take at most N pictures (default: 5 x count)\n"
           "  --keep-rejected    with --face: keep refused pictures as NAME.rejected.jpg\n";
}

#ifdef _WIN32
// The Windows library writes its log itself, into FaceCollection.log only.
const char kLogLevelHelp[] =
    "  --log-level LEVEL  checked and accepted (trace, debug, info, warn, error, fatal,\n"
    "                     off; default: %FC_COLLECT_LOG_LEVEL%); the library's log stays\n"
    "                     in FaceCollection.log of the data directory\n"
    "  --help             show this help\n";
#else
// Ends with the --help line, so each usage text that appends this constant gets both common
// options and must not list --help itself.
const char kLogLevelHelp[] =
    "  --log-level LEVEL  copy the library's log to stderr from LEVEL up: trace, debug,\n"
    "                     info, warn, error, fatal or off (default: $FC_COLLECT_LOG_LEVEL)\n"
    "  --help             show this help\n";
#endif

std::string listUsage() {
    // The first literal is made a std::string because two character pointers cannot be joined with
    // +.
    return std::string(
               "usage: fc-collect list [--json] [--modes]\n"
               "\n"
               "Lists the attached cameras: manufacturer, device name, serial number, type.\n"
               "With no camera attached the list is empty and the exit status is still 0;\n"
               "it is 1 when the cameras cannot be listed.\n"
               "\n"
               "options:\n"
               "  --json             print the list as JSON\n"
               "  --modes            also each camera's video modes (format, size, frame\n"
               "                     rates) and the one a collection uses\n") +
           kLogLevelHelp;
}

// How --preview shows the live scene, in this system's terms.
const char *previewHelp() {
#ifdef _WIN32
    return "  --preview          show the live preview in a window\n";
#else
    return "  --preview          show the live preview in an X11 window ($DISPLAY)\n";
#endif
}

std::string captureUsage() {
    // The defaults in this text (1 picture, 500 ms, ./pictures) are written by hand and must be
    // kept equal to the initial values in CaptureOptions.
    return std::string(
               "usage: fc-collect capture [-s S] [-n N] [--interval MS] [-o DIR]\n"
               "                          [--size WxH] [--format mjpeg|yuy2]\n"
               "                          [--preview] [--json] [-q]\n"
               "                          [--face [--attempts N] [--keep-rejected]]\n"
               "\n"
               "Takes pictures with one camera and saves each JPEG into a directory.\n"
               "\n"
               "options:\n"
               "  -s, --serial S     the camera's serial number (default: the first listed)\n"
               "  -n, --count N      number of pictures, at least 1 (default: 1)\n"
               "  --interval MS      milliseconds from the start of one picture to the start\n"
               "                     of the next (default: 500); a picture that takes longer\n"
               "                     is followed at once\n"
               "  -o, --out DIR      directory for the pictures, made when missing\n"
               "                     (default: ./pictures; '-' is refused: no standard output)\n"
               "  --size WxH         collect in the camera's mode of this size (the modes\n"
               "                     are in the list of 'fc-collect list' with its modes)\n"
               "  --format F         the mode's format: mjpeg or yuy2\n") +
           previewHelp() +
           "  --json             print one JSON object per saved picture, one per line\n"
           "  -q, --quiet        print nothing on stdout but what --json asks for\n" +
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

// A short option and the long one it stands for.
struct ShortOption {
    const char *shortName;
    const char *longName;
};

// Handed to the cursor of `capture` alone, so "-n" is an unknown option for the other commands.
// "-h" is not here because commonOption() handles it for all of them.
const ShortOption kCaptureShortOptions[] = {
    {"-n", "--count"}, {"-o", "--out"}, {"-s", "--serial"}, {"-q", "--quiet"}};

// Walks the arguments of one command, splitting "--option=value", turning short options into
// their long names and telling options from operands ("--" ends the options).
class ArgumentCursor {
  public:
    // command: the command's name for the help hint of a usage error ("" for the program).
    ArgumentCursor(const std::vector<std::string> &arguments, size_t first, std::string usage,
                   std::string command, std::vector<ShortOption> shortOptions = {})
        : arguments_(arguments),
          next_(first),
          usage_(std::move(usage)),
          command_(std::move(command)),
          shortOptions_(std::move(shortOptions)) {}

    // nextOption() reads without a bounds check, so callers must see done() return false first.
    bool done() const { return next_ >= arguments_.size(); }

    // Index of the next argument to read.
    size_t position() const { return next_; }

    // The next option's name; its "=value" part, if any, waits for value().
    std::string nextOption() {
        std::string token = arguments_[next_++];
        // Drops a "=value" left from the option before, so it cannot be taken for this one's.
        inlineValue_.reset();
        // Just the first "--" is the marker. In "check -- -- -x.jpg" the second one is already an
        // operand, as is "-x.jpg".
        endMarker_ = !operandsOnly_ && token == "--";
        operandsOnly_ = operandsOnly_ || endMarker_;
        // Uses operandsOnly_ as just updated: before the marker an argument is an operand if it
        // does not begin with '-' or is "-" alone, after it whatever it looks like.
        operand_ = !endMarker_ && (operandsOnly_ || token.rfind("-", 0) != 0 || token == "-");
        // Returns before the short names and the '=' are handled, so an operand such as "a=b.jpg"
        // stays whole.
        if (operand_ || endMarker_) {
            option_ = token;
            return token;
        }
        // The whole token must match: "-n" becomes "--count", but "-n3" and "-n=3" stay as they
        // are and end as unknown options.
        for (const ShortOption &short_ : shortOptions_) {
            if (token == short_.shortName) token = short_.longName;
        }
        if (token.rfind("--", 0) == 0) {
            // Splits at the first '=', so "--out=a=b" gives the option "--out" with the value
            // "a=b". "--out=" gives a value that is present but empty.
            const size_t equals = token.find('=');
            if (equals != std::string::npos) {
                inlineValue_ = token.substr(equals + 1);
                token.resize(equals);
            }
        }
        // Holds the long name, so a missing value after "-n" is reported for "--count".
        option_ = token;
        return token;
    }

    // The argument just read is "--", which ends the options.
    bool endMarker() const { return endMarker_; }
    // The argument just read is no option: after "--", "-" alone, or not beginning with '-'.
    bool operand() const { return operand_; }

    // The value of the option just read.
    std::string value() {
        // An inline value is taken whatever it begins with, which is how "--serial=--odd" gets
        // through.
        if (inlineValue_) {
            std::string value = *inlineValue_;
            inlineValue_.reset();
            return value;
        }
        // In "--count --json" the count is missing; without this test "--json" would be swallowed
        // as its value. One dash is let through, so "--interval -5" reaches number(), which
        // refuses it by its range.
        if (done() || arguments_[next_].rfind("--", 0) == 0) {
            fail("option " + option_ + " needs a value");
        }
        return arguments_[next_++];
    }

    // Refuses "--flag=value" for an option that takes none.
    void noValue() {
        // Tests that the value is present, not its text, so "--json=" is refused too.
        if (inlineValue_) fail("option " + option_ + " takes no value");
    }

    // A whole number in [minimum, maximum] as the option's value.
    long number(long minimum, long maximum) {
        const std::string text = value();
        long parsed = 0;
        // from_chars skips no blanks, takes no '+' and ignores the locale. It stops at the first
        // character that does not fit, so for "12x" end points at the 'x' and the test below
        // refuses it; a number too big for long comes back as an error.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            parsed < minimum || parsed > maximum) {
            fail("option " + option_ + " needs a whole number from " + std::to_string(minimum) +
                 " to " + std::to_string(maximum) + ", not '" + text + "'");
        }
        return parsed;
    }

    [[noreturn]] void fail(const std::string &message) const {
        // Throwing is the one way out, so callers need no return after it. command_ decides whose
        // --help the hint names.
        throw UsageError(message, command_);
    }

    [[noreturn]] void unknown(const std::string &option) const {
        // operand_ still describes the argument read last, so call this before the next
        // nextOption().
        fail(operand_ ? "unexpected argument '" + option + "'" : "unknown option " + option);
    }

    const std::string &usage() const { return usage_; }

  private:
    // A reference, not a copy: the vector must outlive the cursor. parseCommandLine() runs its two
    // cursors over the same one.
    const std::vector<std::string> &arguments_;
    size_t next_;
    std::string usage_;
    std::string command_;
    std::vector<ShortOption> shortOptions_;
    std::string option_;
    // Optional, so that "--json=" (present but empty) can be told from "--json" (none).
    std::optional<std::string> inlineValue_;
    // Once set it stays set for the life of this cursor, unlike the two flags below, which
    // nextOption() works out anew for each argument.
    bool operandsOnly_ = false;
    bool endMarker_ = false;
    bool operand_ = false;
};

// What commonOption() made of an option.
enum class CommonOption { NotCommon, Handled, Help };

// Handles the options that every command takes.
CommonOption commonOption(const std::string &option, ArgumentCursor &cursor,
                          Invocation &invocation) {
    // noValue() comes first, so "--help=x" is a usage error and not a request for help.
    if (option == "--help" || option == "-h") {
        cursor.noValue();
        return CommonOption::Help;
    }
    if (option == "--log-level") {
        const std::string level = cursor.value();
        if (!isLogLevel(level)) cursor.fail("unknown log level '" + level + "'");
        // Stored as typed, in any case. Both cursors write to the same invocation, so the last one
        // given wins: "--log-level info list --log-level debug" gives debug.
        invocation.logLevel = level;
        return CommonOption::Handled;
    }
    return CommonOption::NotCommon;
}

// Parses the options of one command into its options record. handleOption(option, cursor,
// options) returns false for an option that the command does not know. --help ends the parse.
template <typename Options, typename Handler>
Command parseCommand(ArgumentCursor &cursor, Invocation &invocation, Handler handleOption) {
    // Starts from the defaults in the record; an option that is given overwrites its field, so of
    // a repeated one the last counts.
    Options options;
    while (!cursor.done()) {
        const std::string option = cursor.nextOption();
        // The marker itself is neither option nor operand; it has already changed how the cursor
        // reads the rest.
        if (cursor.endMarker()) continue;
        // Operands skip commonOption(), so in "check -- --help" the word is a file name and no
        // request for help.
        if (cursor.operand()) {
            if (!handleOption(option, cursor, options)) cursor.unknown(option);
            continue;
        }
        switch (commonOption(option, cursor, invocation)) {
            case CommonOption::Help:
                // Returns at once: what follows --help is not read, and its mistakes go
                // unreported. A mistake before it has already thrown.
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
    // Operands must go first: after "--" a word such as "--json" arrives here with the text of an
    // option, but it is an operand, which `list` does not take.
    if (cursor.operand()) return false;
    if (option == "--json") {
        cursor.noValue();
        options.json = true;
    } else if (option == "--modes") {
        cursor.noValue();
        options.modes = true;
    } else {
        return false;
    }
    return true;
}

// "1280x720" as the value of --size.
void parseSize(ArgumentCursor &cursor, ModeRequest &mode) {
    const std::string text = cursor.value();
    // For "1280x720" this is 4, which gives the parts "1280" and "720". In "1280x720x3" the second
    // part is "720x3", which the full-length test in the loop refuses.
    const size_t by = text.find_first_of("xX");
    unsigned int dimensions[2] = {0, 0};
    bool good = by != std::string::npos;
    // Without an 'x' the loop does not run, and it stops at the first bad part, so good covers
    // both numbers at the end.
    for (int i = 0; good && i < 2; ++i) {
        const std::string part = i == 0 ? text.substr(0, by) : text.substr(by + 1);
        const auto [end, error] =
            std::from_chars(part.data(), part.data() + part.size(), dimensions[i]);
        // from_chars into an unsigned type takes no minus sign, so "-1" fails here like "" and
        // "12a"; 0 and numbers above 8192 fail by the range.
        good = !part.empty() && error == std::errc() && end == part.data() + part.size() &&
               dimensions[i] >= 1 && dimensions[i] <= 8192;
    }
    if (!good) cursor.fail("option --size needs WIDTHxHEIGHT, e.g. 1280x720, not '" + text + "'");
    // Reached when both numbers are good, so width and height are set together or not at all.
    mode.width = dimensions[0];
    mode.height = dimensions[1];
}

// "mjpeg" or "yuy2", any case, as the value of --format.
void parseFormat(ArgumentCursor &cursor, ModeRequest &mode) {
    std::string format = cursor.value();
    // The lower-case form is what gets stored, so "MJPEG" and "mjpeg" give the same request; it is
    // also the form that the error message shows.
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (format != "mjpeg" && format != "yuy2") {
        cursor.fail("option --format needs mjpeg or yuy2, not '" + format + "'");
    }
    mode.format = format;
}

// The options of `capture`; false for one it does not know.
bool parseCaptureOption(const std::string &option, ArgumentCursor &cursor,
                        CaptureOptions &options) {
    if (cursor.operand()) return false;
    if (option == "--serial") {
        options.serial = cursor.value();
    } else if (option == "--count") {
        // The upper limit fits an int, so the cast loses nothing; the same holds for --attempts.
        options.count = static_cast<int>(cursor.number(1, 1000000));
    } else if (option == "--interval") {
        // 0 is allowed and leaves no wait between pictures. The upper limit is one day: 24 x 3600
        // x 1000 ms.
        options.interval = std::chrono::milliseconds(cursor.number(0, 86400000));
    } else if (option == "--out") {
        options.outputDirectory = cursor.value();
        // "--out=" gets past value() with an empty text, so it has to be caught here.
        if (options.outputDirectory.empty()) cursor.fail("option --out needs a directory");
        if (options.outputDirectory == "-") {
            cursor.fail(
                "option --out needs a directory; '-' (standard output) is not one"
                " (name a directory '-' as ./-)");
        }
    } else if (option == "--size") {
        parseSize(cursor, options.mode);
    } else if (option == "--format") {
        parseFormat(cursor, options.mode);
    } else if (option == "--quiet") {
        cursor.noValue();
        options.quiet = true;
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
        // Left unset when not given, so that parseCommandLine() can tell whether --attempts was
        // used without --face.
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
    } else if (cursor.operand()) {
        // Kept in the order given; a directory is not expanded here but in runCheck().
        options.files.push_back(option);
    } else {
        return false;
    }
    return true;
}

// The options of `watch`; false for one it does not know.
bool parseWatchOption(const std::string &option, ArgumentCursor &cursor, WatchOptions &options) {
    if (cursor.operand() || option != "--seconds") return false;
    // The upper limit is 365 days: 365 x 86400 s.
    options.duration = std::chrono::seconds(cursor.number(1, 31536000));
    return true;
}

}  // namespace

UsageError::UsageError(const std::string &message, std::string command)
    : std::runtime_error(message), command_(std::move(command)) {}

// With the command "capture" this gives "try 'fc-collect capture --help'", with an empty one "try
// 'fc-collect --help'" without a double space.
std::string UsageError::helpHint() const {
    return "try 'fc-collect " + (command_.empty() ? std::string() : command_ + " ") + "--help'";
}

bool isLogLevel(const std::string &level) {
    static const char *const kLevels[] = {"trace", "debug", "info", "warn",
                                          "error", "fatal", "off"};
    std::string lower = level;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The whole name must match: "WARN" is accepted, "warning" is not, nor is an empty text.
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

// Works in two passes over the same arguments: the first cursor reads the program's options up to
// the command name, a second one with that command's usage and short names reads on from there.
Invocation parseCommandLine(const std::vector<std::string> &arguments) {
    // Help is the starting value, so the --help case below can return the invocation as it is.
    Invocation invocation{std::nullopt, HelpRequest{programUsage()}};
    ArgumentCursor top(arguments, 0, programUsage(), "");
    std::string command;
    while (!top.done() && command.empty()) {
        const std::string option = top.nextOption();
        // A "--" before the command does not reach past it: "fc-collect -- list --json" still
        // reads --json as an option, because the command's cursor starts with fresh flags.
        if (top.endMarker()) continue;
        if (top.operand()) {
            command = option;
            break;
        }
        if (option == "--version") {
            top.noValue();
            // Returns before a command is looked for, so "--version" needs none, and what follows
            // it is not read.
            invocation.command = HelpRequest{versionText()};
            return invocation;
        }
        switch (commonOption(option, top, invocation)) {
            case CommonOption::Help:
                return invocation;
            case CommonOption::Handled:
                break;
            case CommonOption::NotCommon:
                // Throws, so this last case needs no break.
                top.unknown(option);
        }
    }
    // Also reached for an empty argument, which counts as an operand but names no command.
    if (command.empty()) top.fail("no command given");

    if (command == "list") {
        ArgumentCursor cursor(arguments, top.position(), listUsage(), command);
        invocation.command = parseCommand<ListOptions>(cursor, invocation, parseListOption);
    } else if (command == "capture") {
        ArgumentCursor cursor(arguments, top.position(), captureUsage(), command,
                              {std::begin(kCaptureShortOptions), std::end(kCaptureShortOptions)});
        invocation.command = parseCommand<CaptureOptions>(cursor, invocation, parseCaptureOption);
        // Null when the parse ended in a HelpRequest, so "capture --attempts 3 --help" shows the
        // help instead of failing.
        const auto *capture = std::get_if<CaptureOptions>(&invocation.command);
        // Tested after the whole parse, so --face may come before or after the options that need
        // it.
        if (capture && !capture->face && (capture->attempts || capture->keepRejected)) {
            cursor.fail("options --attempts and --keep-rejected need --face");
        }

    } else if (command == "watch") {
        ArgumentCursor cursor(arguments, top.position(), watchUsage(), command);
        invocation.command = parseCommand<WatchOptions>(cursor, invocation, parseWatchOption);
    } else if (command == "check") {
        ArgumentCursor cursor(arguments, top.position(), checkUsage(), command);
        invocation.command = parseCommand<CheckOptions>(cursor, invocation, parseCheckOption);
        const auto *check = std::get_if<CheckOptions>(&invocation.command);
        // "check --json" alone ends here; with --help the pointer is null and no file is needed.
        if (check && check->files.empty()) cursor.fail("no picture named");
    } else {
        // Fails through the top cursor, whose command is empty, so the hint names the program's
        // help.
        top.fail("unknown command '" + command + "'");
    }
    return invocation;
}

}  // namespace fccollect
