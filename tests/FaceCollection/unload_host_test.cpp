// dlclose of the component while a collection runs, in a host that has no link to the camera
// SDK (POSIX: dlopen and dlclose; the Windows build checks unloading in unload_test.cpp).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

pid_t spawnClient(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The SDK's threads and the event relay must not run in unmapped code.
TEST(UnloadHostTest, UnloadingWhileCollectingDoesNotCrashTheHost) {
    const fs::path root = fs::temp_directory_path() / ("fc-unload-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "control");
    fs::permissions(root / "control", fs::perms(0700));
    fs::create_directories(root / "data");
    std::ofstream(root / "camera.json")
        << R"({"serialNumber": "LATE-1", "vid": 1, "pid": 2, "deviceType": 1,
              "modes": [{"format": 101, "width": 640, "height": 480, "frameRates": [30]}]})";
    ::setenv("FC_DATA_DIR", (root / "data/").c_str(), 1);
    ::setenv("USBCAMSIM_CONTROL_DIR", (root / "control").c_str(), 1);
    ::setenv("USBCAMSDK_V4L2", "0", 1);
    ::unsetenv("USBCAMSIM_DEVICES");
    ::unsetenv("LOG4CXX_CONFIGURATION");
    const pid_t host = spawnClient(
        {FC_DLCLOSE_HOST, FC_UNLOAD_CLIENT, USBCAM_SIM, (root / "camera.json").string()});
    ASSERT_GT(host, 0);
    EXPECT_EQ(0, exitStatusOf(host)) << "128 + signal number when the host crashed";
    fs::remove_all(root);
}

}  // namespace
