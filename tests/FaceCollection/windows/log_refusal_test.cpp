// A refused data directory (Windows): the log writer keeps no file, and the refusal and its
// cause reach standard error once. A process of its own: the file is chosen at the first
// record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "services/HostLog.h"
#include "support/Environment.h"
#include "support/TemporaryDirectory.h"

namespace {

TEST(LogRefusalTest, ARefusedDataDirectoryIsNamedOnStandardErrorOnce) {
    fctest::TemporaryDirectory scratch("fc-log-refusal");
    const std::filesystem::path errors = scratch.path() / "stderr.txt";
    fctest::setEnvironment("FC_DATA_DIR", "C:\\");

    std::fflush(stderr);
    const int saved = ::_dup(2);
    const int file = ::_open(errors.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::_dup2(file, 2);
    for (int i = 0; i < 3; ++i) services::logInfo("", "a record", FC_LOG_LOCATION);
    std::fflush(stderr);
    ::_dup2(saved, 2);
    ::_close(file);
    ::_close(saved);

    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string line =
        "FaceCollection: no log file: the data directory C:\\ is refused: it is the root of a "
        "drive";
    size_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++found;
    }
    EXPECT_EQ(1u, found) << text;
}

}  // namespace
