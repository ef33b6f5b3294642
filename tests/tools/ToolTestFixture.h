// ToolTestFixture.h - a private world for running fc-collect and usbcam-sim as processes.
#ifndef FC_TESTS_TOOLS_TOOLTESTFIXTURE_H
#define FC_TESTS_TOOLS_TOOLTESTFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"

namespace fctest {

using nlohmann::json;
namespace fs = std::filesystem;

// Long enough for a slow sanitizer build; a process still running after it has hung.
constexpr std::chrono::seconds kLimit{60};

// One camera of a devices file, with one 1280x720 mode.
inline json camera(const std::string &manufacturer, const std::string &name,
                   const std::string &serial, int type) {
    return {
        {"manufacturer", manufacturer},
        {"deviceName", name},
        {"serialNumber", serial},
        {"deviceType", type},
        {"vid", "0x1d6b"},
        {"pid", "0x0102"},
        {"modes", {{{"format", 101}, {"width", 1280}, {"height", 720}, {"frameRates", {30, 25}}}}}};
}

// The lines of a text, without their newlines.
inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Each test gets a directory of its own with the devices file, the library's data directory,
// the hot-plug control directory and the working directory of the tool.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = std::make_unique<TemporaryDirectory>("fc-collect-test");
        root_ = directory_->path();
        fs::create_directory(root_ / "data");
        fs::create_directory(root_ / "control");
    }
    void TearDown() override { directory_.reset(); }

    // Writes the devices file. A vector, as a braced list of one json would be that json.
    void attachCameras(const std::vector<json> &cameras) {
        json document = json::object();
        document["cameras"] = json(cameras);
        std::ofstream(root_ / "devices.json") << document.dump(2);
    }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> environment{
            {"HOME", root_.string()},
            {"FC_DATA_DIR", (root_ / "data").string()},
            {"USBCAMSIM_DEVICES", (root_ / "devices.json").string()},
            {"USBCAMSIM_CONTROL_DIR", (root_ / "control").string()},
            {"USBCAMSDK_V4L2", "0"},
        };
        for (const char *name :
             {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char *value = getenv(name)) environment[name] = value;
        }
#ifdef _WIN32
        // What a Windows program expects of every environment; the temporary directory is the
        // test's own.
        for (const char *name : {"SystemRoot", "SystemDrive", "windir"}) {
            if (const char *value = getenv(name)) environment[name] = value;
        }
        environment["TEMP"] = environment["TMP"] = root_.string();
#endif
        return environment;
    }

    ProcessResult fcCollect(const std::vector<std::string> &arguments,
                            const std::map<std::string, std::string> &extraEnvironment = {}) {
        auto environment = this->environment();
        for (const auto &[name, value] : extraEnvironment) environment[name] = value;
        return runProcess(FC_COLLECT_PATH, arguments, environment, root_, kLimit);
    }

#ifdef USBCAM_SIM_PATH
    ProcessResult usbcamSim(const std::vector<std::string> &arguments,
                            const std::map<std::string, std::string> &extraEnvironment = {},
                            std::chrono::seconds limit = kLimit) {
        auto environment = this->environment();
        for (const auto &[name, value] : extraEnvironment) environment[name] = value;
        return runProcess(USBCAM_SIM_PATH, arguments, environment, root_, limit);
    }
#endif

    std::unique_ptr<TemporaryDirectory> directory_;
    fs::path root_;
};

}  // namespace fctest

#endif
