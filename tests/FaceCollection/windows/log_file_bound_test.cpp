// The log file (Windows form of log_file_bound_test.cpp): it stays within its size bound however
// much is logged. A process of its own: the file is chosen at the first record. The Linux form
// also checks the file's mode 0600; the Windows build gives the file no access rules of its
// own (it inherits those of the data directory, the user's profile by default).
#include <gtest/gtest.h>
#include <log4cxx/spi/location/locationinfo.h>
#include <windows.h>

#include <filesystem>

#include "services/HostLog.h"
#include "support/Environment.h"
#include "support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;

TEST(LogFileBoundTest, LoggingInALoopStaysWithinTheBound) {
    fctest::TemporaryDirectory data("fc-log-bound");
    fctest::setEnvironment("FC_DATA_DIR", data.path().string() + "\\");

    const std::string message(900, 'm');
    std::uintmax_t logged = 0;
    for (int i = 0; logged < 40u * 1024 * 1024; ++i) {
        services::logInfo("", message + std::to_string(i), LOG4CXX_LOCATION);
        logged += message.size() + 80;
    }
    std::uintmax_t total = 0;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(data.path())) {
        if (entry.path().filename().string().rfind("FaceCollection.log", 0) != 0) continue;
        total += entry.file_size();
        ++files;
    }
    EXPECT_LE(files, 6);
    EXPECT_LE(total, 6u * 5 * 1024 * 1024 + 64 * 1024) << "bytes in all log files";
    EXPECT_GE(total, 20u * 1024 * 1024) << "the log was written";
    EXPECT_TRUE(fs::exists(data.path() / "FaceCollection.log.5")) << "rolled over five times";
    EXPECT_FALSE(fs::exists(data.path() / "FaceCollection.log.6"));
}

}  // namespace
