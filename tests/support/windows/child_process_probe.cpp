// child_process_probe.cpp - the program that ChildProcessTest runs: it reports what it was
// given and waits for what the test sends it.
//   probe report ARG...  prints each argument, the working directory and the environment on
//                        stdout, one per line, what stdin holds on stderr; exits with 7
//   probe wait           installs a console control handler, prints "ready", exits 0 after
//                        printing "control N" for the first event, or 3 after 60 s
//   probe plain          prints "ready" and sleeps 60 s without a handler (exits 3)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile LONG g_control = -1;

BOOL WINAPI onControl(DWORD control) {
    ::InterlockedExchange(&g_control, static_cast<LONG>(control));
    return TRUE;
}

std::string narrow(const wchar_t *text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

int report(int argc, wchar_t **argv) {
    for (int i = 2; i < argc; ++i) std::printf("arg:%s\n", narrow(argv[i]).c_str());
    wchar_t directory[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, directory);
    std::printf("cwd:%s\n", narrow(directory).c_str());
    wchar_t *block = ::GetEnvironmentStringsW();
    for (const wchar_t *entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        // Entries of the drives' current directories ("=C:=C:\...") are the system's own.
        if (entry[0] != L'=') std::printf("env:%s\n", narrow(entry).c_str());
    }
    ::FreeEnvironmentStringsW(block);
    char input[64];
    DWORD got = 0;
    const BOOL read =
        ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), input, sizeof input, &got, nullptr);
    std::fprintf(stderr, "stdin:%s %lu bytes\n", read ? "read" : "failed", got);
    return 7;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"report") return report(argc, argv);
    if (mode == L"wait") ::SetConsoleCtrlHandler(onControl, TRUE);
    if (mode != L"wait" && mode != L"plain") return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0; i < 1200 && g_control < 0; ++i) ::Sleep(50);
    if (g_control < 0) return 3;
    std::printf("control %ld\n", g_control);
    return 0;
}
