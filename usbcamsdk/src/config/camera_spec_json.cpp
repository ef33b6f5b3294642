// camera_spec_json.cpp - strict reading of camera descriptions with line-numbered errors.
#include "config/camera_spec_json.h"

#include <unistd.h>

#include <cctype>
#include <set>

#include "base/picture_format.h"
#include "config/json_line_map.h"
#include "platform/file_paths.h"

namespace usbcam {

using nlohmann::json;
using usbsim::CameraSpec;
using usbsim::VideoMode;

namespace {

constexpr std::size_t kMaxFrameRates = 32;
constexpr std::uint32_t kMaxDimension = 8192;
constexpr std::uint32_t kMaxFrameRate = 240;

// Thrown inside the reader and turned into a SpecError at the top.
struct ReadFault {
    // Path of the faulty value in the form JsonLineMap builds, because failure() looks its line up
    // by this text.
    std::string field;
    std::string message;
};

const char *typeName(const json &value) { return value.type_name(); }

// Reads the fields of one camera object, checking types and ranges. Knows the path of the
// values it reads so that faults name them.
class CameraReader {
  public:
    // With an empty baseDirectory a relative picture path is left as it is, and so is resolved
    // against the working directory of the process.
    explicit CameraReader(std::string baseDirectory) : baseDirectory_(std::move(baseDirectory)) {}

    // Reads the fields in a fixed order and throws ReadFault at the first bad one, so a
    // description with several mistakes reports one at a time. An empty path means that the camera
    // is the top-level value.
    CameraSpec read(const json &object, const std::string &path) const {
        // Runs before any field is read, so a misspelt optional name is reported instead of being
        // silently left at its default.
        requireObject(object, path,
                      {"manufacturer", "deviceName", "serialNumber", "deviceType", "vid", "pid",
                       "modes", "picture"});
        CameraSpec camera;
        // The modes come from the description alone, even if a new CameraSpec brings some of its
        // own.
        camera.modes.clear();
        // Optional fields are read only when present and otherwise keep what CameraSpec starts
        // with. serialNumber, vid, pid and modes are read without this test, so member() reports
        // them as missing.
        if (object.contains("manufacturer"))
            camera.manufacturer = readString(object, path, "manufacturer");
        if (object.contains("deviceName"))
            camera.deviceName = readString(object, path, "deviceName");
        camera.serialNumber = readString(object, path, "serialNumber");
        if (camera.serialNumber.empty())
            throw ReadFault{JsonLineMap::memberPath(path, "serialNumber"), "must not be empty"};
        if (object.contains("deviceType"))
            camera.deviceType =
                static_cast<std::uint8_t>(readInteger(object, path, "deviceType", 0, 255));
        camera.vid = readUsbId(object, path, "vid");
        camera.pid = readUsbId(object, path, "pid");
        const std::string modesPath = JsonLineMap::memberPath(path, "modes");
        const json &modes = member(object, path, "modes");
        if (!modes.is_array()) throw ReadFault{modesPath, expected("an array", modes)};
        // An empty array passes and gives a camera without modes.
        for (std::size_t i = 0; i < modes.size(); ++i)
            camera.modes.push_back(readMode(modes[i], JsonLineMap::elementPath(modesPath, i)));
        if (object.contains("picture")) {
            std::string picture = readString(object, path, "picture");
            // With the base directory "/etc/cams", the picture "a.jpg" becomes "/etc/cams/a.jpg"
            // on a system whose separator is a slash; an absolute path is kept.
            if (!picture.empty() && !isAbsoluteFilePath(picture) && !baseDirectory_.empty())
                picture = baseDirectory_ + kFileSeparator + picture;
            if (picture.empty() || access(picture.c_str(), R_OK) != 0)
                throw ReadFault{JsonLineMap::memberPath(path, "picture"),
                                "cannot read the picture file '" + picture + "'"};
            // Being readable is not enough: this looks at the content too, so a file of an
            // unsupported format fails while the description is read.
            const Status shown = checkPictureFile(picture);
            if (!shown.ok())
                throw ReadFault{
                    JsonLineMap::memberPath(path, "picture"),
                    "cannot show the picture file '" + picture + "': " + shown.message()};
            // Stores the resolved path, so cameraToJson writes that one and not the relative text
            // of the description.
            camera.picturePath = picture;
        }
        return camera;
    }

  private:
    static std::string expected(const std::string &what, const json &found) {
        return "expected " + what + ", found " + typeName(found);
    }

    // Refuses anything but an object, and any key outside known. Fields that are absent pass here;
    // member() finds those when they are read.
    static void requireObject(const json &value, const std::string &path,
                              std::initializer_list<const char *> known) {
        if (!value.is_object())
            throw ReadFault{path.empty() ? std::string("(top level)") : path,
                            expected("an object", value)};
        for (const auto &item : value.items()) {
            bool isKnown = false;
            // item.key() is a std::string, so this compares the characters and not the pointers.
            for (const char *name : known) isKnown = isKnown || item.key() == name;
            if (!isKnown)
                throw ReadFault{JsonLineMap::memberPath(path, item.key()), "unknown field"};
        }
    }

    // The reference points into object, so it must not outlive the JSON tree the caller holds.
    static const json &member(const json &object, const std::string &path, const char *name) {
        auto found = object.find(name);
        if (found == object.end()) throw ReadFault{JsonLineMap::memberPath(path, name), "missing"};
        return *found;
    }

    static std::string readString(const json &object, const std::string &path, const char *name) {
        const json &value = member(object, path, name);
        if (!value.is_string())
            throw ReadFault{JsonLineMap::memberPath(path, name), expected("a string", value)};
        return value.get<std::string>();
    }

    // The one range check for integers, with both ends allowed. A number written with a fraction
    // or exponent, such as 30.0, is stored as floating point by the JSON library and is refused.
    static long long integerValue(const json &value, const std::string &field, long long low,
                                  long long high) {
        if (!value.is_number_integer()) throw ReadFault{field, expected("an integer", value)};
        long long number = 0;
        // Large values are compared before the cast to signed. Otherwise 18446744073709551615
        // would turn into -1 and pass as a format, whose range is -128 to 127.
        if (value.is_number_unsigned()) {
            const auto raw = value.get<unsigned long long>();
            if (raw > static_cast<unsigned long long>(high))
                throw ReadFault{field, outOfRange(low, high)};
            number = static_cast<long long>(raw);
        } else {
            number = value.get<long long>();
        }
        if (number < low || number > high) throw ReadFault{field, outOfRange(low, high)};
        return number;
    }

    static std::string outOfRange(long long low, long long high) {
        return "out of range, must be " + std::to_string(low) + " to " + std::to_string(high);
    }

    static long long readInteger(const json &object, const std::string &path, const char *name,
                                 long long low, long long high) {
        return integerValue(member(object, path, name), JsonLineMap::memberPath(path, name), low,
                            high);
    }

    // A USB vendor or product identifier: a number, or a hex string such as "0x1d6b".
    static std::uint32_t readUsbId(const json &object, const std::string &path, const char *name) {
        const std::string field = JsonLineMap::memberPath(path, name);
        const json &value = member(object, path, name);
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            // The size limits leave one to four digits after the prefix: "0x1d6b" has six
            // characters and passes, while "0x" and "0x12345" fail. With the digit check below,
            // std::stoul can neither throw nor give more than 0xffff.
            bool valid = text.size() > 2 && text.size() <= 6 && text[0] == '0' &&
                         (text[1] == 'x' || text[1] == 'X');
            // The cast matters because isxdigit is undefined for negative values, which a plain
            // char can have for bytes outside ASCII.
            for (std::size_t i = 2; valid && i < text.size(); ++i)
                valid = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
            if (!valid)
                throw ReadFault{field,
                                "expected a number or a hex string such as \"0x1d6b\", "
                                "found \"" +
                                    text + "\""};
            // "0x1d6b" is cut to "1d6b" and read in base 16 as 7531.
            return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
        }
        if (!value.is_number_integer())
            throw ReadFault{
                field, "expected a number or a hex string, found " + std::string(typeName(value))};
        // The same 16-bit limit as for the string form: 65535 passes, 65536 is out of range.
        return static_cast<std::uint32_t>(integerValue(value, field, 0, 0xffff));
    }

    // Reads one element of modes. All four fields are required, and the first fault ends the
    // reading of the whole camera.
    static VideoMode readMode(const json &value, const std::string &path) {
        requireObject(value, path, {"format", "width", "height", "frameRates"});
        VideoMode mode;
        mode.formatCode = static_cast<int>(readInteger(value, path, "format", -128, 127));
        mode.width =
            static_cast<std::uint32_t>(readInteger(value, path, "width", 1, kMaxDimension));
        mode.height =
            static_cast<std::uint32_t>(readInteger(value, path, "height", 1, kMaxDimension));
        const std::string ratesPath = JsonLineMap::memberPath(path, "frameRates");
        const json &rates = member(value, path, "frameRates");
        if (!rates.is_array()) throw ReadFault{ratesPath, expected("an array", rates)};
        // Checked before the loop, so an overlong list is reported as such and not by a fault in
        // one of its elements.
        if (rates.size() > kMaxFrameRates)
            throw ReadFault{ratesPath, "at most " + std::to_string(kMaxFrameRates) +
                                           " frame rates, found " + std::to_string(rates.size())};
        mode.frameRates.clear();
        for (std::size_t i = 0; i < rates.size(); ++i)
            mode.frameRates.push_back(static_cast<std::uint32_t>(
                integerValue(rates[i], JsonLineMap::elementPath(ratesPath, i), 1, kMaxFrameRate)));
        return mode;
    }

    std::string baseDirectory_;
};

}  // namespace

// Counts open brackets without parsing, so it can run on text that is not valid JSON. It does not
// match kinds of bracket: "{]" returns to depth 0 here and is left for the parser to refuse. The
// line reported is that of the first bracket beyond the limit.
std::optional<SpecError> jsonNestingFault(const std::string &text) {
    int depth = 0;
    int line = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        // Brackets inside a string are text and must not change the depth.
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string, while in "a\\"
                // the second backslash is skipped and the quote after it does.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonNesting) {
                return SpecError{
                    line, "", "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"};
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return std::nullopt;
}

namespace {

// Parses text into a JSON value, turning a syntax error into a SpecError on its line.
std::optional<SpecError> parseJson(const std::string &text, json &out) {
    // Must come before json::parse, so that text nested too deeply never reaches the parser.
    if (auto deep = jsonNestingFault(text)) return deep;
    try {
        out = json::parse(text);
        return std::nullopt;
    } catch (const json::parse_error &fault) {
        SpecError error;
        // fault.byte counts from 1, so byte - 1 characters precede the fault. If it is byte 5 of
        // "{", a newline, two spaces and "x", the loop looks at four characters and adds one line.
        // The cap at text.size() covers a fault reported past the end of the text.
        const std::size_t end =
            std::min<std::size_t>(fault.byte == 0 ? 0 : fault.byte - 1, text.size());
        for (std::size_t i = 0; i < end; ++i) error.line += text[i] == '\n' ? 1 : 0;
        // Drops the library's own prefix with its exception name and position, up to the first ":
        // ", since the SpecError carries the line itself.
        std::string message = fault.what();
        const std::size_t colon = message.find(": ");
        if (colon != std::string::npos) message = message.substr(colon + 2);
        error.message = "not valid JSON: " + message;
        return error;
    } catch (const json::exception &fault) {
        // A number out of range (1e999) and the like: no position is known.
        std::string message = fault.what();
        // These messages have no position part, so the cut is made after the bracketed exception
        // name instead.
        const std::size_t colon = message.find("] ");
        if (colon != std::string::npos) message = message.substr(colon + 2);
        return SpecError{1, "", "not valid JSON: " + message};
    }
}

// Starts from a fresh result, so cameras read before the fault are not handed out. lines is null
// when the value did not come from a text, and the line is then 1.
ParsedCameras failure(const ReadFault &fault, const JsonLineMap *lines) {
    ParsedCameras result;
    result.error = SpecError{lines ? lines->lineOf(fault.field) : 1, fault.field, fault.message};
    return result;
}

}  // namespace

// For example "devices.json:1: cameras: missing"; without a field, the message follows the line
// number directly.
std::string SpecError::describe(const std::string &source) const {
    std::string text = source + ":" + std::to_string(line) + ": ";
    if (!field.empty()) text += field + ": ";
    return text + message;
}

// All or nothing: one faulty camera fails the whole text. Syntax is settled first, and the values
// are checked after that.
ParsedCameras parseDevicesText(const std::string &text, const std::string &baseDirectory) {
    json root;
    if (auto syntax = parseJson(text, root)) return ParsedCameras{{}, syntax};
    // Parsed JSON values do not know where they stood, so the lines are taken from the text, which
    // has parsed by now.
    const JsonLineMap lines(text);
    const CameraReader reader(baseDirectory);
    ParsedCameras result;
    try {
        if (!root.is_object())
            throw ReadFault{"(top level)",
                            std::string("expected an object, found ") + typeName(root)};
        // Comes before the search for "cameras", so a misspelt "camera" is named as an unknown
        // field instead of "cameras" being called missing.
        for (const auto &item : root.items())
            if (item.key() != "cameras") throw ReadFault{item.key(), "unknown field"};
        auto cameras = root.find("cameras");
        if (cameras == root.end()) throw ReadFault{"cameras", "missing"};
        if (!cameras->is_array())
            throw ReadFault{"cameras",
                            std::string("expected an array, found ") + typeName(*cameras)};
        // Serial numbers must differ within this one text, compared exactly, including case. The
        // later camera of a pair is the one reported.
        std::set<std::string> serials;
        for (std::size_t i = 0; i < cameras->size(); ++i) {
            const std::string path = JsonLineMap::elementPath("cameras", i);
            CameraSpec camera = reader.read((*cameras)[i], path);
            if (!serials.insert(camera.serialNumber).second)
                throw ReadFault{JsonLineMap::memberPath(path, "serialNumber"),
                                "duplicate serial number \"" + camera.serialNumber + "\""};
            result.cameras.push_back(std::move(camera));
        }
    } catch (const ReadFault &fault) {
        return failure(fault, &lines);
    }
    return result;
}

// The text is a single camera object without the "cameras" wrapper. The empty path makes its
// faults name plain fields such as "vid".
ParsedCameras parseCameraText(const std::string &text, const std::string &baseDirectory) {
    json root;
    if (auto syntax = parseJson(text, root)) return ParsedCameras{{}, syntax};
    const JsonLineMap lines(text);
    try {
        return ParsedCameras{{CameraReader(baseDirectory).read(root, "")}, std::nullopt};
    } catch (const ReadFault &fault) {
        return failure(fault, &lines);
    }
}

// For a value that is already parsed: faults carry fieldPrefix in their path but have no real
// line, and a relative picture path gets no base directory.
ParsedCameras cameraFromJson(const json &value, const std::string &fieldPrefix) {
    try {
        return ParsedCameras{{CameraReader("").read(value, fieldPrefix)}, std::nullopt};
    } catch (const ReadFault &fault) {
        return failure(fault, nullptr);
    }
}

// Writes the field names that CameraReader accepts, with the identifiers as hex strings that
// readUsbId takes back.
json cameraToJson(const CameraSpec &camera) {
    char vid[8];
    char pid[8];
    // The mask keeps the text at four digits, so "0x1d6b" and its terminator use seven of the
    // eight bytes.
    std::snprintf(vid, sizeof vid, "0x%04x", camera.vid & 0xffffu);
    std::snprintf(pid, sizeof pid, "0x%04x", camera.pid & 0xffffu);
    json modes = json::array();
    for (const VideoMode &mode : camera.modes)
        modes.push_back({{"format", mode.formatCode},
                         {"width", mode.width},
                         {"height", mode.height},
                         {"frameRates", mode.frameRates}});
    json object = {{"manufacturer", camera.manufacturer},
                   {"deviceName", camera.deviceName},
                   {"serialNumber", camera.serialNumber},
                   {"deviceType", camera.deviceType},
                   {"vid", vid},
                   {"pid", pid},
                   {"modes", modes}};
    // Left out when empty, because the reader refuses an empty picture but accepts a missing one.
    if (!camera.picturePath.empty()) object["picture"] = camera.picturePath;
    return object;
}

}  // namespace usbcam
