// UsbcamSimTest.cpp - usbcam-sim run as a process against running fc-collect processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <set>

#include "ToolTestFixture.h"

namespace fctest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class UsbcamSimTest : public ToolTest {
  protected:
    // Starts `fc-collect watch` and waits until its SDK watches the control directory.
    std::unique_ptr<ChildProcess> startWatch() {
        auto watch = std::make_unique<ChildProcess>(
            FC_COLLECT_PATH, std::vector<std::string>{"watch"}, environment(), root_);
        if (!watch->waitForLine("watching for camera events", kLimit)) return nullptr;
        return watch;
    }

    // Writes a camera file for plug and returns its path.
    std::string cameraFile(const json &camera) {
        const fs::path path = root_ / (camera.at("serialNumber").get<std::string>() + ".json");
        std::ofstream(path) << camera.dump(2);
        return path.string();
    }
};

// --help of every command is its help, never taken for a file or a serial number, also with
// no process running and with other arguments around it; "--" lets such a name through.
TEST_F(UsbcamSimTest, HelpOfEveryCommandAndVersion) {
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--help"}, "usage: usbcam-sim plug [--pid PID] FILE"},
        {{"-h"}, "usage: usbcam-sim plug [--pid PID] FILE"},
        {{"plug", "--help"}, "usage: usbcam-sim plug [--pid PID] FILE"},
        {{"plug", "cam.json", "--help"}, "usage: usbcam-sim plug [--pid PID] FILE"},
        {{"unplug", "--help"}, "usage: usbcam-sim unplug [--pid PID] SERIAL"},
        {{"unplug", "-h"}, "usage: usbcam-sim unplug [--pid PID] SERIAL"},
        {{"list", "--help"}, "usage: usbcam-sim list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProcessResult result = usbcamSim(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(linesOf(result.out).at(0), c.firstLine);
        EXPECT_EQ(result.err, "");
    }
    const ProcessResult version = usbcamSim({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("usbcam-sim ") + FC_PROJECT_VERSION + "\n");

    const ProcessResult dashed = usbcamSim({"plug", "--", "--help"});
    EXPECT_EQ(dashed.exitCode, 2);
    EXPECT_THAT(dashed.err, HasSubstr("--help: cannot read"));
}

// A usage error is one line saying why and one naming the help to read; exit status 2. (Run
// bare, the tool shows its whole help, as the SDK's hot-plug test holds it to.)
TEST_F(UsbcamSimTest, UsageErrorsGiveOneLineAndTheHelpToRead) {
    struct Case {
        std::vector<std::string> arguments;
        std::string help;
    };
    const Case cases[] = {{{"plug"}, "usbcam-sim plug --help"},
                          {{"unplug", "--pid", "x", "A"}, "usbcam-sim unplug --help"},
                          {{"list", "extra"}, "usbcam-sim list --help"},
                          {{"bogus"}, "usbcam-sim --help"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.help);
        const ProcessResult result = usbcamSim(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        const auto lines = linesOf(result.err);
        ASSERT_EQ(lines.size(), 2u) << result.err;
        EXPECT_EQ(lines[0].rfind("usbcam-sim: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "try '" + c.help + "'");
        EXPECT_EQ(result.out, "");
    }
}

// A request with no process running fails at once, whatever the timeout, and a process that
// was killed leaves nothing that is taken for a running one.
TEST_F(UsbcamSimTest, NoRunningProcessIsAnImmediateError) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    auto watch = startWatch();
    ASSERT_TRUE(watch);
    watch.reset();  // killed at once, without its own clean-up: SIGKILL, or TerminateProcess
    ASSERT_FALSE(fs::is_empty(root_ / "control")) << "the killed process left no inbox";
    // One killed while its inbox was being removed: hidden, and its lock free.
    fs::create_directory(root_ / "control" / ".gone-proc-1-2");
    std::ofstream(root_ / "control" / ".gone-proc-1-2" / "lock");

    const std::map<std::string, std::string> longTimeout{{"USBCAMSIM_TIMEOUT_MS", "600000"}};
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"unplug", "FC-0001"},
          {"plug", cameraFile(camera("A", "B", "C-1", 1))}}) {
        // Far less than the timeout: the tool does not wait for an answer nobody can give.
        const ProcessResult result = usbcamSim(arguments, longTimeout, std::chrono::seconds(20));
        ASSERT_TRUE(result.finishedInTime) << "waited for a process that does not run";
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, StartsWith("usbcam-sim: no running process of the camera SDK "
                                           "watches " +
                                           (root_ / "control").string()));
    }
    EXPECT_TRUE(fs::is_empty(root_ / "control")) << "the dead process's inbox was not removed";
    const ProcessResult list = usbcamSim({"list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "");
    EXPECT_THAT(list.err, HasSubstr("no running process"));
}

#ifndef _WIN32  // Wine makes no links
// A link under an inbox's name (listed or hidden) leads the clean-up of dead inboxes nowhere:
// the link goes, the directory it points to keeps every file, its free "lock" too.
TEST_F(UsbcamSimTest, ListNeverEmptiesWhatAnInboxLinkPointsTo) {
    const fs::path control = root_ / "control";
    fs::create_directories(control);
    fs::permissions(control, fs::perms::owner_all);
    const fs::path victim = root_ / "victim";
    fs::create_directory(victim);
    std::ofstream(victim / "lock");
    std::ofstream(victim / "precious.txt") << "kept";
    for (const char *name : {".proc-1-2", ".gone-proc-1-3", "proc-1-4"})
        fs::create_directory_symlink(victim, control / name);
    const ProcessResult list = usbcamSim({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(fs::exists(victim / "precious.txt")) << "emptied through a link";
    EXPECT_TRUE(fs::exists(victim / "lock")) << "emptied through a link";
    EXPECT_TRUE(fs::is_empty(control)) << "the links were left";
}
#endif

// A plug reaches every running process, as a real camera is seen by every one; --pid names
// one; list shows each process with its cameras.
TEST_F(UsbcamSimTest, PlugReachesEveryProcessAndPidNamesOne) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    auto first = startWatch();
    auto second = startWatch();
    ASSERT_TRUE(first && second);
    const std::string pid1 = std::to_string(first->pid());
    const std::string pid2 = std::to_string(second->pid());

    const ProcessResult plug =
        usbcamSim({"plug", cameraFile(camera("Northwind", "IR Cam", "HOT-1", 5))});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    const std::string plugged = "camera HOT-1 (IR Cam) plugged in; attached now: FC-0001, HOT-1";
    EXPECT_TRUE(first->waitForLine(plugged, kLimit));
    EXPECT_TRUE(second->waitForLine(plugged, kLimit));
    EXPECT_THAT(plug.out, HasSubstr("process " + pid1 + ": plugged camera HOT-1"));
    EXPECT_THAT(plug.out, HasSubstr("process " + pid2 + ": plugged camera HOT-1"));

    const ProcessResult unplug = usbcamSim({"unplug", "--pid", pid2, "HOT-1"});
    ASSERT_EQ(unplug.exitCode, 0) << unplug.err;
    EXPECT_EQ(unplug.out, "usbcam-sim: process " + pid2 + ": unplugged camera HOT-1\n");
    EXPECT_TRUE(second->waitForLine("camera HOT-1 (IR Cam) pulled out", kLimit));

    const ProcessResult list = usbcamSim({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto lines = linesOf(list.out);
    ASSERT_EQ(lines.size(), 3u) << list.out;
    EXPECT_THAT(lines[0], ::testing::MatchesRegex("PID +PROGRAM +CAMERAS"));
    const std::map<std::string, std::string> expected{{pid1, "FC-0001 (Cam), HOT-1 (IR Cam)"},
                                                      {pid2, "FC-0001 (Cam)"}};
    std::vector<long> listedPids;
    for (size_t i = 1; i < 3; ++i) {
        const std::string pid = lines[i].substr(0, lines[i].find(' '));
        ASSERT_TRUE(expected.count(pid)) << lines[i];
        EXPECT_THAT(lines[i], ::testing::MatchesRegex(pid + " +fc-collect +\\S.*"));
        EXPECT_THAT(lines[i], ::testing::EndsWith(" " + expected.at(pid)));
        listedPids.push_back(std::stol(pid));
    }
    EXPECT_LT(listedPids[0], listedPids[1]) << "not in the order of the pids";

    // The other process still has the camera; one refusal makes the whole request fail.
    const ProcessResult again = usbcamSim({"unplug", "HOT-1"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.out, HasSubstr("process " + pid1 + ": unplugged camera HOT-1"));
    EXPECT_THAT(again.err,
                HasSubstr("process " + pid2 + ": no camera with serial number HOT-1 is attached"));

    const ProcessResult nobody = usbcamSim({"unplug", "--pid", "999999999", "FC-0001"});
    EXPECT_EQ(nobody.exitCode, 1);
    EXPECT_THAT(nobody.err, HasSubstr("process 999999999 is not a running process"));
}

// Serial numbers and names reach the terminal with their control characters escaped (ESC,
// BEL, a C1 control in UTF-8), in the answers to plug and unplug and in the list.
TEST_F(UsbcamSimTest, ControlCharactersOfCamerasArePrintedEscaped) {
    attachCameras({camera("Acme", "Cam", "FC-0001", 1)});
    auto watch = startWatch();
    ASSERT_TRUE(watch);
    const std::string serial =
        "EVIL\x1b]0;owned\x07-\xc2\x9b"
        "2J";
    const std::string name = "Name\x1b[31m";
    const std::string shownSerial = "EVIL\\x1B]0;owned\\x07-\\xC2\\x9B2J";
    const std::string shownName = "Name\\x1B[31m";
    const fs::path file = root_ / "evil.json";
    std::ofstream(file) << camera("Acme", name, serial, 1).dump();
    const auto raw = [](const std::string &text) {
        return text.find_first_of(std::string("\x1b\x07\xc2", 3)) != std::string::npos;
    };
    const ProcessResult plug = usbcamSim({"plug", file.string()});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    EXPECT_THAT(plug.out, HasSubstr("plugged camera " + shownSerial));
    EXPECT_FALSE(raw(plug.out)) << plug.out;
    const ProcessResult again = usbcamSim({"plug", file.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr(shownSerial));
    EXPECT_FALSE(raw(again.err)) << again.err;
    const ProcessResult list = usbcamSim({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr(shownSerial + " (" + shownName + ")"));
    EXPECT_FALSE(raw(list.out)) << list.out;
#ifndef _WIN32  // a Windows program's arguments come in the ANSI code page, not as UTF-8
    const ProcessResult unplug = usbcamSim({"unplug", serial});
    ASSERT_EQ(unplug.exitCode, 0) << unplug.err;
    EXPECT_THAT(unplug.out, HasSubstr("unplugged camera " + shownSerial));
    EXPECT_FALSE(raw(unplug.out)) << unplug.out;
#endif
}

#ifdef _WIN32
const std::string kFormatReference = "the \"Devices file\" part of usbcamsdk\\README.md";
#else
const std::string kFormatReference = "usbcamsdk-devices(5)";
#endif

// A whole devices file given to plug is refused with the place of the fault and a hint.
TEST_F(UsbcamSimTest, PlugGivenADevicesFileGetsAHint) {
    const fs::path devices = root_ / "devices-file.json";
    std::ofstream(devices) << json{{"cameras", {camera("Acme", "Cam", "FC-0001", 1)}}}.dump(2);
    const ProcessResult result = usbcamSim({"plug", devices.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "usbcam-sim: " + devices.string() +
                              ":2: cameras: unknown field\nusbcam-sim: hint: this is a devices "
                              "file; plug takes one camera object, one entry of its \"cameras\" "
                              "array (see usbcam-sim plug --help)\nusbcam-sim: the camera file "
                              "format: " +
                              kFormatReference + "\n");
}

// Every example file that the README names is shipped, and its commands work from a directory
// outside the checkout: the devices file as USBCAMSIM_DEVICES, lobby.json plugged in.
TEST_F(UsbcamSimTest, ReadmeExamplesAreShippedAndWorkFromAnyDirectory) {
    std::ifstream readmeFile(fs::path(FC_SOURCE_DIR) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(readmeFile)),
                             std::istreambuf_iterator<char>());
    // The example files the README names, by whichever folder it reaches them through.
    std::set<std::string> named;
    for (const std::string folder : {"usbcamsdk/examples/", "$FC_EXAMPLES/", "examples/"}) {
        for (size_t at = readme.find(folder); at != std::string::npos;
             at = readme.find(folder, at)) {
            size_t end = at + folder.size();
            while (end < readme.size() &&
                   (std::isalnum(static_cast<unsigned char>(readme[end])) || readme[end] == '-' ||
                    readme[end] == '_' || readme[end] == '.')) {
                ++end;
            }
            const size_t nameEnd = end;
            while (end > at && readme[end - 1] == '.') --end;  // the end of a sentence
            const std::string name = readme.substr(at + folder.size(), end - at - folder.size());
            if (fs::path(name).extension() == ".json") named.insert(name);
            at = nameEnd;
        }
    }
    EXPECT_EQ(named, (std::set<std::string>{"face-camera.json", "lobby.json", "two-cameras.json"}));
    for (const std::string &file : named) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(FC_SOURCE_DIR) / "usbcamsdk/examples" / file))
            << file;
    }

    fs::remove(root_ / "devices.json");
    auto environment = this->environment();
    environment["USBCAMSIM_DEVICES"] =
        (fs::path(FC_SOURCE_DIR) / "usbcamsdk/examples/two-cameras.json").string();
    ChildProcess watch(FC_COLLECT_PATH, {"watch"}, environment, root_);
    ASSERT_TRUE(watch.waitForLine("attached now: DESK-0001, DOOR-0002", kLimit));
    const ProcessResult plug =
        usbcamSim({"plug", (fs::path(FC_SOURCE_DIR) / "usbcamsdk/examples/lobby.json").string()});
    EXPECT_EQ(plug.exitCode, 0) << plug.err;
    EXPECT_TRUE(watch.waitForLine(
        "camera LOBBY-0003 (Lobby Camera) plugged in; attached now: DESK-0001, DOOR-0002, "
        "LOBBY-0003",
        kLimit));
}

}  // namespace
}  // namespace fctest
