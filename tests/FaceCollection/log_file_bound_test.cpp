// The default log file (no log4cxx configuration) stays within its size bound however much is
// logged, rolled over into five older files, and it is private. A process of its own: the file is
// chosen at the first record, and no other appender may be set up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "services/HostLog.h"
#include "support/Environment.h"
#include "support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;

TEST(LogFileBoundTest, LoggingInALoopStaysWithinTheBound) {
    const fctest::TemporaryDataEnvironment environment;
    fctest::unsetEnvironment("LOG4CXX_CONFIGURATION");
    const fs::path data = environment.dataDirectory();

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
    EXPECT_TRUE(fs::exists(data / "FaceCollection.log.5")) << "rolled over five times";
    EXPECT_FALSE(fs::exists(data / "FaceCollection.log.6"));
#ifndef _WIN32
    // Private to the user, the current file and those rolled over. (The Windows build gives
    // them no access rules of their own: they inherit the data directory's, the user's profile
    // by default.)
    for (const char *name : {"FaceCollection.log", "FaceCollection.log.1"}) {
        struct stat status {};
        ASSERT_EQ(0, ::stat((data / name).c_str(), &status)) << name;
        EXPECT_EQ(0600u, status.st_mode & 0777) << name;
    }
#endif
}

}  // namespace
