// ChildProcess.cpp (Windows) - CreateProcessW with pipes on stdout and stderr, stdin on NUL,
// exactly the given environment, a console of the child's own (no window), time limits with
// TerminateProcess; every handle is owned by an object that closes it.
#include "support/ChildProcess.h"

#include <windows.h>

#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fctest {
namespace {

// The exit code of a process that an unhandled Ctrl+C ended.
constexpr DWORD kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// The exit code given to a process that is killed.
constexpr UINT kKilledExitCode = 1;

[[noreturn]] void throwLastError(const char *what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// A kernel handle, closed on destruction.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept : handle_(other.release()) {}
    Handle &operator=(Handle &&other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

std::wstring wide(const std::string &text) {
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throwLastError("MultiByteToWideChar");
    std::wstring result(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size);
    return result;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// space, tab or quote (or is empty); backslashes doubled only before a quote.
void appendArgument(std::wstring &line, const std::wstring &argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The environment block: NAME=value strings, each ending with a zero, and one more zero.
std::wstring environmentBlock(const std::map<std::string, std::string> &environment) {
    std::wstring block;
    for (const auto &[name, value] : environment) {
        block += wide(name + "=" + value);
        block += L'\0';
    }
    if (environment.empty()) block += L'\0';
    block += L'\0';
    return block;
}

// The directory of the running program.
std::filesystem::path programDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throwLastError("GetModuleFileNameW");
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

// A pipe whose write end the child inherits; the read end stays with this process.
struct OutputPipe {
    Handle read;
    Handle write;
    OutputPipe() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throwLastError("CreatePipe");
        read = Handle(readEnd);
        write = Handle(writeEnd);
        if (!::SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0)) {
            throwLastError("SetHandleInformation");
        }
    }
};

// The attribute list of STARTUPINFOEXW that lets the child inherit these handles only.
class InheritedHandles {
  public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            throwLastError("InitializeProcThreadAttributeList");
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                         nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            throwLastError("UpdateProcThreadAttribute");
        }
    }
    ~InheritedHandles() { ::DeleteProcThreadAttributeList(list_); }
    InheritedHandles(const InheritedHandles &) = delete;
    InheritedHandles &operator=(const InheritedHandles &) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts a program; the process and thread handles of the result are owned by the caller.
PROCESS_INFORMATION startProcess(const std::filesystem::path &program, std::wstring commandLine,
                                 const std::wstring *environment, const wchar_t *directory,
                                 DWORD flags, STARTUPINFOEXW *startup) {
    PROCESS_INFORMATION process{};
    const std::wstring application = std::filesystem::path(program).make_preferred().wstring();
    const BOOL inherit = (startup->StartupInfo.dwFlags & STARTF_USESTDHANDLES) != 0;
    if (!::CreateProcessW(
            application.c_str(), commandLine.data(), nullptr, nullptr, inherit,
            flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
            environment != nullptr ? const_cast<wchar_t *>(environment->data()) : nullptr,
            directory, &startup->StartupInfo, &process)) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "CreateProcessW " + program.string());
    }
    return process;
}

// Sends a console control event to every process on the console of process id, through the
// helper program (a process may belong to one console only, and this one keeps its own).
void sendConsoleControl(DWORD id, DWORD event) {
    const std::filesystem::path helper = programDirectory() / "fc_console_control.exe";
    std::wstring commandLine;
    appendArgument(commandLine, helper.wstring());
    appendArgument(commandLine, std::to_wstring(id));
    appendArgument(commandLine, std::to_wstring(event));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // No console of its own: the helper attaches to the child's.
    PROCESS_INFORMATION started =
        startProcess(helper, commandLine, nullptr, nullptr, DETACHED_PROCESS, &startup);
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (::WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), kKilledExitCode);
        throw std::system_error(WAIT_TIMEOUT, std::system_category(), "fc_console_control");
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    if (code != 0) {
        throw std::system_error(
            static_cast<int>(code), std::system_category(),
            "console control event " + std::to_string(event) + " to process " + std::to_string(id));
    }
}

}  // namespace

struct ChildProcess::Handles {
    Handle process;
    Handle out;
    Handle err;
};

ChildProcess::ChildProcess(const std::filesystem::path &program,
                           const std::vector<std::string> &arguments,
                           const std::map<std::string, std::string> &environment,
                           const std::filesystem::path &directory)
    : handles_(std::make_unique<Handles>()) {
    OutputPipe out;
    OutputPipe err;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    if (!input) throwLastError("CreateFileW NUL");

    std::wstring commandLine;
    appendArgument(commandLine, std::filesystem::path(program).make_preferred().wstring());
    for (const std::string &argument : arguments) appendArgument(commandLine, wide(argument));
    const std::wstring block = environmentBlock(environment);
    const std::wstring workingDirectory = directory.wstring();

    InheritedHandles inherited({input.get(), out.write.get(), err.write.get()});
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = out.write.get();
    startup.StartupInfo.hStdError = err.write.get();
    startup.lpAttributeList = inherited.get();
    // A console of its own (CREATE_NO_WINDOW makes one without a window), in the process group
    // of this process: Ctrl+C stays enabled in it, and an event on that console reaches the
    // child and its own children only.
    PROCESS_INFORMATION started = startProcess(
        program, commandLine, &block, workingDirectory.empty() ? nullptr : workingDirectory.c_str(),
        CREATE_NO_WINDOW, &startup);
    handles_->process = Handle(started.hProcess);
    Handle thread(started.hThread);
    pid_ = static_cast<pid_t>(started.dwProcessId);
    handles_->out = std::move(out.read);
    handles_->err = std::move(err.read);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && handles_->process) {
        ::TerminateProcess(handles_->process.get(), kKilledExitCode);
        ::WaitForSingleObject(handles_->process.get(), INFINITE);
    }
}

bool ChildProcess::readOutput(std::chrono::steady_clock::time_point deadline) {
    Handle *pipes[2] = {&handles_->out, &handles_->err};
    std::string *buffers[2] = {&out_, &err_};
    for (;;) {
        bool read = false;
        for (int i = 0; i < 2; ++i) {
            if (!*pipes[i]) continue;
            DWORD available = 0;
            if (!::PeekNamedPipe(pipes[i]->get(), nullptr, 0, nullptr, &available, nullptr)) {
                pipes[i]->reset();  // the child's end is closed (ERROR_BROKEN_PIPE)
                read = true;
                continue;
            }
            if (available == 0) continue;
            char chunk[4096];
            DWORD got = 0;
            const DWORD wanted = std::min<DWORD>(available, sizeof chunk);
            if (!::ReadFile(pipes[i]->get(), chunk, wanted, &got, nullptr) || got == 0) {
                pipes[i]->reset();
            } else {
                // Text mode: CR LF becomes LF; a CR at the end of a chunk waits for the next.
                std::string &buffer = *buffers[i];
                for (DWORD k = 0; k < got; ++k) {
                    if (chunk[k] == '\n' && !buffer.empty() && buffer.back() == '\r') {
                        buffer.back() = '\n';
                    } else {
                        buffer += chunk[k];
                    }
                }
            }
            read = true;
        }
        const bool open = handles_->out || handles_->err;
        if (read || !open || std::chrono::steady_clock::now() >= deadline) return open;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<std::string> ChildProcess::waitForLine(const std::string &text,
                                                     std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        size_t start = 0;
        for (size_t end; (end = out_.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out_.substr(start, end - start);
            if (line.find(text) != std::string::npos) return line;
        }
        if (std::chrono::steady_clock::now() >= deadline || !handles_->out) return std::nullopt;
        readOutput(deadline);
    }
}

void ChildProcess::signal(int signal) {
    DWORD event = 0;
    switch (signal) {
        case SIGINT:
            event = CTRL_C_EVENT;
            break;
        case SIGTERM:
        case SIGBREAK:
            event = CTRL_BREAK_EVENT;
            break;
        default:
            throw std::invalid_argument("no Windows form of signal " + std::to_string(signal));
    }
    if (pid_ <= 0) return;
    sendConsoleControl(static_cast<DWORD>(pid_), event);
}

ProcessResult ChildProcess::finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProcessResult result;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool open = readOutput(
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        if (!exited) exited = ::WaitForSingleObject(handles_->process.get(), 0) == WAIT_OBJECT_0;
        if (exited && !open) break;
    }
    if (!exited) {
        ::TerminateProcess(handles_->process.get(), kKilledExitCode);
        ::WaitForSingleObject(handles_->process.get(), INFINITE);
    } else {
        result.finishedInTime = !handles_->out && !handles_->err;
    }
    pid_ = -1;
    // Whatever is still in the pipes; bounded, as a left-over process may keep them open.
    for (int round = 0; round < 20; ++round) {
        if (!readOutput(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) break;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(handles_->process.get(), &code);
    if (code == kControlCExit) {
        result.signal = SIGINT;
    } else {
        result.exitCode = static_cast<int>(code);
    }
    result.out = out_;
    result.err = err_;
    return result;
}

ProcessResult runProcess(const std::filesystem::path &program,
                         const std::vector<std::string> &arguments,
                         const std::map<std::string, std::string> &environment,
                         const std::filesystem::path &directory, std::chrono::seconds limit) {
    ChildProcess child(program, arguments, environment, directory);
    return child.finish(limit);
}

}  // namespace fctest
