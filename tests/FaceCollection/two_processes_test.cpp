// Two client processes capture at once from one data directory: the capture lock keeps each
// one's purge away from the other's picture, so neither loses one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/ChildProcess.h"
#include "support/Environment.h"
#include "support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;

// This process's environment with a data directory and a control directory of the client's
// own, the virtual cameras only and no log configuration.
std::map<std::string, std::string> clientEnvironment(const fs::path &root,
                                                     const std::string &control) {
    std::map<std::string, std::string> environment = fctest::currentEnvironment();
    environment["FC_DATA_DIR"] = (root / "data" / "").string();
    environment["USBCAMSIM_CONTROL_DIR"] = (root / control).string();
    environment["USBCAMSDK_V4L2"] = "0";
    environment.erase("LOG4CXX_CONFIGURATION");
    environment.erase("USBCAMSIM_DEVICES");
    return environment;
}

TEST(TwoProcessesTest, CapturesOnOneDataDirectoryNeverLoseAPicture) {
    const fctest::TemporaryDirectory root("fc-two");
    for (const char *directory : {"data", "control-a", "control-b"}) {
        fs::create_directories(root.path() / directory);
    }
    const std::string count = std::to_string(FC_TWO_PROCESSES_CAPTURES);
    fctest::ChildProcess first(FC_CAPTURE_CLIENT, {count},
                               clientEnvironment(root.path(), "control-a"), root.path());
    fctest::ChildProcess second(FC_CAPTURE_CLIENT, {count},
                                clientEnvironment(root.path(), "control-b"), root.path());
    const fctest::ProcessResult a = first.finish(std::chrono::seconds(120));
    const fctest::ProcessResult b = second.finish(std::chrono::seconds(120));
    EXPECT_TRUE(a.finishedInTime && b.finishedInTime);
    EXPECT_EQ(0, a.exitCode) << "captures failed or pictures lost in the first client:\n" << a.err;
    EXPECT_EQ(0, b.exitCode) << "captures failed or pictures lost in the second client:\n" << b.err;
}

}  // namespace
