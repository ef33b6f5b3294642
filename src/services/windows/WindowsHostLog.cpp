// The host logging service of the Windows build: a small writer in place of log4cxx, which
// has no Windows package to build against. It writes the records that log4cxx's default set-up
// writes on Linux, with the same layout,
//     2026-12-23 02:10:11.123 INFO  [0x00001a2c] C:\src\Startup.cpp:42 - USB::USB_Init success
// appended to "FaceCollection.log" in the component data directory. The file is opened on the
// first record and stays open until the library is unloaded (rolled over at 5 MiB); records
// from several threads are written whole, one at a time.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "fc/common/component_path.h"
#include "fc/common/log_text.h"
#include "fc/common/private_security.h"
#include "fc/common/wide_text.h"
#include "services/HostLog.h"
#include "services/windows/HostLogObserver.h"

namespace services {
namespace {

// The log file rolls over at this size and keeps this many older files beside it
// ("FaceCollection.log.1" ...), so it never takes more than 6 x 5 MiB, as on Linux.
constexpr ULONGLONG kLogFileBytes = 5 * 1024 * 1024;
constexpr int kLogFileBackups = 5;

// Records that could not be written: counted, the first one reported on standard error.
std::atomic<unsigned long> g_droppedRecords{0};

void dropRecord() {
    if (g_droppedRecords.fetch_add(1) == 0) {
        std::fprintf(stderr,
                     "FaceCollection: a log record could not be written; such records "
                     "are dropped\n");
    }
}

// The open log file; owns its handle. Used under the writer's lock.
class LogFile {
  public:
    LogFile() {
        const DataDirectory checked = checkedComponentDataDirectory();
        const std::string &directory = checked.path;
        if (directory.empty()) {
            // No log file can be kept: the cause is told once, where the user sees it.
            std::fprintf(stderr,
                         "FaceCollection: no log file: the data directory %s is refused: %s\n",
                         checked.chosen.empty() ? "(none)" : checked.chosen.c_str(),
                         checked.refusal.c_str());
            return;
        }
        m_path = wideText(directory + "FaceCollection.log");
        open();
    }
    ~LogFile() { close(); }
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    void write(const std::string &line) {
        if (m_handle == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        if (!::WriteFile(m_handle, line.data(), static_cast<DWORD>(line.size()), &written,
                         nullptr) ||
            written != line.size()) {
            dropRecord();
        }
        m_bytes += written;
        if (m_bytes >= kLogFileBytes) rollOver();
    }

  private:
    void open() {
        // A new file is private to the user (the Windows form of 0600); without that, none.
        usbcam::PrivateSecurity security(usbcam::PrivateSecurity::kFile);
        m_handle = security.error() != 0
                       ? INVALID_HANDLE_VALUE
                       : ::CreateFileW(m_path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       security.get(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size{};
        m_bytes = m_handle != INVALID_HANDLE_VALUE && ::GetFileSizeEx(m_handle, &size)
                      ? static_cast<ULONGLONG>(size.QuadPart)
                      : 0;
    }
    void close() {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    // "FaceCollection.log" becomes ".1", ".1" becomes ".2" ... up to kLogFileBackups; the
    // oldest goes. A new file is opened in its place.
    void rollOver() {
        close();
        const auto backup = [this](int index) { return m_path + L"." + std::to_wstring(index); };
        ::DeleteFileW(backup(kLogFileBackups).c_str());
        for (int index = kLogFileBackups - 1; index >= 1; --index) {
            ::MoveFileExW(backup(index).c_str(), backup(index + 1).c_str(),
                          MOVEFILE_REPLACE_EXISTING);
        }
        ::MoveFileExW(m_path.c_str(), backup(1).c_str(), MOVEFILE_REPLACE_EXISTING);
        open();
    }

    std::wstring m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    ULONGLONG m_bytes = 0;
};

struct Writer {
    std::mutex mutex;
    HostLogObserver observer;
};

Writer &writer() {
    static Writer s_writer;
    return s_writer;
}

std::string recordLine(const char *level, const std::string &message, const LogLocation &location) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char head[160];
    std::snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u %-5s [0x%08lx] ",
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds, level, static_cast<unsigned long>(::GetCurrentThreadId()));
    return head + std::string(location.file) + ":" + std::to_string(location.line) + " - " +
           message + "\r\n";
}

void writeRecord(const char *level, const std::string &message, const LogLocation &location) {
    Writer &w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    static LogFile s_file;
    const std::string text = safeLogText(message);
    s_file.write(recordLine(level, text, location));
    if (w.observer) w.observer(level, text, location);
}

}  // namespace

void setHostLogObserver(HostLogObserver observer) {
    Writer &w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.observer = std::move(observer);
}

void logInfo(const std::string & /*context*/, const std::string &message,
             const LogLocation &location) {
    writeRecord("INFO", message, location);
}

void logWarning(const std::string & /*context*/, const std::string &message,
                const LogLocation &location) {
    writeRecord("WARN", message, location);
}

void logError(const std::string & /*context*/, const std::string &message,
              const LogLocation &location) {
    writeRecord("ERROR", message, location);
}

// Every record is written: this writer has no levels to switch off.
bool infoEnabled() { return true; }

bool errorEnabled() { return true; }

unsigned long droppedLogRecords() { return g_droppedRecords.load(); }

bool warningEnabled() { return true; }

}  // namespace services
