// run_process.cpp (Windows) - helper processes of the SDK tests (runProcess): CreateProcessW
// with this process's environment and the extra entries, input from NUL, output and errors
// into files of a temporary directory, read back after the process has ended.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../sdk_fixture.h"

namespace sdktest {
namespace {

// Converts UTF-8 to UTF-16 in two calls: the first only measures, the second fills a string of
// that length. Empty text returns early because MultiByteToWideChar fails for a source length of
// 0.
std::wstring wide(const std::string &text) {
    if (text.empty()) return std::wstring();
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

// One argument as the C runtime of the child splits its command line again.
std::wstring quoted(const std::wstring &argument) {
    // Backslashes alone need no quoting, so a plain path passes unchanged. An empty argument must
    // become "" or it would vanish from the child's argument list.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote: there the run is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and a quote. In
        // front of other characters the run is copied as it was.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

std::wstring upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// This process's environment with the extra entries in place of those of the same name (names
// compare without case, as on Windows), as the block CreateProcessW takes.
std::wstring environmentBlock(const std::vector<std::string> &extraEnvironment) {
    std::vector<std::wstring> entries;
    // The extra entries go in first, so that they occupy the front of the vector, which the search
    // below relies on.
    for (const std::string &extra : extraEnvironment) entries.push_back(wide(extra));
    const auto nameOf = [](const std::wstring &entry) {
        // The search for the equals sign starts at index 1 because Windows keeps entries such as
        // =C:=C:\dir, whose name itself begins with one.
        return upper(entry.substr(0, entry.find(L'=', 1)));
    };
    wchar_t *block = ::GetEnvironmentStringsW();
    for (const wchar_t *entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        const bool replaced =
            std::any_of(entries.begin(), entries.begin() + extraEnvironment.size(),
                        [&](const std::wstring &e) { return nameOf(e) == nameOf(text); });
        // Appending may reallocate the vector, so the search takes its iterators anew for each
        // entry and stops after the extras.
        if (!replaced) entries.push_back(text);
    }
    ::FreeEnvironmentStringsW(block);
    std::wstring result;
    for (const std::wstring &entry : entries) result += entry + L'\0';
    // Each entry carries its own terminator; this additional null marks the end of the block.
    return result + L'\0';
}

HANDLE inheritableFile(const std::string &path, DWORD access, DWORD disposition) {
    // The TRUE makes the handle inheritable; without it the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string slurp(const std::string &path) {
    std::ifstream in(std::filesystem::path(wide(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &extraEnvironment) {
    TempDir outputs;
    ProcessResult result;
    {
        const HANDLE input = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
        const HANDLE output = inheritableFile(outputs.file("out"), GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE errors = inheritableFile(outputs.file("err"), GENERIC_WRITE, CREATE_ALWAYS);
        // CreateProcessW may write into its command line, so this has to be a modifiable buffer.
        std::wstring commandLine;
        for (const std::string &argument : argv)
            commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wide(argument));
        std::wstring environment = environmentBlock(extraEnvironment);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = errors;
        PROCESS_INFORMATION process{};
        const BOOL started =
            ::CreateProcessW(wide(argv.at(0)).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                             nullptr, &startup, &process);
        // Read before the handles are closed, since a later API call may overwrite the error code.
        const DWORD startError = ::GetLastError();
        // The child has inherited handles of its own, so this process's copies can go whether or
        // not it started.
        for (const HANDLE handle : {input, output, errors})
            if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        if (!started) {
            result.err = "CreateProcessW failed: Windows error " + std::to_string(startError);
            return result;
        }
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    result.out = slurp(outputs.file("out"));
    result.err = slurp(outputs.file("err"));
    return result;
}

}  // namespace sdktest
