// Two client processes capture at once from one data directory (Windows form of
// two_processes_test.cpp): the capture lock (LockFileEx) keeps each one's purge away from the
// other's picture, so neither loses one. The unload case of the Linux form is covered by
// unload_test.cpp here (LoadLibraryW/FreeLibrary; usbcam-sim is not built on Windows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"

namespace {

// The captures of each client: fewer than on Linux, to keep the run under Wine short.
constexpr int kCaptures = 6;

std::map<std::string, std::string> clientEnvironment(const fctest::TemporaryDirectory &root,
                                                     const std::string &control) {
    std::map<std::string, std::string> environment = {
        {"FC_DATA_DIR", (root.path() / "data").string() + "\\"},
        {"USBCAMSIM_CONTROL_DIR", (root.path() / control).string()},
        {"USBCAMSDK_V4L2", "0"},
    };
    for (const char *name : {"SystemRoot", "TEMP", "TMP"}) {
        if (const char *value = std::getenv(name)) environment[name] = value;
    }
    return environment;
}

TEST(TwoProcessesTest, CapturesOnOneDataDirectoryNeverLoseAPicture) {
    fctest::TemporaryDirectory root("fc-two");
    const std::string count = std::to_string(kCaptures);
    fctest::ChildProcess first(FC_CAPTURE_CLIENT, {count}, clientEnvironment(root, "control-a"),
                               root.path());
    fctest::ChildProcess second(FC_CAPTURE_CLIENT, {count}, clientEnvironment(root, "control-b"),
                                root.path());
    const fctest::ProcessResult a = first.finish(std::chrono::seconds(120));
    const fctest::ProcessResult b = second.finish(std::chrono::seconds(120));
    EXPECT_TRUE(a.finishedInTime && b.finishedInTime);
    EXPECT_EQ(0, a.exitCode) << "captures failed or pictures lost in the first client:\n" << a.err;
    EXPECT_EQ(0, b.exitCode) << "captures failed or pictures lost in the second client:\n" << b.err;
}

}  // namespace
