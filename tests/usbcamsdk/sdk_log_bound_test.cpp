// The SDK log's bounds: however much is logged and however many processes left files behind,
// the SDK's log files stay within their count and total size; every line is one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/sdk_log.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

namespace fs = std::filesystem;
using usbcam::SdkLog;

class SdkLogBoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sdk-log-bound-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    struct Usage {
        std::size_t files = 0;
        std::uintmax_t bytes = 0;
    };
    Usage usage() const {
        Usage usage;
        for (const auto &entry : fs::directory_iterator(dir_)) {
            ++usage.files;
            usage.bytes += entry.file_size();
        }
        return usage;
    }
    fs::path dir_;
};

TEST_F(SdkLogBoundTest, LoggingInALoopStaysWithinCountAndTotalSize) {
    SdkLog log;
    ASSERT_EQ(0u, log.open(3, dir_.string(), false));
    const std::string text(900, 't');
    for (int i = 0; i < 60000; ++i) log.write(usbcam::kLogInfo, text);  // about 56 MiB
    const Usage used = usage();
    EXPECT_LE(used.files, SdkLog::kKeptFiles);
    EXPECT_LE(used.bytes, SdkLog::kMaxTotalBytes + 4096);
    EXPECT_GE(used.bytes, 20u * 1024 * 1024) << "the log was written";
#ifndef _WIN32  // the Windows build gives the file no access rules of its own
    struct stat status {};
    ASSERT_EQ(0, ::stat(log.path().c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
#else
    EXPECT_TRUE(fs::is_regular_file(log.path()));
#endif
}

TEST_F(SdkLogBoundTest, FilesLeftByEarlierProcessesAreDeletedOldestFirst) {
    const std::string megabyte(1024 * 1024, 'o');
    for (int i = 0; i < 30; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "usbcamsdk-20260101-0000%02d-1-0.log", i);
        std::ofstream(dir_ / name) << megabyte << megabyte;
    }
    std::ofstream(dir_ / "notes.txt") << "not a log of the SDK";
    SdkLog log;
    ASSERT_EQ(0u, log.open(3, dir_.string(), false));
    EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "usbcamsdk-20260101-000029-1-0.log")) << "the newest stays";
    EXPECT_FALSE(fs::exists(dir_ / "usbcamsdk-20260101-000000-1-0.log")) << "the oldest goes";
    EXPECT_LE(usage().files, SdkLog::kKeptFiles + 1);
}

TEST_F(SdkLogBoundTest, ControlCharactersCannotForgeALineAndLongTextIsCut) {
    SdkLog log;
    ASSERT_EQ(0u, log.open(3, dir_.string(), false));
    log.write(usbcam::kLogInfo, "serial SN-1\n2026-01-01 00:00:00.000 ERROR forged\x1B[2J");
    log.write(usbcam::kLogInfo, std::string(5000, 'x'));
    std::ifstream in(log.path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos,
              lines[0].find("SN-1\\x0A2026-01-01 00:00:00.000 ERROR forged\\x1B[2J"));
    EXPECT_LE(lines[1].size(), 1024u + 40);
}

#ifndef _WIN32  // an open file cannot be deleted there, and Wine makes no links

std::string textOf(const fs::path &path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Old SDK log files of 1 MiB, named oldest first, more than the bounds keep.
void leaveOldLogs(const fs::path &directory, int count) {
    const std::string megabyte(1024 * 1024, 'o');
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "usbcamsdk-20200101-0000%02d-1-0.log", i);
        std::ofstream(directory / name) << megabyte;
    }
}

std::size_t filesIn(const fs::path &directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

// A log file deleted while it is written is followed by a new one: the records stay visible
// and the bounds count them.
TEST_F(SdkLogBoundTest, ALogDeletedWhileOpenIsFollowedByANewFile) {
    SdkLog log;
    ASSERT_EQ(0u, log.open(3, dir_.string(), false));
    log.write(usbcam::kLogInfo, "before the delete");
    const std::string deleted = log.path();
    ASSERT_TRUE(fs::remove(deleted));
    log.write(usbcam::kLogInfo, "after the delete");
    EXPECT_NE(log.path(), deleted);
    EXPECT_NE(textOf(log.path()).find("after the delete"), std::string::npos);
    EXPECT_EQ(1u, filesIn(dir_));
}

// Nothing is written or deleted outside the log directory through a link: not at the
// directory's name when it is opened, not after it was swapped for a link, not through a link
// among its files.
TEST_F(SdkLogBoundTest, LinksLeadNoWriteOrDeleteOutsideTheDirectory) {
    const fs::path outside = dir_ / "outside";
    fs::create_directory(outside);
    leaveOldLogs(outside, 12);
    std::ofstream(outside / "victim.log") << "kept";
    const fs::path logs = dir_ / "logs";

    SdkLog linked;
    fs::create_directory_symlink(outside, logs);
    EXPECT_EQ(unsigned(USB_ERROR_LOG_DIRECTORY), linked.open(3, logs.string(), false));
    EXPECT_EQ(13u, filesIn(outside)) << "opened through the link";
    fs::remove(logs);

    fs::create_directory(logs);
    fs::create_symlink(outside / "victim.log", logs / "usbcamsdk-20190101-000000-1-0.log");
    leaveOldLogs(logs, 12);
    SdkLog log;
    ASSERT_EQ(0u, log.open(3, logs.string(), false));
    EXPECT_EQ("kept", textOf(outside / "victim.log"));
    EXPECT_TRUE(fs::is_symlink(logs / "usbcamsdk-20190101-000000-1-0.log"));
    // The directory swapped for a link to outside, then a roll-over.
    fs::rename(logs, dir_ / "moved");
    fs::create_directory_symlink(outside, logs);
    const std::string text(900, 'r');
    for (int i = 0; i < 5000; ++i) log.write(usbcam::kLogInfo, text);  // more than one file
    EXPECT_EQ(13u, filesIn(outside)) << "written or deleted through the link";
    EXPECT_EQ("kept", textOf(outside / "victim.log"));
    EXPECT_EQ(fs::path(log.path()).parent_path(), logs) << "the path names the directory given";
    EXPECT_TRUE(fs::exists(dir_ / "moved" / fs::path(log.path()).filename()));
}

#endif

}  // namespace
