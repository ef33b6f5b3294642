// ProcessCensus.cpp (Windows) - the same census with Win32 calls: open kernel handles (the
// system's handle list, else GetProcessHandleCount), this process's threads (a Toolhelp32
// snapshot) and the working set (GetProcessMemoryInfo).
#include "ProcessCensus.h"

#include <windows.h>
// windows.h first: the Toolhelp and PSAPI headers build on it.
#include <malloc.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace fcrel {
namespace {

// One open handle in the system's list (SystemExtendedHandleInformation, class 64).
struct HandleEntry {
    void *object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};
struct HandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI *)(int, void *, ULONG, ULONG *);

// Handles of this process in the system's handle list; -1 when it cannot be read. (Wine 8's
// GetProcessHandleCount answers 0 whatever the process holds; its handle list is real.)
int countHandlesInSystemList() {
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void *>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    constexpr int kExtendedHandleInformation = 64;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(kExtendedHandleInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < (256u << 20)) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0) return -1;
        break;
    }
    const auto *list = reinterpret_cast<const HandleList *>(buffer.data());
    const ULONG_PTR self = ::GetCurrentProcessId();
    int count = 0;
    for (ULONG_PTR i = 0; i < list->count; ++i) {
        if (list->entries[i].processId == self) ++count;
    }
    return count;
}

// Open kernel handles of this process.
int countHandles() {
    const int listed = countHandlesInSystemList();
    if (listed > 0) return listed;
    DWORD handles = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &handles) ? static_cast<int>(handles)
                                                                    : -1;
}

// Threads of this process in a Toolhelp32 snapshot; -1 when none can be taken.
int countThreads() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = ::GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++count;
        entry.dwSize = sizeof entry;
    }
    ::CloseHandle(snapshot);
    return count;
}

}  // namespace

ProcessCensus ProcessCensus::now() {
    // Hand the C runtime heap's free pages back first, as malloc_trim does on Linux.
    ::_heapmin();
    ProcessCensus census;
    census.fileDescriptors = countHandles();
    census.threads = countThreads();
    PROCESS_MEMORY_COUNTERS memory{};
    census.residentKiB = ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory)
                             ? static_cast<long>(memory.WorkingSetSize / 1024)
                             : -1;
    return census;
}

std::ostream &operator<<(std::ostream &out, const ProcessCensus &census) {
    return out << census.fileDescriptors << " handles, " << census.threads << " threads, "
               << census.residentKiB << " KiB working set";
}

}  // namespace fcrel
