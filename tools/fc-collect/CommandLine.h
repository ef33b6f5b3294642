// CommandLine.h - the command line of fc-collect: what each command was asked to do.
#ifndef FC_COLLECT_COMMANDLINE_H
#define FC_COLLECT_COMMANDLINE_H

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace fccollect {

// `fc-collect list [--json] [--modes]`. Exit status 0 also when no camera is attached (the
// table then has only its header, the JSON an empty list); 1 when the cameras cannot be listed.
struct ListOptions {
    bool json = false;
    bool modes = false;  // each camera's video modes too
};

// A video mode asked for with `capture --size WxH` and/or `--format mjpeg|yuy2`.
struct ModeRequest {
    std::optional<unsigned int> width, height;  // none: any size
    std::optional<std::string> format;          // "mjpeg" or "yuy2"; none: any format
    bool any() const { return width || format; }
};

// `fc-collect capture [-s|--serial S] [-n|--count N] [--interval MS] [-o|--out DIR]
// [--size WxH] [--format mjpeg|yuy2] [--preview] [--json] [-q|--quiet]
// [--face [--attempts N] [--keep-rejected]]`.
struct CaptureOptions {
    std::optional<std::string> serial;  // none: the first listed camera
    int count = 1;
    // From the start of one picture to the start of the next (the period of the series).
    std::chrono::milliseconds interval{500};
    std::string outputDirectory = "pictures";
    bool preview = false;
    bool json = false;  // one JSON object per saved picture on stdout instead of text lines
    bool face = false;  // keep only pictures that pass the face check
    std::optional<int> attempts;  // with face: pictures taken at most (none: 5 per picture)
    bool keepRejected = false;    // with face: keep refused pictures as "*.rejected.jpg"
    bool quiet = false;           // nothing on stdout but the JSON lines asked for
    ModeRequest mode;             // the mode the camera SDK is to offer first
};

// `fc-collect check [--json] FILE...`.
struct CheckOptions {
    std::vector<std::string> files;  // pictures, or directories of .jpg/.jpeg/.png files
    bool json = false;
};

// `fc-collect watch [--seconds S]`.
struct WatchOptions {
    std::optional<std::chrono::seconds> duration;  // none: until SIGINT or SIGTERM
};

// `--help` anywhere, or `--version` before the command: print the text on stdout and exit 0.
struct HelpRequest {
    std::string text;
};

using Command = std::variant<HelpRequest, ListOptions, CaptureOptions, WatchOptions, CheckOptions>;

// A parsed command line.
struct Invocation {
    std::optional<std::string> logLevel;  // --log-level, already checked
    Command command;
};

// The command line cannot be understood. The message says why; helpHint() names the help of
// the command concerned ("try 'fc-collect capture --help'"), printed on the line below it.
// main() exits with 2.
class UsageError : public std::runtime_error {
  public:
    // command: the command whose help is meant ("capture"), empty for the program's.
    UsageError(const std::string &message, std::string command);
    std::string helpHint() const;

  private:
    std::string command_;
};

// Parses the arguments after the program name. Options take their value as the next argument
// or after '=' (--count=3); a next argument that begins with "--" is taken for the next option,
// so the value counts as missing (give such a value as --serial=--odd). The short options
// -n, -o, -s, -q of capture stand for --count, --out, --serial and --quiet and take their
// value as the next argument. "--" ends the options: every argument after it is an operand
// (a file of `check`). --log-level is accepted before and after the command. Throws
// UsageError. Pure: may be called from any thread.
Invocation parseCommandLine(const std::vector<std::string> &arguments);

// True for the levels that --log-level and FC_COLLECT_LOG_LEVEL accept (trace, debug, info,
// warn, error, fatal, off; any case).
bool isLogLevel(const std::string &level);

// The help text of the whole program.
std::string programUsage();

// "fc-collect <version>\n", the project's version.
std::string versionText();

}  // namespace fccollect

#endif
