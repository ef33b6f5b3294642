// PictureCopier.cpp (Windows) - naming and copying of the saved pictures, binary, with
// CreateFileW (a new file only: CREATE_NEW).
#include "../PictureCopier.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <system_error>

#include "../ToolError.h"

namespace fccollect {
namespace {

// An open file handle, closed when the object goes.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) ::CloseHandle(handle_);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

  private:
    HANDLE handle_;
};

[[noreturn]] void throwLastError(const std::string &what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// The serial number with every character other than [A-Za-z0-9._-] replaced by '_'.
std::string fileNameStem(const std::string &serialNumber) {
    std::string stem = serialNumber.empty() ? "camera" : serialNumber;
    for (char &c : stem) {
        const bool fit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!fit) c = '_';
    }
    if (stem[0] == '.') stem[0] = '_';
    return stem;
}

// "YYYYMMDD-HHMMSS.mmm" in local time.
std::string timestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char withMilliseconds[40];
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03lld", text,
                  static_cast<long long>(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
    return withMilliseconds;
}

// Writes all of [data, data + size) to file.
void writeAll(HANDLE file, const char *data, size_t size, const std::string &what) {
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr)) {
            throwLastError(what);
        }
        data += written;
        size -= written;
    }
}

}  // namespace

PictureCopier::PictureCopier(const std::filesystem::path &directory, std::string serialNumber)
    : stem_(fileNameStem(serialNumber)) {
    std::error_code error;
    directory_ = std::filesystem::absolute(directory, error).lexically_normal();
    if (!error) std::filesystem::create_directories(directory_, error);
    if (error) {
        throw ToolError("cannot make the picture directory " + directory.string() + ": " +
                        error.message());
    }
}

std::filesystem::path PictureCopier::copy(const std::string &source,
                                          std::chrono::system_clock::time_point when) {
    FileHandle input(::CreateFileW(std::filesystem::u8path(source).wstring().c_str(), GENERIC_READ,
                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!input.valid()) throwLastError("cannot open " + source);
    ++counter_;
    char number[16];
    std::snprintf(number, sizeof number, "%04u", counter_);
    const std::string base = stem_ + "_" + timestamp(when) + "_" + number;
    std::filesystem::path target;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 1; handle == INVALID_HANDLE_VALUE; ++attempt) {
        target = directory_ / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".jpg");
        handle = ::CreateFileW(target.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            throwLastError("cannot create " + target.string());
        }
    }
    FileHandle output(handle);
    try {
        char buffer[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(input.get(), buffer, sizeof buffer, &got, nullptr)) {
                throwLastError("cannot read " + source);
            }
            if (got == 0) break;
            writeAll(output.get(), buffer, got, "cannot write " + target.string());
        }
        if (!output.close()) throwLastError("cannot write " + target.string());
    } catch (...) {
        output.close();
        ::DeleteFileW(target.wstring().c_str());
        throw;
    }
    return target;
}

}  // namespace fccollect
