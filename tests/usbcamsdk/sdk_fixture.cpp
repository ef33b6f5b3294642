// sdk_fixture.cpp - shared helpers of the SDK tests.
#include "sdk_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace sdktest {

TempDir::TempDir() {
    char pattern[] = "/tmp/usbcamsdk-case-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string &name, const std::string &text) const {
    const std::string path = file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

namespace {
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &extraEnvironment) {
    TempDir outputs;
    const std::string outPath = outputs.file("out");
    const std::string errPath = outputs.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string &extra : extraEnvironment)
            replaced = replaced ||
                       text.substr(0, text.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    for (const std::string &entry : environment) env.push_back(const_cast<char *>(entry.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    ProcessResult result;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = std::string("spawn failed: ") + std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

usbsim::CameraSpec camera(const std::string &serial, std::uint32_t vid, std::uint32_t pid) {
    usbsim::CameraSpec result = usbsim::defaultCamera();
    result.serialNumber = serial;
    result.vid = vid;
    result.pid = pid;
    return result;
}

USB_LOGIN_INPUT_INFO loginInput(const usbsim::CameraSpec &camera) {
    USB_LOGIN_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.dwSize = sizeof input;
    input.dwTimeout = 5000;
    input.dwVID = camera.vid;
    input.dwPID = camera.pid;
    std::strncpy(input.szSerialNumber, camera.serialNumber.c_str(),
                 sizeof input.szSerialNumber - 1);
    input.byLoginMode = 1;
    return input;
}

int setConfig(int handle, unsigned int command, void *record, unsigned int size) {
    USB_CONFIG_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.lpInBuffer = record;
    input.dwInBufferSize = size;
    USB_CONFIG_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    return USB_SetDeviceConfig(handle, command, &input, &output);
}

int setMode(int handle, int format, unsigned width, unsigned height, unsigned frameRate) {
    USB_VIDEO_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.iFormatType = format;
    param.dwWidth = width;
    param.dwHeight = height;
    param.dwFrameRate = frameRate;
    return setConfig(handle, USB_SET_VIDEO_PARAM, &param, sizeof param);
}

int registerCallback(int handle, USB_EVENT_CALLBACK callback, void *user) {
    USB_EVENT_CALLBACK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.fnEventCallBack = callback;
    param.pUser = user;
    return setConfig(handle, USB_SET_EVENTCALLBACK, &param, sizeof param);
}

int startPreview(int handle, void *window) {
    USB_PREVIEW_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    param.hWindow = window;
    return USB_StartPreview(handle, &param);
}

int capture(int handle, const std::string &path) {
    USB_CAPTURE_PARAM param;
    std::memset(&param, 0, sizeof param);
    std::strncpy(param.szFilePath, path.c_str(), sizeof param.szFilePath - 1);
    return USB_Capture(handle, &param);
}

void EventLog::add(const Event &event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
}

std::vector<Event> EventLog::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool EventLog::waitFor(std::size_t count, int seconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return events_.size() >= count; });
}

int eventCallback(int handle, unsigned int event, void *detail, unsigned int status, void *user) {
    static_cast<EventLog *>(user)->add(
        Event{handle, event, status, detail, std::this_thread::get_id()});
    return 1;
}

void SdkTest::SetUp() {
    usbsim::recordCalls(true);  // the tests read the calls back
    usbsim::reset({usbsim::defaultCamera()});
    ASSERT_NE(USB_Init(), 0) << USB_GetLastError();
}

void SdkTest::TearDown() { usbsim::reset({}); }

int SdkTest::loginDefault() {
    USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
    USB_LOGIN_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    output.dwSize = sizeof output;
    return USB_Login(&input, &output);
}

int processThreads() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace sdktest
