// ChildProcessTest.cpp - the Windows form of ChildProcess: what the child is given (arguments,
// exactly the environment, the working directory, stdin on NUL), both outputs, time limits,
// and console control events as SIGINT and SIGTERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <set>
#include <stdexcept>
#include <system_error>

#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"

namespace fctest {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr std::chrono::seconds kLimit{60};

bool underWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::vector<std::string> linesWith(const std::string &text, const std::string &prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

// A handle that sees the process end, whatever happens to the ChildProcess.
struct Watched {
    HANDLE handle;
    explicit Watched(pid_t pid)
        : handle(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {}
    ~Watched() {
        if (handle != nullptr) ::CloseHandle(handle);
    }
    bool ended() const { return ::WaitForSingleObject(handle, 5000) == WAIT_OBJECT_0; }
};

class ChildProcessTest : public ::testing::Test {
  protected:
    TemporaryDirectory directory_{"fc-child-process"};
};

TEST_F(ChildProcessTest, TheChildGetsExactlyItsArgumentsEnvironmentAndDirectory) {
    const std::vector<std::string> arguments = {"plain",
                                                "two words",
                                                "",
                                                "a\"quote",
                                                "ends with\\",
                                                "back\\\\slash \\\"q",
                                                "Gr\xC3\xBC\xC3\x9F"
                                                "e"};
    const std::map<std::string, std::string> environment = {
        {"FC_ONE", "1"}, {"FC_SPACED", "with space"}, {"FC_UTF8", "\xC3\xA9t\xC3\xA9"}};
    std::vector<std::string> command{"report"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProcessResult result =
        runProcess(FC_PROBE_PATH, command, environment, directory_.path(), kLimit);
    ASSERT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 7) << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(linesWith(result.out, "arg:"), arguments) << result.out;
    std::set<std::string> given;
    for (const auto &[name, value] : environment) given.insert(name + "=" + value);
    // Nothing of this process's environment (PATH, TEMP, ...): only what the system adds to
    // every process (Wine: its WINE... variables, SystemDrive and SystemRoot).
    std::set<std::string> seen;
    for (const std::string &entry : linesWith(result.out, "env:")) {
        const bool systems =
            underWine() && (entry.rfind("WINE", 0) == 0 || entry.rfind("SystemDrive=", 0) == 0 ||
                            entry.rfind("SystemRoot=", 0) == 0);
        if (!systems) seen.insert(entry);
    }
    EXPECT_EQ(seen, given) << result.out;
    const auto cwd = linesWith(result.out, "cwd:");
    ASSERT_EQ(cwd.size(), 1u) << result.out;
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(cwd[0]), directory_.path()))
        << cwd[0];
    // Text as a Windows program reads it: no CR before the line ends; stderr apart.
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    // stdin is open and a read returns at once (NUL is, under Wine, the host's /dev/null).
    EXPECT_THAT(result.err, MatchesRegex("stdin:read \\d+ bytes\n"));
}

TEST_F(ChildProcessTest, AProgramThatCannotStartThrows) {
    EXPECT_THROW(runProcess(directory_.path() / "missing.exe", {}, {}, directory_.path(), kLimit),
                 std::system_error);
}

TEST_F(ChildProcessTest, AChildPastItsLimitOrItsObjectIsKilled) {
    {
        ChildProcess child(FC_PROBE_PATH, {"plain"}, {}, directory_.path());
        Watched watched(child.pid());
        ASSERT_TRUE(child.waitForLine("ready", kLimit));
        // stdout stays open: no line beyond "ready" comes.
        EXPECT_FALSE(child.waitForLine("control", std::chrono::seconds(1)));
        const ProcessResult result = child.finish(std::chrono::seconds(1));
        EXPECT_FALSE(result.finishedInTime);
        EXPECT_TRUE(watched.ended());
    }
    std::unique_ptr<Watched> watched;
    {
        ChildProcess child(FC_PROBE_PATH, {"plain"}, {}, directory_.path());
        watched = std::make_unique<Watched>(child.pid());
        ASSERT_TRUE(child.waitForLine("ready", kLimit));
    }
    EXPECT_TRUE(watched->ended()) << "the destructor left the child running";
}

TEST_F(ChildProcessTest, SigintIsCtrlCOnTheChildsOwnConsole) {
    ChildProcess handled(FC_PROBE_PATH, {"wait"}, {}, directory_.path());
    ASSERT_TRUE(handled.waitForLine("ready", kLimit));
    handled.signal(SIGINT);
    const ProcessResult result = handled.finish(kLimit);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, HasSubstr("control 0\n"));

    // Without a handler, Ctrl+C ends the process (which would wait a minute and exit with 3),
    // reported as SIGINT (Wine 8 ends it with exit code 0 instead of STATUS_CONTROL_C_EXIT);
    // this test process, on its own console or none, goes on.
    ChildProcess plain(FC_PROBE_PATH, {"plain"}, {}, directory_.path());
    ASSERT_TRUE(plain.waitForLine("ready", kLimit));
    plain.signal(SIGINT);
    const ProcessResult ended = plain.finish(kLimit);
    EXPECT_TRUE(ended.finishedInTime);
    if (underWine()) {
        EXPECT_EQ(ended.exitCode, 0);
    } else {
        EXPECT_EQ(ended.signal, SIGINT) << "exit code " << ended.exitCode;
    }
}

TEST_F(ChildProcessTest, SigtermIsCtrlBreakWhereTheSystemDeliversIt) {
    ChildProcess child(FC_PROBE_PATH, {"wait"}, {}, directory_.path());
    ASSERT_TRUE(child.waitForLine("ready", kLimit));
    if (underWine()) {
        // Wine 8's console sends Ctrl+C only: the failure is reported, nothing is delivered.
        EXPECT_THROW(child.signal(SIGTERM), std::system_error);
        child.signal(SIGINT);
        EXPECT_THAT(child.finish(kLimit).out, HasSubstr("control 0\n"));
    } else {
        child.signal(SIGTERM);
        EXPECT_THAT(child.finish(kLimit).out, HasSubstr("control 1\n"));
    }
    EXPECT_THROW(child.signal(SIGSEGV), std::invalid_argument);
}

}  // namespace
}  // namespace fctest
