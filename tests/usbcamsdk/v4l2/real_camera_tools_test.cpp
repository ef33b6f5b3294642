// Real cameras end to end: the tools and the SDK over an LD_PRELOAD fake of /dev/video0 and a
// fake sysfs tree, and over a real camera when the machine has one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fake_sysfs.h"
#include "support/ChildProcess.h"
#include "test_jpeg.h"

namespace fakev4l2 {
namespace {

namespace fs = std::filesystem;
// Upper bound for each child process, so a tool that hangs ends as a failed test and does not
// block the run.
constexpr std::chrono::seconds kLimit{60};

// A file that cannot be opened gives an empty vector, which fails the comparison or the decoding
// that follows.
std::vector<unsigned char> readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A newline at the end adds no empty line: "a\nb\n" gives two entries. The tests count on this
// when they expect a header and one row to be exactly 2 lines.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The fields of a table row, split at runs of two or more spaces.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A single space stays inside its field. "Desk Camera   DESK-0001  1" is cut at 11, where the
    // first run of spaces begins, and goes on at 14, giving "Desk Camera", "DESK-0001" and "1".
    // Spaces at the end add no field. An empty cell is swallowed by the run around it, and the
    // fields behind it move one place to the left.
    while (start < line.size()) {
        std::size_t end = line.find("  ", start);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(' ', end);
        if (start == std::string::npos) break;
    }
    return out;
}

// Gives each test a scratch directory that serves as home, data and control directory of the child
// processes, so that runs do not see each other's logs and pictures or those of the user. The
// picture the fake camera sends lies there too, and frame_ keeps its bytes for comparison.
class RealCameraToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "real-camera-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char *dir : {"data", "control", "pictures"}) fs::create_directory(root_ / dir);
        frame_ = gradientJpeg(1280, 720, 77);
        std::ofstream(root_ / "frame.jpg", std::ios::binary)
            .write(reinterpret_cast<const char *>(frame_.data()),
                   static_cast<std::streamsize>(frame_.size()));
    }
    void TearDown() override { fs::remove_all(root_); }

    // Without the fake, a child gets the scratch directories but neither the preloaded library nor
    // the fake sysfs tree, and so looks at the machine's own cameras.
    std::map<std::string, std::string> environment(bool withFake) const {
        std::map<std::string, std::string> environment{
            {"HOME", root_.string()},
            {"FC_DATA_DIR", (root_ / "data").string()},
            {"USBCAMSIM_CONTROL_DIR", (root_ / "control").string()},
        };
        if (withFake) {
            environment["USBCAMSDK_SYSFS_ROOT"] = sysfsRoot_.empty() ? sysfs_.root() : sysfsRoot_;
            environment["LD_PRELOAD"] = FAKE_VIDEO_NODE_PATH;
            environment["FAKE_V4L2_FRAME"] = (root_ / "frame.jpg").string();
            environment["FAKE_V4L2_CONTROL"] = (root_ / "fake-control").string();
        }
        // Handed on when they are set; a variable that is not set stays out and does not become an
        // empty one.
        for (const char *name :
             {"PATH", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "DISPLAY"})
            if (const char *value = getenv(name)) environment[name] = value;
        const char *asan = getenv("ASAN_OPTIONS");
        // AddressSanitizer stops a program at its start when its runtime is not the first library
        // loaded, and a preloaded library comes before it. The option turns that check off. It is
        // appended last so that the options of the test run stay in force beside it.
        environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        return environment;
    }

    fs::path root_;
    FakeSysfs sysfs_;
    std::string sysfsRoot_;  // another tree than sysfs_, when set
    std::vector<unsigned char> frame_;
};

// A camera named "UVC Camera" is collected from too: its default mode (YUY2 576x720) is
// refused, the first listed mode (MJPEG 1280x720) accepted, and the source stream type YUY2
// that follows does not change the stream.
TEST_F(RealCameraToolsTest, FcCollectListsTheFakeCameraAndSavesItsOwnMjpegFrame) {
    for (const std::string product : {"Desk Camera", "UVC Camera"}) {
        SCOPED_TRACE(product);
        // A new tree for each product name; in a shared one the second round would find the nodes
        // of the first camera as well.
        FakeSysfs sysfs;
        sysfsRoot_ = sysfs.root();
        FakeUsbDevice camera;
        camera.manufacturer = "Example Optics";
        camera.product = product;
        camera.serial = "DESK-0001";
        sysfs.addNode("video0", camera, "1.0", 0);
        sysfs.addNode("video1", camera, "1.0", 1);  // its metadata node (not faked: no open)

        const fctest::ProcessResult list =
            fctest::runProcess(FC_COLLECT_PATH, {"list"}, environment(true), root_, kLimit);
        ASSERT_TRUE(list.finishedInTime);
        ASSERT_EQ(list.exitCode, 0) << list.err;
        const auto lines = linesOf(list.out);
        // The header and one row: the camera has two nodes but must be listed once.
        ASSERT_EQ(lines.size(), 2u) << "the real camera alone, no default virtual camera:\n"
                                    << list.out;
        EXPECT_EQ(fields(lines[0]).back(), "DEVICE NODE");
        EXPECT_EQ(fields(lines[1]), (std::vector<std::string>{"Example Optics", product,
                                                              "DESK-0001", "1", "/dev/video0"}));
        const fctest::ProcessResult json = fctest::runProcess(FC_COLLECT_PATH, {"list", "--json"},
                                                              environment(true), root_, kLimit);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_NE(json.out.find("\"deviceNode\": \"/dev/video0\""), std::string::npos) << json.out;

        // Emptied so that the single picture counted below belongs to this round. The tool has to
        // create the directory again itself.
        fs::remove_all(root_ / "pictures");
        const fctest::ProcessResult capture =
            fctest::runProcess(FC_COLLECT_PATH, {"capture", "--out", (root_ / "pictures").string()},
                               environment(true), root_, kLimit);
        ASSERT_TRUE(capture.finishedInTime);
        ASSERT_EQ(capture.exitCode, 0) << capture.out << capture.err;
        std::vector<fs::path> pictures;
        for (const auto &entry : fs::directory_iterator(root_ / "pictures"))
            pictures.push_back(entry.path());
        ASSERT_EQ(pictures.size(), 1u) << capture.out;
        EXPECT_EQ(readFile(pictures[0]), frame_) << "the camera's own bytes, not a re-encoding";
    }
}

// A camera without MJPEG: its first listed mode (YUY2 1280x720) is taken and the snapshot is
// a JPEG encoded from the frame, of the frame's size.
TEST_F(RealCameraToolsTest, AYuy2CameraGivesAJpegOfItsFrameSize) {
    FakeUsbDevice camera;
    sysfs_.addNode("video0", camera, "1.0", 0);
    auto env = environment(true);
    // The variable is added to this test's copy of the environment, so the other tests keep the
    // MJPEG camera.
    env["FAKE_V4L2_YUYV"] = "1";
    const fctest::ProcessResult capture = fctest::runProcess(
        FC_COLLECT_PATH, {"capture", "--out", (root_ / "pictures").string()}, env, root_, kLimit);
    ASSERT_TRUE(capture.finishedInTime);
    ASSERT_EQ(capture.exitCode, 0) << capture.out << capture.err;
    std::vector<fs::path> pictures;
    for (const auto &entry : fs::directory_iterator(root_ / "pictures"))
        pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 1u);
    // Compared by size and not by bytes, because the picture has been encoded anew from the raw
    // frame and has no original to match.
    const auto decoded = decode(readFile(pictures[0]));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 1280);
    EXPECT_EQ(decoded->height, 720);
}

TEST_F(RealCameraToolsTest, RealCamerasComeFirstAndVirtualOnesFromTheDevicesFileBesideThem) {
    FakeUsbDevice camera;
    camera.serial = "REAL-1";
    sysfs_.addNode("video0", camera, "1.0", 0);
    std::ofstream(root_ / "devices.json")
        << R"({"cameras": [{"serialNumber": "VIRT-1", "vid": "0x1d6b", "pid": "0x0102",
               "modes": [{"format": 101, "width": 640, "height": 480, "frameRates": [30]}]}]})";
    // The settings of a case are laid over the normal environment. With real cameras switched off
    // and no devices file, the default virtual camera VCAM0001 appears; the other two cases show
    // that a devices file takes its place, and that a real camera is listed before the virtual
    // one.
    struct Case {
        const char *what;
        std::map<std::string, std::string> settings;
        std::vector<std::string> serials;
    } cases[] = {
        {"real and virtual",
         {{"USBCAMSIM_DEVICES", (root_ / "devices.json").string()}},
         {"REAL-1", "VIRT-1"}},
        {"real cameras off", {{"USBCAMSDK_V4L2", "0"}}, {"VCAM0001"}},
        {"real off, devices file",
         {{"USBCAMSDK_V4L2", "0"}, {"USBCAMSIM_DEVICES", (root_ / "devices.json").string()}},
         {"VIRT-1"}},
    };
    for (const Case &c : cases) {
        auto env = environment(true);
        for (const auto &[name, value] : c.settings) env[name] = value;
        const fctest::ProcessResult list =
            fctest::runProcess(FC_COLLECT_PATH, {"list"}, env, root_, kLimit);
        ASSERT_EQ(list.exitCode, 0) << c.what << list.err;
        std::vector<std::string> serials;
        const auto lines = linesOf(list.out);
        std::vector<std::string> nodes;
        // Starts at 1 to leave out the header.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto row = fields(lines[i]);
            // The serial number is the third column. at() throws on a shorter row, so an
            // unexpected table fails the test and is not read past its end.
            serials.push_back(row.at(2));
            // The node is the fifth field and is missing from rows without one, so an empty string
            // stands in and nodes keeps the same length as serials.
            nodes.push_back(row.size() > 4 ? row[4] : "");
        }
        EXPECT_EQ(serials, c.serials) << c.what;
        // Only a real camera has a device node; a list of virtual ones has no such column.
        EXPECT_EQ(nodes.front(), c.serials.front() == "REAL-1" ? "/dev/video0" : "") << c.what;
        EXPECT_EQ(lines.front().find("DEVICE NODE") != std::string::npos,
                  c.serials.front() == "REAL-1")
            << c.what;
    }
}

// Each fault reaches the SDK log with its own code and text, and the tool ends with an error
// that names the cause (the camera SDK's code and text with it) instead of hanging or crashing.
TEST_F(RealCameraToolsTest, FaultsOfTheCameraAreReportedWithTheirOwnCodes) {
    FakeUsbDevice camera;
    sysfs_.addNode("video0", camera, "1.0", 0);
    // A fault is checked at two levels, with separate numbers: the SDK's error in its log and the
    // tool's own code on standard error. A busy camera is error 19 for the SDK in both cases, but
    // the tool ends with code 20 when opening fails and with code 18 when the buffers are refused.
    struct Case {
        const char *setting;
        int error;
        const char *logged;
        const char *told;  // what fc-collect's failure line says
    } cases[] = {
        {"FAKE_V4L2_OPEN_ERRNO", EACCES,
         "error 20: no permission to open the camera: add the "
         "user to the video group",
         "code 20, no permission to open camera DESK-0001 (add the user to the video group and "
         "log in again); camera SDK error 20: "},
        {"FAKE_V4L2_OPEN_ERRNO", EBUSY, "error 19: the camera is busy",
         "code 20, camera DESK-0001 is in use by another program (close it and try again); "
         "camera SDK error 19: the camera is busy"},
        {"FAKE_V4L2_REQBUFS_ERRNO", EBUSY, "error 19: the camera is busy",
         "code 18, camera DESK-0001 is in use by another program (close it and try again)"},
        {"FAKE_V4L2_STREAMON_ERRNO", ENOSPC, "error 21: not enough USB bandwidth",
         "code 18, not enough USB bandwidth for camera DESK-0001, also at its smaller MJPEG "
         "modes"},
        {"FAKE_V4L2_SFMT_ERRNO", EIO, "error 23: the camera's driver refused a request",
         "code 20, the driver of camera DESK-0001 refused the request"},
        {"FAKE_V4L2_NV12", 1, "error 7: the camera does not list this video mode",
         "code 20, camera DESK-0001 offers no format that can be used (MJPEG or YUYV); camera SDK "
         "error 7"},
        {"FAKE_V4L2_SILENT", 1, "error 22: the camera sent no frame",
         "code 19, camera DESK-0001 sent no picture in time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting + std::string("=") + std::to_string(c.error));
        // The logs of the case before are removed. Otherwise a message left there, such as the
        // error 19 that two cases share, could satisfy the search below.
        fs::remove_all(root_ / "data");
        fs::create_directory(root_ / "data");
        auto env = environment(true);
        // For the ERRNO settings this is the errno value as a decimal number; for the last two
        // cases the 1 merely switches the behaviour on.
        env[c.setting] = std::to_string(c.error);
        const fctest::ProcessResult capture =
            fctest::runProcess(FC_COLLECT_PATH, {"capture", "--out", (root_ / "pictures").string()},
                               env, root_, kLimit);
        ASSERT_TRUE(capture.finishedInTime);
        EXPECT_NE(capture.exitCode, 0) << capture.out;
        // A failed capture must not leave a file behind, not even an incomplete one. The directory
        // is not emptied between cases, so a stray picture would fail the later ones too.
        EXPECT_TRUE(fs::is_empty(root_ / "pictures"));
        EXPECT_NE(capture.err.find(c.told), std::string::npos) << capture.err;
        std::string log;
        // Joins the files found there, so the test does not depend on their names or number. If
        // the SDK wrote no log directory, the iterator throws and the case fails.
        for (const auto &entry : fs::directory_iterator(root_ / "data" / "USBCameraSDKLog")) {
            const auto bytes = readFile(entry.path());
            log.append(bytes.begin(), bytes.end());
        }
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(RealCameraToolsTest, ALoginSurvivesUnplugAndReplugOfItsCamera) {
    // The probe takes the output directory as its argument and needs FAKE_V4L2_CONTROL, which
    // environment(true) sets. The sysfs tree named there is not the one it uses: it builds its own
    // and points the variable at that before the first SDK call.
    const fctest::ProcessResult probe = fctest::runProcess(
        SDK_UNPLUG_PROBE_PATH, {(root_ / "pictures").string()}, environment(true), root_, kLimit);
    ASSERT_TRUE(probe.finishedInTime);
    EXPECT_EQ(probe.exitCode, 0) << probe.out << probe.err;
    // The exit code alone would do for a failed step; the two texts make sure that the probe
    // really got through the re-plug and the hot-plug part.
    EXPECT_NE(probe.out.find("ok re-plugged: the same login works"), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("ok hot-plug monitor: pulled out and plugged in"), std::string::npos)
        << probe.out;
    // Taken through the login from before the unplug. Equal bytes show that the stream started
    // after the re-plug delivers the camera's picture unchanged.
    EXPECT_EQ(readFile(root_ / "pictures" / "after.jpg"), frame_);
}

// The real camera of this machine, when it has one: listed with its identity, and one picture
// captured that decodes to a JPEG.
TEST_F(RealCameraToolsTest, ARealCameraOfThisMachineListsAndCaptures) {
    bool any = false;
    std::error_code error;
    // With an error_code a missing directory gives an empty range and no exception, so a machine
    // without V4L2 ends in the skip below.
    for (const auto &entry : fs::directory_iterator("/sys/class/video4linux", error)) {
        (void)entry;
        any = true;
    }
    if (!any)
        GTEST_SKIP() << "no V4L2 device in /sys/class/video4linux: this machine has no camera "
                        "to test with";
    auto env = environment(false);
    env["USBCAMSIM_DEVICES"] = "";
    const fctest::ProcessResult list =
        fctest::runProcess(FC_COLLECT_PATH, {"list"}, env, root_, kLimit);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    if (linesOf(list.out).size() < 2 || fields(linesOf(list.out)[1]).at(0) == "FaceCollection")
        GTEST_SKIP() << "V4L2 devices exist but none is a usable USB capture camera:\n" << list.out;
    const fctest::ProcessResult capture = fctest::runProcess(
        FC_COLLECT_PATH, {"capture", "--out", (root_ / "pictures").string()}, env, root_, kLimit);
    ASSERT_EQ(capture.exitCode, 0) << capture.out << capture.err;
    std::vector<fs::path> pictures;
    for (const auto &entry : fs::directory_iterator(root_ / "pictures"))
        pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 1u) << "one picture, as asked for:\n" << capture.out << capture.err;
    // What the camera sees is unknown, so the test can ask no more than that the picture decodes.
    EXPECT_TRUE(decode(readFile(pictures[0]))) << pictures[0];
}

}  // namespace
}  // namespace fakev4l2
