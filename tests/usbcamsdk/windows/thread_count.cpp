// thread_count.cpp (Windows) - the number of threads of this process, from a Toolhelp snapshot
// of the system's threads.
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <stdexcept>

#include "../sdk_fixture.h"

namespace sdktest {

int processThreads() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        throw std::runtime_error("CreateToolhelp32Snapshot failed");
    const DWORD self = ::GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    ::CloseHandle(snapshot);
    return count;
}

}  // namespace sdktest
