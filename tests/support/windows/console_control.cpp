// console_control.cpp - fc_console_control.exe PROCESS-ID EVENT: sends a console control event
// (0 Ctrl+C, 1 Ctrl+Break) to every process on the console of that process, and ignores it
// itself. ChildProcess::signal starts it (windows/ChildProcess.cpp): a process belongs to one
// console at most, so the test process keeps its own and this helper attaches to the child's.
// Exit code 0 when the event was sent, else the system error code (2 for bad arguments).
#include <windows.h>

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) return ERROR_FILE_NOT_FOUND;
    char *end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 10);
    if (*end != '\0' || id == 0) return ERROR_FILE_NOT_FOUND;
    const unsigned long event = std::strtoul(argv[2], &end, 10);
    if (*end != '\0' || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)) {
        return ERROR_FILE_NOT_FOUND;
    }
    ::FreeConsole();
    if (!::AttachConsole(static_cast<DWORD>(id))) return static_cast<int>(::GetLastError());
    // The event reaches every process on the console, this one too.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    // Group 0: every process on the console (Wine: every process of this one's group there,
    // which is the child's, as both were started by the same process).
    if (!::GenerateConsoleCtrlEvent(static_cast<DWORD>(event), 0)) {
        const DWORD error = ::GetLastError();
        return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
    }
    return 0;
}
