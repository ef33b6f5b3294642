// FcCollectTest.cpp - fc-collect run as a process against the virtual camera SDK.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "JpegFile.h"
#include "ToolTestFixture.h"

namespace fctest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

#ifdef _WIN32
constexpr const char *kSeparator = "\\";
// gtest's own regular expressions on Windows: \d for a digit, \\ for a backslash.
constexpr const char *kDigit = "\\d";
constexpr const char *kSeparatorPattern = "\\\\";
// Why a file in a "directory" that is a file cannot be made.
const std::string kNotADirectory = std::system_category().message(3);  // ERROR_PATH_NOT_FOUND
// The setting below which the data directory is chosen when FC_DATA_DIR is not set.
constexpr const char *kHomeVariable = "LOCALAPPDATA";
#else
constexpr const char *kSeparator = "/";
constexpr const char *kDigit = "[0-9]";
constexpr const char *kSeparatorPattern = "/";
const std::string kNotADirectory = "Not a directory";
constexpr const char *kHomeVariable = "HOME";
#endif

// A table row split at runs of two or more spaces: each field with the column it starts at.
std::vector<std::pair<std::string, size_t>> tableFields(const std::string &line) {
    std::vector<std::pair<std::string, size_t>> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find("  ", start);
        if (end == std::string::npos) end = line.size();
        fields.emplace_back(line.substr(start, end - start), start);
        start = line.find_first_not_of(' ', end);
        if (start == std::string::npos) break;
    }
    return fields;
}

using FcCollectTest = ToolTest;

TEST_F(FcCollectTest, ListPrintsEveryCameraAsTableAndAsJson) {
    const std::vector<json> cameras = {camera("Acme Optics", "Face Cam HD", "FC-0001", 1),
                                       camera("Northwind", "IR Cam", "IR-7", 5)};
    attachCameras(cameras);

    const ProcessResult table = fcCollect({"list"});
    ASSERT_TRUE(table.finishedInTime);
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const auto lines = linesOf(table.out);
    ASSERT_EQ(lines.size(), 3u) << table.out;
    const std::vector<std::vector<std::string>> expected = {
        {"MANUFACTURER", "DEVICE NAME", "SERIAL NUMBER", "TYPE"},
        {"Acme Optics", "Face Cam HD", "FC-0001", "1"},
        {"Northwind", "IR Cam", "IR-7", "5"}};
    const auto header = tableFields(lines[0]);
    for (size_t row = 0; row < lines.size(); ++row) {
        const auto fields = tableFields(lines[row]);
        ASSERT_EQ(fields.size(), 4u) << lines[row];
        for (size_t column = 0; column < 4; ++column) {
            EXPECT_EQ(fields[column].first, expected[row][column]);
            // Columns are aligned: every field starts where its header does.
            EXPECT_EQ(fields[column].second, header[column].second) << lines[row];
        }
    }

    const ProcessResult listed = fcCollect({"list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const json document = json::parse(listed.out);
    ASSERT_EQ(document.at("cameras").size(), 2u) << listed.out;
    for (size_t i = 0; i < 2; ++i) {
        const json &entry = document["cameras"][i];
        EXPECT_EQ(entry.size(), 4u) << entry;
        for (const char *key : {"manufacturer", "deviceName", "serialNumber", "deviceType"}) {
            EXPECT_EQ(entry.at(key), cameras[i].at(key)) << key;
        }
    }
}

TEST_F(FcCollectTest, CaptureKeepsEveryPictureAsADistinctValidJpeg) {
    attachCameras({camera("Acme Optics", "Face Cam HD", "FC-0001", 1)});
    // No DISPLAY in the environment: --preview must go on without a window.
    const ProcessResult result =
        fcCollect({"capture", "--count", "3", "--interval", "50", "--out", "shots", "--preview"});
    ASSERT_TRUE(result.finishedInTime);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("no preview window"));

    std::vector<fs::path> paths;
    std::vector<std::string> sizes;
    std::string lastLine;
    for (const auto &line : linesOf(result.out)) {
        lastLine = line;
        const std::string number = std::to_string(paths.size() + 1);
        const std::string prefix = "picture " + number + " of 3 saved: ";
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t size = line.rfind(" (");
        ASSERT_NE(size, std::string::npos) << "no picture size: " << line;
        paths.emplace_back(line.substr(prefix.size(), size - prefix.size()));
        sizes.push_back(line.substr(size));
    }
    ASSERT_EQ(paths.size(), 3u) << result.out;
    EXPECT_THAT(lastLine, HasSubstr(paths.back().string()));

    // The copies outlive the library's own picture files, which each capture replaces.
    std::set<fs::path> inDirectory;
    for (const auto &entry : fs::directory_iterator(root_ / "shots")) {
        inDirectory.insert(fs::canonical(entry.path()));
    }
    std::set<fs::path> printed;
    for (const auto &path : paths) printed.insert(fs::canonical(path));
    EXPECT_EQ(printed.size(), 3u) << "the names clash";
    EXPECT_EQ(inDirectory, printed);
    for (const auto &path : paths) {
        EXPECT_TRUE(path.is_absolute()) << path;
        EXPECT_EQ(path.extension(), ".jpg");
        EXPECT_THAT(path.filename().string(), HasSubstr("FC-0001"));
        std::string error;
        const auto size = decodeJpegFile(path, error);
        ASSERT_TRUE(size) << path << ": " << error;
        EXPECT_EQ(size->width, 1280);
        EXPECT_EQ(size->height, 720);
    }
    EXPECT_THAT(sizes, ::testing::Each(std::string(" (1280x720)")));
}

// The library empties its snapshot directory at each capture: pictures saved there would be
// lost at the next one, so such an --out is refused (exit 2) before a picture is taken; a
// name that only begins like it is not.
TEST_F(FcCollectTest, CaptureRefusesAnOutputDirectoryInTheLibrarysSnapshotDirectory) {
    attachCameras({camera("Acme Optics", "Face Cam HD", "FC-0001", 1)});
    fs::create_directories(root_ / "data" / "snapshot");
    std::vector<std::string> refused = {"data/snapshot", "data/snapshot/", "data/snapshot/a/b",
                                        (root_ / "data" / "snapshot").string(),
                                        "data/../data/snapshot"};
#ifndef _WIN32
    fs::create_directory_symlink(root_ / "data" / "snapshot", root_ / "linked");
    refused.push_back("linked");
#endif
    for (const std::string &out : refused) {
        SCOPED_TRACE(out);
        const ProcessResult result = fcCollect({"capture", "--out", out});
        ASSERT_TRUE(result.finishedInTime);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_THAT(result.err, HasSubstr("option --out " + out +
                                          " is refused: it is the library's snapshot directory"));
        EXPECT_THAT(result.out, Not(HasSubstr("saved")));
        EXPECT_FALSE(fs::exists(root_ / "data" / "snapshot" / "a"));
    }
    for (const std::string out : {"data/snapshots", "data/snapshot.mine"}) {
        SCOPED_TRACE(out);
        const ProcessResult result = fcCollect({"capture", "--out", out});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
}

#ifdef FC_COLLECT_WITH_FAILING_SDK_PATH
// Makes the named camera SDK function fail: on Windows through the usbcamsdk.dll beside the
// copy of fc-collect.exe at FC_COLLECT_WITH_FAILING_SDK_PATH.
std::map<std::string, std::string> failingSdkCall(const std::string &function) {
    return {{"FC_TEST_FAIL_SDK_CALL", function}};
}
#elif defined(FAILING_SDK_CALL_SHIM_PATH)
// Makes the named camera SDK function fail, through an LD_PRELOAD library.
std::map<std::string, std::string> failingSdkCall(const std::string &function) {
    std::map<std::string, std::string> environment{{"LD_PRELOAD", FAILING_SDK_CALL_SHIM_PATH},
                                                   {"FC_TEST_FAIL_SDK_CALL", function}};
    // The sanitizer runtime wants to be loaded first; the shim does not need that.
    const char *asanOptions = getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] =
        std::string(asanOptions ? asanOptions : "") + ":verify_asan_link_order=0";
    return environment;
}
#endif

// Each failure ends the process with one line naming the step, the last-error code and the
// likely cause in words a user acts on, then one line saying where the logs are.
TEST_F(FcCollectTest, FailuresNameTheStepTheCodeAndTheLikelyCause) {
    const std::string data = (root_ / "data").string() + kSeparator;
    const std::string logs = "fc-collect: logs: library " + data +
                             "FaceCollection.log, camera SDK " + data + "USBCameraSDKLog" +
                             kSeparator;
    std::ofstream(root_ / "not-a-directory") << "x";
    struct Case {
        const char *name;
        std::vector<json> cameras;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
#if defined(FAILING_SDK_CALL_SHIM_PATH) || defined(FC_COLLECT_WITH_FAILING_SDK_PATH)
        {"no camera logged in",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--out", "shots"},
         failingSdkCall("USB_Login"),
         1,
         {"fc-collect: cannot start the collection: code 7, no camera is logged in: the library "
          "could not log in to camera FC-0001 (the camera SDK's log says why)",
          logs}},
        {"snapshot refused",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--count", "2", "--out", "shots"},
         failingSdkCall("USB_Capture"),
         1,
         {"fc-collect: cannot take picture 1: code 19, the camera SDK refused the snapshot of "
          "camera FC-0001",
          logs}},
        {"video mode refused",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--out", "shots"},
         failingSdkCall("USB_SetDeviceConfig"),
         1,
         {"fc-collect: cannot start the collection: code 20, camera FC-0001 refused the video "
          "mode (the default one and its own first one)",
          logs}},
        {"preview refused",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--out", "shots"},
         failingSdkCall("USB_StartPreview"),
         1,
         {"fc-collect: cannot start the collection: code 18, the camera SDK could not start the "
          "preview of camera FC-0001",
          logs}},
#endif
        {"serial not listed",
         {camera("Acme", "Cam", "FC-0001", 1), camera("Acme", "Cam", "FC-0002", 1)},
         {"capture", "--serial", "NOPE", "--out", "shots"},
         {},
         1,
         {"fc-collect: no camera with serial number 'NOPE' is attached; attached: FC-0001, FC-0002",
          logs}},
        {"data directory not writable",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--out", "shots"},
         {{"FC_DATA_DIR", (root_ / "not-a-directory").string()}},
         1,
         {"fc-collect: the data directory " + (root_ / "not-a-directory").string() + kSeparator +
              " is not writable (" + kNotADirectory +
              "); set FC_DATA_DIR to a directory of your own",
          "fc-collect: logs: none, the data directory " + (root_ / "not-a-directory").string() +
              kSeparator + " cannot hold them"}},
        {"no camera attached", {}, {"capture"}, {}, 1, {"fc-collect: no camera is attached", logs}},
        {"bad count",
         {},
         {"capture", "--count", "0"},
         {},
         2,
         {"fc-collect: option --count needs a whole number from 1 to 1000000, not '0'"}},
        {"missing option value",
         {},
         {"capture", "--serial", "--out", "t"},
         {},
         2,
         {"fc-collect: option --serial needs a value"}},
        {"missing value at the end",
         {},
         {"watch", "--seconds"},
         {},
         2,
         {"fc-collect: option --seconds needs a value"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        attachCameras(c.cameras);
#ifdef FC_COLLECT_WITH_FAILING_SDK_PATH
        auto environment = this->environment();
        for (const auto &[name, value] : c.environment) environment[name] = value;
        const ProcessResult result = c.environment.count("FC_TEST_FAIL_SDK_CALL") != 0
                                         ? runProcess(FC_COLLECT_WITH_FAILING_SDK_PATH, c.arguments,
                                                      environment, root_, kLimit)
                                         : fcCollect(c.arguments, c.environment);
#else
        const ProcessResult result = fcCollect(c.arguments, c.environment);
#endif
        EXPECT_TRUE(result.finishedInTime);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const auto lines = linesOf(result.err);
        ASSERT_GE(lines.size(), c.lines.size()) << result.err;
        // The report comes first (a usage text may follow it); no text of Xlib or log4cxx.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.lines.size()), c.lines);
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("log4cxx"))) << result.err;
        EXPECT_EQ(result.out.find("saved:"), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(root_ / "t")) << "the value was taken for an argument";
    }
}

// A command line that cannot be understood gives one line saying why and one naming the help
// to read, nothing else, and exit status 2.
TEST_F(FcCollectTest, UsageErrorsGiveOneLineAndTheHelpToRead) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
        std::string help;
    };
    const Case cases[] = {
        {{"capture", "--cout", "2"}, "unknown option --cout", "fc-collect capture --help"},
        {{"capture", "-n", "0"},
         "option --count needs a whole number from 1 to 1000000, not '0'",
         "fc-collect capture --help"},
        {{"capture", "--out", "-"},
         "option --out needs a directory; '-' (standard output) is not one (name a directory "
         "'-' as ./-)",
         "fc-collect capture --help"},
        {{"capture", "-o", "-"},
         "option --out needs a directory; '-' (standard output) is not one (name a directory "
         "'-' as ./-)",
         "fc-collect capture --help"},
        {{"capture", "-x"}, "unknown option -x", "fc-collect capture --help"},
        {{"list", "-n", "2"}, "unknown option -n", "fc-collect list --help"},
        {{"watch", "--", "--seconds", "3"},
         "unexpected argument '--seconds'",
         "fc-collect watch --help"},
        {{"capture", "--", "--json"}, "unexpected argument '--json'", "fc-collect capture --help"},
        {{"--bogus"}, "unknown option --bogus", "fc-collect --help"},
        {{"snap"}, "unknown command 'snap'", "fc-collect --help"},
    };
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.error);
        const ProcessResult result = fcCollect(c.arguments);
        EXPECT_TRUE(result.finishedInTime);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "fc-collect: " + c.error + "\ntry '" + c.help + "'\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(root_ / "-")) << "no directory named '-'";
    }
}

// The help texts speak of the system they run on: its library files, window system and
// variables.
TEST_F(FcCollectTest, HelpTextsNameThisSystemsFilesAndSettings) {
#ifdef _WIN32
    const std::vector<std::string> foreign = {"X11", "$DISPLAY", ".so", "XDG_", "$FC_", "$USBCAM"};
#else
    const std::vector<std::string> foreign = {".dll", "%FC_", "%USBCAM", "%TEMP%", "Windows"};
#endif
    std::vector<std::pair<std::string, ProcessResult>> helps;
    for (const std::string command : {"", "list", "capture", "watch", "check"}) {
        std::vector<std::string> arguments;
        if (!command.empty()) arguments.push_back(command);
        arguments.push_back("--help");
        helps.emplace_back("fc-collect " + command, fcCollect(arguments));
    }
#ifdef USBCAM_SIM_PATH
    for (const std::string command : {"", "plug", "unplug", "list"}) {
        std::vector<std::string> arguments;
        if (!command.empty()) arguments.push_back(command);
        arguments.push_back("--help");
        helps.emplace_back("usbcam-sim " + command, usbcamSim(arguments));
    }
#endif
    for (const auto &[name, help] : helps) {
        SCOPED_TRACE(name);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_THAT(help.out, HasSubstr("usage: "));
        for (const std::string &word : foreign) {
            EXPECT_THAT(help.out, ::testing::Not(HasSubstr(word))) << word;
        }
    }
}

// -n, -o and -s stand for --count, --out and --serial; -q leaves stdout empty but for --json.
TEST_F(FcCollectTest, ShortOptionsAndQuietCapture) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1), camera("Acme", "Cam", "FC-0002", 1)});
    const ProcessResult quiet =
        fcCollect({"capture", "-n", "2", "-o", "shots", "-s", "FC-0002", "-q", "--interval", "0"});
    ASSERT_TRUE(quiet.finishedInTime);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(root_ / "shots"))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string &name : names) EXPECT_EQ(name.rfind("FC-0002_", 0), 0u) << name;

    const ProcessResult json = fcCollect({"capture", "-q", "--json", "-o", "more"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const auto lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 1u) << json.out;
    EXPECT_EQ(json::parse(lines[0]).at("serialNumber"), "FC-0001");
    EXPECT_EQ(json.err, "") << "no line naming the camera either";
}

// A camera that offers 1920x1080 first, then the library's default 1280x720, then YUY2.
json doorCamera() {
    json door = camera("Example Optics", "Door Camera", "DOOR-0002", 2);
    door["modes"] = {{{"format", 101}, {"width", 1920}, {"height", 1080}, {"frameRates", {30, 25}}},
                     {{"format", 101}, {"width", 1280}, {"height", 720}, {"frameRates", {25}}},
                     {{"format", 102}, {"width", 640}, {"height", 480}, {"frameRates", {30}}}};
    return door;
}

TEST_F(FcCollectTest, ListModesShowsEachCamerasModesAndTheOneACollectionUses) {
    attachCameras({doorCamera()});
    const ProcessResult text = fcCollect({"list", "--modes"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = linesOf(text.out);
    const std::vector<std::string> modes(lines.begin() + 2, lines.end());
    EXPECT_EQ(modes, (std::vector<std::string>{
                         "",
                         "DOOR-0002 modes:",
                         "  MJPEG 1920x1080 at 30, 25 fps",
                         "  MJPEG 1280x720 at 25 fps (a collection uses this one)",
                         "  YUY2 640x480 at 30 fps",
                     }));

    const ProcessResult asJson = fcCollect({"list", "--modes", "--json"});
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    const json listed = json::parse(asJson.out).at("cameras").at(0).at("modes");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], json::parse(R"({"format": "MJPEG", "formatCode": 101, "width": 1920,
        "height": 1080, "frameRates": [30, 25], "usedByCollection": false})"));
    EXPECT_EQ(listed[1].at("usedByCollection"), true);
    EXPECT_EQ(listed[2].at("format"), "YUY2");
}

// --size and --format make the camera SDK offer that mode first, so the pictures come in it;
// a mode the camera does not have is refused before any picture, naming what it offers.
TEST_F(FcCollectTest, CaptureSizeAndFormatChooseTheCamerasMode) {
    attachCameras({doorCamera()});
    struct Case {
        std::vector<std::string> mode;
        int width, height;
    };
    const Case cases[] = {{{"--size", "1920x1080"}, 1920, 1080},
                          {{"--format", "yuy2"}, 640, 480},
                          {{"--size", "1280x720", "--format", "MJPEG"}, 1280, 720},
                          {{}, 1280, 720}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::string> arguments = {"capture", "--json", "-o", "shots"};
        arguments.insert(arguments.end(), c.mode.begin(), c.mode.end());
        const ProcessResult result = fcCollect(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const json saved = json::parse(linesOf(result.out).at(0));
        std::string error;
        const auto size = decodeJpegFile(saved.at("path").get<std::string>(), error);
        ASSERT_TRUE(size) << error;
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }

    fs::remove_all(root_ / "shots");
    const ProcessResult refused = fcCollect({"capture", "--size", "1024x768", "-o", "shots"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err,
              "fc-collect: camera DOOR-0002 has no mode 1024x768; it offers MJPEG 1920x1080, "
              "MJPEG 1280x720, YUY2 640x480 (see 'fc-collect list --modes')\n");
    EXPECT_FALSE(fs::exists(root_ / "shots") && !fs::is_empty(root_ / "shots"));
    const ProcessResult badSize = fcCollect({"capture", "--size", "big"});
    EXPECT_EQ(badSize.exitCode, 2);
    EXPECT_EQ(linesOf(badSize.err).at(0),
              "fc-collect: option --size needs WIDTHxHEIGHT, e.g. 1280x720, not 'big'");
}

#ifndef _WIN32
// A data directory that must not hold pictures of people is refused by name and cause.
TEST_F(FcCollectTest, ARefusedDataDirectoryIsNamedWithItsCause) {
    fs::create_directory(root_ / "shared");
    fs::permissions(root_ / "shared", fs::perms::all);
    struct Case {
        const char *what;
        std::string dataDirectory;
        std::string failure;
        std::string logs;
    };
    const Case cases[] = {
        {"the root", "/", "the data directory / is refused: it is the root directory",
         "the data directory / cannot hold them"},
        {"the home directory", root_.string(),
         "the data directory " + root_.string() +
             "/ is refused: it is the home directory or holds it",
         "the data directory " + root_.string() + "/ cannot hold them"},
        {"others can write to it", (root_ / "shared").string(),
         "the data directory " + (root_ / "shared").string() +
             "/ is refused: others can write to it",
         "the data directory " + (root_ / "shared").string() + "/ cannot hold them"},
        {"not absolute", "data",
         "there is no data directory: FC_DATA_DIR 'data' is not an absolute path",
         "there is no data directory"},
    };
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result =
            fcCollect({"capture", "-o", "shots"}, {{"FC_DATA_DIR", c.dataDirectory}});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(linesOf(result.err),
                  (std::vector<std::string>{
                      "fc-collect: " + c.failure + "; set FC_DATA_DIR to a directory of your own",
                      "fc-collect: logs: none, " + c.logs}));
        const ProcessResult list = fcCollect({"list"}, {{"FC_DATA_DIR", c.dataDirectory}});
        EXPECT_EQ(list.exitCode, 0);
        EXPECT_EQ(list.err, "fc-collect: warning: " + c.failure +
                                "; the library and the camera SDK keep no log\n");
    }
}
#endif

// Without FC_DATA_DIR the data directory is chosen below the system's home setting; when that
// names none, the report names the setting.
TEST_F(FcCollectTest, NoDataDirectoryNamesTheHomeSettingThatNamesNone) {
    const std::string home = kHomeVariable;
    struct Case {
        const char *homeValue;
        std::string failure;
    };
    const Case cases[] = {
        {"", "neither FC_DATA_DIR nor " + home + " is set"},
        {"relative", "FC_DATA_DIR is not set and " + home + " 'relative' is not an absolute path"},
    };
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        const ProcessResult result =
            fcCollect({"capture", "-o", "shots"}, {{"FC_DATA_DIR", ""}, {home, c.homeValue}});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(linesOf(result.err),
                  (std::vector<std::string>{"fc-collect: there is no data directory: " + c.failure +
                                                "; set FC_DATA_DIR to a directory of your own",
                                            "fc-collect: logs: none, there is no data directory"}));
    }
}

#ifdef USBCAM_SIM_PATH
TEST_F(FcCollectTest, ACameraPulledOutMidSeriesIsNamed) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    ChildProcess capture(FC_COLLECT_PATH, {"capture", "--count", "100", "--interval", "50"},
                         environment(), root_);
    ASSERT_TRUE(capture.waitForLine("picture 2 of 100 saved", kLimit));
    const ProcessResult unplug = usbcamSim({"unplug", "FC-0001"});
    ASSERT_EQ(unplug.exitCode, 0) << unplug.err;
    const ProcessResult result = capture.finish(kLimit);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_THAT(result.err, ::testing::MatchesRegex(
                                std::string("fc-collect: cannot take picture ") + kDigit +
                                "+: code 19, camera FC-0001 was unplugged\nfc-collect: logs: "
                                "library .*FaceCollection.log, camera SDK .*USBCameraSDKLog" +
                                kSeparatorPattern + "\n"));
}

#endif

TEST_F(FcCollectTest, ListWithNoCameraIsAnEmptyListAndSuccess) {
    attachCameras({});
    const ProcessResult listed = fcCollect({"list", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(json::parse(listed.out), json::parse(R"({"cameras": []})")) << listed.out;

    const ProcessResult table = fcCollect({"list"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out, "");
    EXPECT_EQ(table.err, "fc-collect: no camera is attached\n");

    // A devices file that the camera SDK refuses: still a JSON document, with the reason.
    std::ofstream(root_ / "devices.json") << "{\"cameras\": 1}";
    const ProcessResult refused = fcCollect({"list", "--json"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    const json document = json::parse(refused.out);
    EXPECT_EQ(document.at("cameras"), json::array());
    EXPECT_THAT(document.at("error").get<std::string>(),
                HasSubstr("cannot start up the library: code 11"));
}

TEST_F(FcCollectTest, VersionIsTheProjectVersion) {
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--version"}, {"--log-level", "warn", "--version"}}) {
        const ProcessResult result = fcCollect(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::string("fc-collect ") + FC_PROJECT_VERSION + "\n");
#ifdef _WIN32
        // The Windows library writes its own log file and takes no second receiver.
        if (arguments.size() > 1) {
            EXPECT_EQ(result.err,
                      "fc-collect: --log-level warn: the Windows build keeps the library's log "
                      "in FaceCollection.log only\n");
            continue;
        }
#endif
        EXPECT_EQ(result.err, "");
    }
#ifdef FC_SOURCE_DIR
    // The README shows the same version.
    std::ifstream readmeFile(fs::path(FC_SOURCE_DIR) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(readmeFile)),
                             std::istreambuf_iterator<char>());
    EXPECT_THAT(readme, HasSubstr(std::string("\nfc-collect ") + FC_PROJECT_VERSION +
                                  "\nusbcam-sim " + FC_PROJECT_VERSION + "\n"));
#endif
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long daysFromCivil(long year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The saved copies are named by the local time they were saved at, to the millisecond:
// "..._YYYYMMDD-HHMMSS.mmm_NNNN.jpg". That time in milliseconds, date and all, counted as if
// the zone were UTC: differences are right across midnight and in any zone of a fixed offset.
long long savedAtMilliseconds(const fs::path &path) {
    const std::string name = path.filename().string();
    const std::string stamp = name.substr(name.rfind('_') - 19, 19);
    const auto number = [&](size_t at, size_t length) {
        return std::stol(stamp.substr(at, length));
    };
    const long days = daysFromCivil(number(0, 4), static_cast<unsigned>(number(4, 2)),
                                    static_cast<unsigned>(number(6, 2)));
    const long long seconds =
        days * 86400LL + number(9, 2) * 3600 + number(11, 2) * 60 + number(13, 2);
    return seconds * 1000 + number(16, 3);
}

// A time zone of a fixed offset (a POSIX TZ value) in which local midnight comes 1.5 to 2.5 s
// from now: within a capture of 8 pictures 400 ms apart that starts in under 1.5 s.
std::string zoneWithMidnightSoon() {
    const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    const long long midnightUtc = (nowMs + 2500) / 1000;  // in whole seconds
    const long east = static_cast<long>((86400 - midnightUtc % 86400) % 86400);
    // POSIX offsets count west of Greenwich: "-" is east.
    const bool west = east > 43200;
    const long offset = west ? 86400 - east : east;
    char zone[32];
    std::snprintf(zone, sizeof zone, "FCT%c%02ld:%02ld:%02ld", west ? '+' : '-', offset / 3600,
                  offset / 60 % 60, offset % 60);
    return zone;
}

// `capture --json`: one object per saved picture, each line a document of its own; and the
// interval is the period from the start of one picture to the next, not a pause after each
// (a picture takes at least the library's 100 ms, so a pause would make the steps longer).
// Once in the machine's time zone, once in one where local midnight falls within the run.
TEST_F(FcCollectTest, CaptureJsonGivesOneObjectPerPictureAtTheIntervalsPeriod) {
    json small = camera("Acme", "Small Cam", "SM-1", 1);
    small["modes"] = {{{"format", 101}, {"width", 640}, {"height", 480}, {"frameRates", {15}}}};
    attachCameras({small});
    constexpr long kInterval = 400;
    for (const bool acrossMidnight : {false, true}) {
        SCOPED_TRACE(acrossMidnight ? "midnight within the run" : "the machine's time zone");
        const int pictures = acrossMidnight ? 8 : 5;
        std::map<std::string, std::string> zone;
        if (acrossMidnight) zone["TZ"] = zoneWithMidnightSoon();
        const ProcessResult result =
            fcCollect({"capture", "--json", "--count", std::to_string(pictures), "--interval",
                       std::to_string(kInterval)},
                      zone);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto lines = linesOf(result.out);
        ASSERT_EQ(lines.size(), static_cast<size_t>(pictures)) << result.out;
        std::vector<long long> savedAt;
        for (int i = 0; i < pictures; ++i) {
            const json object = json::parse(lines[i]);
            EXPECT_EQ(object.at("picture"), i + 1);
            EXPECT_EQ(object.at("count"), pictures);
            EXPECT_EQ(object.at("serialNumber"), "SM-1");
            EXPECT_EQ(object.at("deviceName"), "Small Cam");
            // The camera's own mode, as the file says, not the default 1280x720.
            EXPECT_EQ(object.at("width"), 640);
            EXPECT_EQ(object.at("height"), 480);
            const fs::path path = object.at("path").get<std::string>();
            std::string error;
            const auto decoded = decodeJpegFile(path, error);
            ASSERT_TRUE(decoded) << path << ": " << error;
            EXPECT_EQ(decoded->width, 640);
            savedAt.push_back(savedAtMilliseconds(path));
        }
        // Every picture takes the library's fixed 100 ms pause, so with a pause after each
        // picture no step could be shorter than the interval plus 100 ms; a load on the machine
        // only makes steps longer, so the shortest step tells. On average the interval is kept.
        const double meanStep =
            static_cast<double>(savedAt.back() - savedAt.front()) / (pictures - 1);
        long long shortestStep = savedAt[1] - savedAt[0];
        for (size_t i = 2; i < savedAt.size(); ++i) {
            shortestStep = std::min(shortestStep, savedAt[i] - savedAt[i - 1]);
        }
        EXPECT_GE(meanStep, kInterval * 0.9);
        EXPECT_LT(shortestStep, kInterval + 80) << "the interval was waited after each picture";
        EXPECT_THAT(result.err, HasSubstr("collecting from camera SM-1"));
    }
}

#ifdef USBCAM_SIM_PATH
TEST_F(FcCollectTest, WatchPrintsPlugAndUnplugEventsUntilInterrupted) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    std::ofstream(root_ / "hot.json") << camera("Northwind", "IR Cam", "HOT-1", 5).dump();

    ChildProcess watch(FC_COLLECT_PATH, {"watch"}, environment(), root_);
    ASSERT_TRUE(watch.waitForLine("watching for camera events", kLimit));

    const ProcessResult plug = usbcamSim({"plug", (root_ / "hot.json").string()});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    EXPECT_TRUE(watch.waitForLine("camera HOT-1 (IR Cam) plugged in; attached now: FC-0001, HOT-1",
                                  kLimit));

    const ProcessResult unplug = usbcamSim({"unplug", "HOT-1"});
    ASSERT_EQ(unplug.exitCode, 0) << unplug.err;
    EXPECT_TRUE(
        watch.waitForLine("camera HOT-1 (IR Cam) pulled out; attached now: FC-0001", kLimit));

    watch.signal(SIGINT);
    const ProcessResult result = watch.finish(kLimit);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("SIGINT, stopping"));
}

#endif

TEST_F(FcCollectTest, WatchStopsByItselfAfterTheGivenSeconds) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    const ProcessResult result = fcCollect({"watch", "--seconds", "1"});
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("1 s passed, stopping"));
}

// Terminal escapes and line breaks in a camera's texts never reach the terminal raw.
TEST_F(FcCollectTest, ControlCharactersInCameraTextsAreEscapedOnTheTerminal) {
    attachCameras({camera("Evil\x1b]0;owned\x07", "Cam\x1b[2J\x1b[31m", "SN-1\nforged line", 1)});
    const ProcessResult list = fcCollect({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find('\x07'), std::string::npos) << list.out;
    EXPECT_THAT(list.out, HasSubstr("Cam\\x1B[2J\\x1B[31m"));
    EXPECT_EQ(linesOf(list.out).size(), 2u) << "one header and one camera line:\n" << list.out;

    const ProcessResult watch = fcCollect({"watch", "--seconds", "1"});
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    EXPECT_THAT(watch.out, HasSubstr("attached now: SN-1\\x0Aforged line\n"));
    EXPECT_EQ(watch.out.find("\nforged line"), std::string::npos) << watch.out;
}

}  // namespace
}  // namespace fctest
