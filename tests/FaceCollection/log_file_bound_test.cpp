// The default log file (no log4cxx configuration) stays within its size bound however much is
// logged, and it is private. A process of its own: no other appender may be set up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "services/HostLog.h"

namespace {

namespace fs = std::filesystem;

TEST(LogFileBoundTest, LoggingInALoopStaysWithinTheBoundAndTheFileIsPrivate) {
    const fs::path data =
        fs::temp_directory_path() / ("fc-log-bound-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    ::setenv("FC_DATA_DIR", (data.string() + "/").c_str(), 1);
    ::unsetenv("LOG4CXX_CONFIGURATION");

    const std::string message(900, 'm');
    std::uintmax_t logged = 0;
    for (int i = 0; logged < 48u * 1024 * 1024; ++i) {
        services::logInfo("", message + std::to_string(i), FC_LOG_LOCATION);
        logged += message.size() + 80;
    }
    std::uintmax_t total = 0;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(data)) {
        if (entry.path().filename().string().rfind("FaceCollection.log", 0) != 0) continue;
        total += entry.file_size();
        ++files;
    }
    EXPECT_LE(files, 6);
    EXPECT_LE(total, 6u * 5 * 1024 * 1024 + 64 * 1024) << "bytes in all log files";
    EXPECT_GE(total, 20u * 1024 * 1024) << "the log was written";
    struct stat status {};
    ASSERT_EQ(0, ::stat((data / "FaceCollection.log").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
    fs::remove_all(data);
}

}  // namespace
