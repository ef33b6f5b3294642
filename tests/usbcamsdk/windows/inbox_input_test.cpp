// inbox_input_test.cpp (Windows) - what the SDK's inbox does with a request that it must not
// read: a link and a file larger than the request cap, each holding a request that would
// change the cameras if it were applied. On Windows the link is a symbolic link (a reparse
// point); under Wine, which cannot make one, it is a host symbolic link made by /bin/ln, which
// Wine shows as the plain file it points to.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "../sdk_fixture.h"

namespace sdktest {
namespace {

namespace fs = std::filesystem;

class InboxInputTest : public SdkTest {
  protected:
    static std::string control() { return std::getenv("USBCAMSIM_CONTROL_DIR"); }
    // This process's inbox in the control directory, made by USB_Init; "" when there is none.
    static std::string inbox() {
        const std::string prefix = "proc-" + std::to_string(::GetCurrentProcessId()) + "-";
        for (const auto &entry : fs::directory_iterator(control()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                return entry.path().string();
        return "";
    }
    static bool move(const std::string &from, const std::string &to) {
        return ::MoveFileExW(fs::path(from).wstring().c_str(), fs::path(to).wstring().c_str(), 0);
    }
    static std::string text(const std::string &path) {
        std::ifstream in(fs::path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Waits for the reply to the request name and returns it; "" when none came.
    static std::string replyTo(const std::string &name) {
        const std::string reply = inbox() + "\\done-" + name;
        for (int i = 0; i < 400 && !fs::exists(reply); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return text(reply);
    }
    // The host's path of a Windows path when this runs under Wine (Wine's own export), else "".
    static std::string hostPath(const std::string &path) {
        using UnixFileName = char *(CDECL *)(const wchar_t *);
        const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void *>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
        if (unixFileName == nullptr) return "";
        char *name = unixFileName(fs::path(path).wstring().c_str());
        if (name == nullptr) return "";
        const std::string result = name;
        ::HeapFree(::GetProcessHeap(), 0, name);
        return result;
    }
    static bool underWine() { return !hostPath("C:\\").empty(); }
    // A symbolic link at link to target: the host's under Wine, else a Windows one.
    static bool makeLink(const std::string &target, const std::string &link) {
        const std::string hostTarget = hostPath(target);
        if (hostTarget.empty()) {
            return ::CreateSymbolicLinkW(fs::path(link).wstring().c_str(),
                                         fs::path(target).wstring().c_str(),
                                         SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        }
        // Wine starts a host program without a Windows process to wait for or to report its
        // exit code: the link is looked for instead.
        startHostProgram({L"Z:\\bin\\ln", L"-s", fs::path(hostTarget).wstring(),
                          fs::path(hostPath(link)).wstring()});
        return waitUntil([&] { return fs::exists(link); });
    }
    // Removes a host link (under Wine only); false when there was none.
    static bool removeLink(const std::string &link) {
        if (!fs::exists(link)) return false;
        startHostProgram({L"Z:\\bin\\rm", fs::path(hostPath(link)).wstring()});
        return waitUntil([&] { return !fs::exists(link); });
    }
    // Starts a host program under Wine and waits for it at most a few seconds: Wine gives it no
    // Windows process whose end could be waited for, and a pipe to its output would stay open,
    // so the caller looks for the program's effect instead. Arguments carry no spaces.
    static void startHostProgram(const std::vector<std::wstring> &argv) {
        std::wstring commandLine;
        for (const std::wstring &argument : argv)
            commandLine += (commandLine.empty() ? L"" : L" ") + argument;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process))
            return;
        ::WaitForSingleObject(process.hProcess, 5000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    template <typename Condition>
    static bool waitUntil(Condition condition) {
        for (int i = 0; i < 400; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    static bool attached(const std::string &serial) {
        for (const auto &camera : usbsim::attachedCameras())
            if (camera.serialNumber == serial) return true;
        return false;
    }
};

// On Windows the link is claimed and refused; under Wine it is left where it is, unclaimed (a
// rename through Wine would move its target into the inbox). Either way its request is not
// applied and its target stays.
TEST_F(InboxInputTest, ALinkIsNotReadAndItsTargetStays) {
    ASSERT_FALSE(inbox().empty()) << "USB_Init made no inbox";
    TempDir dir;
    const std::string outside = dir.write("outside.json", R"({"action": "plug", "camera":
        {"serialNumber": "LINKED-1", "vid": 1, "pid": 2, "modes": []}})");
    const std::string content = text(outside);
    const std::string name = "req-1-1-1.json";
    const std::string link = inbox() + "\\" + name;
    ASSERT_TRUE(makeLink(outside, link));
    // A request handed in after the link is answered by a reading of the inbox that saw both.
    const std::string staged =
        dir.write("after.json", R"({"action": "unplug", "serialNumber": "NONE"})");
    ASSERT_TRUE(move(staged, inbox() + "\\req-1-1-9.json"));
    EXPECT_NE(replyTo("req-1-1-9.json").find("no camera with serial number NONE"),
              std::string::npos);
    EXPECT_FALSE(attached("LINKED-1")) << "the request behind the link was applied";
    EXPECT_EQ(text(outside), content) << "the link's target was moved or changed";
    if (underWine()) {
        EXPECT_TRUE(removeLink(link)) << "the link did not stay unclaimed";
    } else {
        EXPECT_NE(replyTo(name).find("cannot read the request"), std::string::npos);
    }
}

TEST_F(InboxInputTest, ARequestLargerThanTheCapIsNotRead) {
    ASSERT_FALSE(inbox().empty()) << "USB_Init made no inbox";
    TempDir dir;
    const std::string staged = dir.file("big.json");
    std::string request = R"({"action": "unplug", "serialNumber": "VCAM0001"})";
    request.resize(64 * 1024 + 1, ' ');  // one byte over the cap, still valid JSON
    std::ofstream(fs::path(staged), std::ios::binary) << request;
    const std::string name = "req-1-1-2.json";
    ASSERT_TRUE(move(staged, inbox() + "\\" + name));
    const std::string reply = replyTo(name);
    EXPECT_NE(reply.find("cannot read the request"), std::string::npos) << reply;
    EXPECT_TRUE(attached("VCAM0001"));

    // At the cap it is read and applied.
    request.resize(64 * 1024);
    std::ofstream(fs::path(staged), std::ios::binary) << request;
    ASSERT_TRUE(move(staged, inbox() + "\\req-1-1-3.json"));
    EXPECT_NE(replyTo("req-1-1-3.json").find("\"ok\":true"), std::string::npos);
    EXPECT_FALSE(attached("VCAM0001"));
}

}  // namespace
}  // namespace sdktest
