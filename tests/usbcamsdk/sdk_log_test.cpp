// The SDK's own log file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sdk_fixture.h"

namespace sdktest {
namespace {

std::vector<std::string> logLines(const std::string &directory) {
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
}

class SdkLogTest : public SdkTest {};

TEST_F(SdkLogTest, WritesOneTimedLinePerCallIntoAFileInTheDirectory) {
    TempDir dir;
    const std::string logDir = dir.file("nested/logs");
    ASSERT_NE(USB_SetLogToFile(3, logDir.c_str(), 0), 0) << USB_GetLastError();
    EXPECT_EQ(usbsim::calls().back().text, logDir);
    EXPECT_EQ(usbsim::calls().back().intArgument, 3);
    loginDefault();
    USB_Logout(7);
    const auto lines = logLines(logDir);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("USB_SetLogToFile"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("INFO"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("USB_Login"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("ERROR"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("USB_Logout handle=7"), std::string::npos) << lines[2];
    // "YYYY-MM-DD HH:MM:SS.mmm " starts every line.
    for (const std::string &line : lines) {
        ASSERT_GT(line.size(), 24u);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], ' ');
        EXPECT_EQ(line[13], ':');
        EXPECT_EQ(line[19], '.');
    }
}

TEST_F(SdkLogTest, LevelOneKeepsOnlyFailures) {
    TempDir dir;
    ASSERT_NE(USB_SetLogToFile(1, dir.path().c_str(), 1), 0);
    loginDefault();
    USB_Logout(9);
    const auto lines = logLines(dir.path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("USB_Logout"), std::string::npos);
}

TEST_F(SdkLogTest, AnUnusableDirectoryIsRefused) {
    TempDir dir;
    const std::string file = dir.write("plain-file", "x");
    EXPECT_EQ(USB_SetLogToFile(3, file.c_str(), 0), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_LOG_DIRECTORY);
    EXPECT_EQ(USB_SetLogToFile(3, (file + "/below").c_str(), 0), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_LOG_DIRECTORY);
#ifndef _WIN32  // a directory's read-only attribute does not keep files out on Windows
    if (geteuid() != 0) {
        const std::string locked = dir.file("locked");
        ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
        EXPECT_EQ(USB_SetLogToFile(3, locked.c_str(), 0), 0);
        EXPECT_EQ(USB_GetLastError(), USB_ERROR_LOG_DIRECTORY);
    }
    // A link at the directory's name would lead the log's writes and deletes elsewhere.
    const std::string elsewhere = dir.file("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const std::string linked = dir.file("linked");
    ASSERT_EQ(symlink(elsewhere.c_str(), linked.c_str()), 0);
    for (const std::string &path : {linked, linked + "/"}) {
        EXPECT_EQ(USB_SetLogToFile(3, path.c_str(), 0), 0) << path;
        EXPECT_EQ(USB_GetLastError(), USB_ERROR_LOG_DIRECTORY) << path;
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
#endif
    EXPECT_EQ(USB_SetLogToFile(3, nullptr, 0), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
}

#ifndef _WIN32  // a directory's read-only attribute does not keep files out on Windows
// The read-only directory where the suite runs as root, who writes anywhere: the SDK runs in a
// process of its own as the user nobody (65534), who owns the directory and may not write to it.
TEST_F(SdkLogTest, AReadOnlyDirectoryIsRefusedWhenTheSuiteRunsAsRoot) {
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: AnUnusableDirectoryIsRefused checks the read-only directory "
                        "in this process";
    TempDir dir;
    // The probe and the SDK run from a copy in the directory: the build tree may lie where
    // nobody cannot reach it (a checkout in a private directory).
    namespace fs = std::filesystem;
    const fs::path bin = dir.file("bin");
    fs::create_directory(bin);
    fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(LOG_DIRECTORY_PROBE, bin / "probe");
    fs::copy_file(SDK_LIBRARY_FILE, bin / SDK_LIBRARY_SONAME);
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(locked.c_str(), kNobody, kNobody), 0);
    const std::string uid = std::to_string(kNobody);
    const ProcessResult probe =
        runProcess({"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                    (bin / "probe").string(), locked},
                   {"USBCAMSIM_CONTROL_DIR=" + dir.file("control"), "HOME=" + dir.path(),
                    "LD_LIBRARY_PATH=" + bin.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.out << probe.err;
    EXPECT_EQ(probe.out, "log=0 error=" + std::to_string(USB_ERROR_LOG_DIRECTORY) + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}
#endif

}  // namespace
}  // namespace sdktest
