// The devices file, read once per process: each case runs the probe in a fresh process.
#include "sdk_fixture.h"

namespace sdktest {
namespace {

// Passes the path in the environment of the child process. The probe's output and error text come
// back as strings for the tests to search.
ProcessResult probe(const std::string &devicesFile) {
    return runProcess({DEVICES_PROBE}, {"USBCAMSIM_DEVICES=" + devicesFile});
}

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// occurs twice in "aaa". The prefixes searched for here cannot overlap themselves.
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(DevicesFile, TheExampleFileAttachesItsCameras) {
    const ProcessResult result = probe(std::string(EXAMPLES_DIR) + "/two-cameras.json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A good file must load without any message, warnings included.
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("init=1 error=0"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("count=2"), std::string::npos) << result.out;
    // The probe prints ids as four hex digits with leading zeros, so the expected text needs 0a01
    // and not a01. The device name that follows on the line is left unchecked.
    EXPECT_NE(result.out.find("device=DESK-0001 feed:0a01"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("device=DOOR-0002 1d6b:0104"), std::string::npos) << result.out;
}

TEST(DevicesFile, WithoutAFileTheDefaultCameraIsAttached) {
    const ProcessResult result = probe("");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("count=1"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("device=VCAM0001 1d6b:0102"), std::string::npos) << result.out;
}

TEST(DevicesFile, RelativePicturePathsAreTakenFromTheFilesDirectory) {
    TempDir dir;
    // Only the signature is real, so a successful start shows that loading does not decode the
    // picture. The space after the last \xff matters: without it the letter a would be read as
    // another digit of the escape.
    dir.write("face.jpg", "\xff\xd8\xff a JPEG signature; decoded when shown");
    // The picture is named without a directory and the probe is given no working directory, so a
    // lookup from the current directory would miss it and the start would fail.
    dir.write("devices.json", R"({"cameras": [{"serialNumber": "P1", "vid": 1, "pid": 2,
        "modes": [], "picture": "face.jpg"}]})");
    const ProcessResult result =
        runProcess({DEVICES_PROBE}, {"USBCAMSIM_DEVICES=" + dir.file("devices.json")});
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("init=1"), std::string::npos) << result.out;
}

TEST(DevicesFile, ABadFileNamesFileLineAndFieldOnceAndAttachesNothing) {
    struct Case {
        const char *what;
        const char *text;
        const char *expected;  // after "<path>:"
    };
    const Case cases[] = {
        {"syntax", "{\"cameras\": [\n  {\"serialNumber\": \"A\",\n   \"vid\": 1,\n  }\n]}\n",
         "4: not valid JSON"},
        {"vid mistyped",
         "{\n \"cameras\": [\n  {\n   \"serialNumber\": \"A\",\n   \"pid\": 2,\n   \"modes\": [],\n"
         "   \"vid\": true\n  }\n ]\n}\n",
         "7: cameras[0].vid: expected a number or a hex string"},
        {"bad hex",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": \"0xZZ\", \"pid\": 2,\n"
         " \"modes\": []}]}",
         "1: cameras[0].vid: expected a number or a hex string"},
        {"missing serial", "{\"cameras\": [\n {\"vid\": 1, \"pid\": 2, \"modes\": []}\n]}",
         "2: cameras[0].serialNumber: missing"},
        {"width out of range",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 2, \"modes\": [\n"
         "  {\"format\": 101, \"width\": 1280, \"height\": 720, \"frameRates\": [25]},\n"
         "  {\"format\": 101,\n   \"width\": 0, \"height\": 720, \"frameRates\": [25]}]}]}",
         "4: cameras[0].modes[1].width: out of range"},
        {"pid too big",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1,\n\"pid\": 70000, \"modes\": []}]}",
         "2: cameras[0].pid: out of range"},
        {"misspelt field",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 2, \"modes\": [\n"
         "  {\"format\": 101, \"width\": 64, \"height\": 48,\n   \"frameRate\": [25]}]}]}",
         "3: cameras[0].modes[0].frameRate: unknown field"},
        {"rate not a number",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 2, \"modes\": [\n"
         "  {\"format\": 101, \"width\": 64, \"height\": 48, \"frameRates\": [25,\n \"30\"]}]}]}",
         "3: cameras[0].modes[0].frameRates[1]: expected an integer"},
        {"duplicate serial",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 2, \"modes\": []},\n"
         "  {\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 3, \"modes\": []}]}",
         "2: cameras[1].serialNumber: duplicate serial number"},
        {"missing picture",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 2, \"modes\": [],\n"
         "  \"picture\": \"nowhere.jpg\"}]}",
         "2: cameras[0].picture: cannot read the picture file"},
        {"picture of an unknown format",
         "{\"cameras\": [{\"serialNumber\": \"A\", \"vid\": 1, \"pid\": 2, \"modes\": [],\n"
         "  \"picture\": \"notes.txt\"}]}",
         "2: cameras[0].picture: cannot show the picture file"},
        {"cameras not an array", "{\"cameras\": {}}", "1: cameras: expected an array"},
        {"empty file", "", "1: not valid JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each case has an empty directory and no file from the
        // case before.
        TempDir dir;
        // Written for every case, though only the unknown format case names it; nowhere.jpg must
        // stay absent for the missing picture case.
        dir.write("notes.txt", "plain text, no picture");
        const std::string path = dir.write("devices.json", c.text);
        const ProcessResult result = probe(path);
        // The probe returns 0 even when the SDK refuses to start, so another exit code means that
        // it crashed or did not run.
        EXPECT_EQ(result.exitCode, 0) << "the process must not die: " << result.err;
        const std::string message = "usbcamsdk: " + path + ":" + c.expected;
        EXPECT_EQ(occurrences(result.err, message), 1u) << result.err;
        // Counting the bare prefix also catches messages with other wording. The probe calls
        // USB_Init twice, so a count of one shows too that the second failure prints nothing.
        EXPECT_EQ(occurrences(result.err, "usbcamsdk: "), 1u) << "one message only: " << result.err;
        EXPECT_NE(result.out.find("init=0 error=18"), std::string::npos) << result.out;
        // The second start in the same process must fail with the same code, not fall back to the
        // default camera.
        EXPECT_NE(result.out.find("again=0 error=18"), std::string::npos) << result.out;
    }
}

TEST(DevicesFile, AMissingFileIsReportedToo) {
    const ProcessResult result = probe("/nonexistent/devices.json");
    EXPECT_EQ(result.exitCode, 0);
    // No line number follows the path here, unlike the messages about content, since there is no
    // text to point into.
    EXPECT_NE(result.err.find("usbcamsdk: /nonexistent/devices.json: cannot read"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("init=0 error=18"), std::string::npos);
}

}  // namespace
}  // namespace sdktest
