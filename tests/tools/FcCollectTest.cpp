// FcCollectTest.cpp - fc-collect run as a process against the virtual camera SDK.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "JpegFile.h"

namespace fctest {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Long enough for a slow sanitizer build; a process still running after it has hung.
constexpr std::chrono::seconds kLimit{60};

// One camera of a devices file, with one 1280x720 mode.
json camera(const std::string &manufacturer, const std::string &name, const std::string &serial,
            int type) {
    return {
        {"manufacturer", manufacturer},
        {"deviceName", name},
        {"serialNumber", serial},
        {"deviceType", type},
        {"vid", "0x1d6b"},
        {"pid", "0x0102"},
        {"modes", {{{"format", 101}, {"width", 1280}, {"height", 720}, {"frameRates", {30, 25}}}}}};
}

// The lines of a text, without their newlines.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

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

// Each test gets a directory of its own with the devices file, the library's data directory,
// the hot-plug control directory and the working directory of the tool.
class FcCollectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fc-collect-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directory(root_ / "data");
        fs::create_directory(root_ / "control");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes the devices file. A vector, as a braced list of one json would be that json.
    void attachCameras(const std::vector<json> &cameras) {
        json document = json::object();
        document["cameras"] = json(cameras);
        std::ofstream(root_ / "devices.json") << document.dump(2);
    }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> environment{
            {"HOME", root_.string()},
            {"FC_DATA_DIR", (root_ / "data").string()},
            {"USBCAMSIM_DEVICES", (root_ / "devices.json").string()},
            {"USBCAMSIM_CONTROL_DIR", (root_ / "control").string()},
        };
        for (const char *name :
             {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char *value = getenv(name)) environment[name] = value;
        }
        return environment;
    }

    ProcessResult fcCollect(const std::vector<std::string> &arguments,
                            const std::map<std::string, std::string> &extraEnvironment = {}) {
        auto environment = this->environment();
        for (const auto &[name, value] : extraEnvironment) environment[name] = value;
        return runProcess(FC_COLLECT_PATH, arguments, environment, root_, kLimit);
    }

    ProcessResult usbcamSim(const std::vector<std::string> &arguments) {
        return runProcess(USBCAM_SIM_PATH, arguments, environment(), root_, kLimit);
    }

    fs::path root_;
};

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
    std::string lastLine;
    for (const auto &line : linesOf(result.out)) {
        lastLine = line;
        const std::string number = std::to_string(paths.size() + 1);
        const std::string prefix = "picture " + number + " of 3 saved: ";
        if (line.rfind(prefix, 0) == 0) paths.emplace_back(line.substr(prefix.size()));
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
}

// Each failure ends the process with one line naming the step, the last-error code and its
// meaning.
TEST_F(FcCollectTest, FailuresNameTheStepAndTheLastErrorCode) {
    // Makes the named camera SDK function fail, through an LD_PRELOAD library.
    const auto failing = [](const std::string &function) {
        std::map<std::string, std::string> environment{{"LD_PRELOAD", FAILING_SDK_CALL_SHIM_PATH},
                                                       {"FC_TEST_FAIL_SDK_CALL", function}};
        // The sanitizer runtime wants to be loaded first; the shim does not need that.
        const char *asanOptions = getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] =
            std::string(asanOptions ? asanOptions : "") + ":verify_asan_link_order=0";
        return environment;
    };
    struct Case {
        const char *name;
        std::vector<json> cameras;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        int exitCode;
        std::string line;
    } cases[] = {
        {"no camera logged in",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--out", "shots"},
         failing("USB_Login"),
         1,
         "fc-collect: cannot start the collection: code 7, a collection already runs or no "
         "camera is logged in"},
        {"snapshot refused",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--count", "2", "--out", "shots"},
         failing("USB_Capture"),
         1,
         "fc-collect: cannot take picture 1: code 19, the camera SDK refused the snapshot"},
        {"serial not listed",
         {camera("Acme", "Cam", "FC-0001", 1)},
         {"capture", "--serial", "NOPE", "--out", "shots"},
         {},
         1,
         "fc-collect: cannot start the collection: code 20, the camera refused the video mode"},
        {"no camera attached", {}, {"capture"}, {}, 1, "fc-collect: no camera is attached"},
        {"bad count",
         {},
         {"capture", "--count", "0"},
         {},
         2,
         "fc-collect: option --count needs a whole number from 1 to 1000000, not '0'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        attachCameras(c.cameras);
        const ProcessResult result = fcCollect(c.arguments, c.environment);
        EXPECT_TRUE(result.finishedInTime);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_THAT(linesOf(result.err), ::testing::Contains(c.line)) << result.err;
        EXPECT_EQ(result.out.find("saved:"), std::string::npos) << result.out;
    }
}

TEST_F(FcCollectTest, WatchPrintsPlugAndUnplugEventsUntilInterrupted) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    std::ofstream(root_ / "hot.json") << camera("Northwind", "IR Cam", "HOT-1", 5).dump();

    ChildProcess watch(FC_COLLECT_PATH, {"watch"}, environment(), root_);
    ASSERT_TRUE(watch.waitForLine("watching for camera events", kLimit));

    const ProcessResult plug = usbcamSim({"plug", (root_ / "hot.json").string()});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    EXPECT_TRUE(watch.waitForLine("camera plugged in; attached now: FC-0001, HOT-1", kLimit));

    const ProcessResult unplug = usbcamSim({"unplug", "HOT-1"});
    ASSERT_EQ(unplug.exitCode, 0) << unplug.err;
    EXPECT_TRUE(watch.waitForLine("camera pulled out; attached now: FC-0001", kLimit));

    watch.signal(SIGINT);
    const ProcessResult result = watch.finish(kLimit);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("SIGINT, stopping"));
}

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
