// devices_paths_test.cpp (Windows) - a devices file named with Windows paths: a relative picture
// is taken from the file's directory (before the last separator, '\' or '/'), an absolute one
// with a drive as it stands. The probe runs in the test's working directory, where neither picture
// is. A control directory named outside ASCII is the one made.
#include <windows.h>

#include <filesystem>

#include "../sdk_fixture.h"

namespace sdktest {
namespace {

TEST(DevicesFileWindowsPaths, PicturesAreFoundFromBackslashPaths) {
    TempDir dir;
    std::string windowsDir = dir.path();
    for (char &c : windowsDir)
        if (c == '/') c = '\\';
    dir.write("face.jpg", "\xff\xd8\xff a JPEG signature; decoded when shown");
    struct Case {
        const char *what;
        std::string devicesFile;
        std::string picture;
    };
    const Case cases[] = {
        {"relative, file named with backslashes", windowsDir + "\\devices.json", "face.jpg"},
        {"absolute with a drive, file named with a slash", dir.file("devices.json"),
         windowsDir + "\\face.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string escaped;
        for (const char ch : c.picture)
            escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        dir.write("devices.json", R"({"cameras": [{"serialNumber": "P1", "vid": 1, "pid": 2,
            "modes": [], "picture": ")" +
                                      escaped + R"("}]})");
        const ProcessResult result =
            runProcess({DEVICES_PROBE}, {"USBCAMSIM_DEVICES=" + c.devicesFile});
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("init=1"), std::string::npos) << result.out;
    }
}

// The default control directory is under %TEMP%, which is not ASCII for a profile such as
// C:\Users\Jürgen: the SDK reads its environment in UTF-16 and makes the directory of that name.
TEST(DevicesFileWindowsPaths, ControlDirectoryOutsideAsciiIsTheOneNamed) {
    TempDir dir;
    const std::wstring named = std::filesystem::u8path(dir.path()).wstring() + L"\\J\u00fcrgen";
    ASSERT_TRUE(::CreateDirectoryW(named.c_str(), nullptr));
    const std::wstring control = named + L"\\control";
    const ProcessResult result = runProcess(
        {DEVICES_PROBE}, {"USBCAMSIM_CONTROL_DIR=" + std::filesystem::path(control).u8string(),
                          "USBCAMSIM_DEVICES="});
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("init=1"), std::string::npos) << result.out;
    const DWORD attributes = ::GetFileAttributesW(control.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        << "the control directory was not made where it was named";
}

}  // namespace
}  // namespace sdktest
