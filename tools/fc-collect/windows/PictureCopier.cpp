// PictureCopier.cpp (Windows) - naming and copying of the saved pictures, binary, with
// CreateFileW: the picture read whole (a regular file, no link, size-capped, a JPEG), written
// into a new temporary file, flushed and moved to a final name that it never replaces; the
// file and the directories made for it private to the user (a protected DACL).
#include "../PictureCopier.h"

#include <windows.h>
// windows.h first: sddl.h builds on it.
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>
#include <vector>

#include "../ToolError.h"

namespace fccollect {
namespace {

// Larger than any snapshot of a camera; a larger file is not a picture of ours.
constexpr unsigned long long kMaxPictureBytes = 64ull * 1024 * 1024;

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
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
        if (!::WriteFile(file, data, chunk, &written, nullptr)) throwLastError(what);
        data += written;
        size -= written;
    }
}

[[noreturn]] void throwRefusal(std::errc error, const std::string &what) {
    throw std::system_error(std::make_error_code(error), what);
}

// A JPEG starts with the start-of-image marker and ends with the end-of-image marker.
bool isJpeg(const std::vector<char> &bytes) {
    const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return bytes.size() >= 4 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF &&
           at(bytes.size() - 2) == 0xFF && at(bytes.size() - 1) == 0xD9;
}

// The final path of an open handle, without the "\\?\" prefix; empty when unknown.
std::wstring finalPath(HANDLE handle) {
    std::wstring path(1024, L'\0');
    DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length + 1);
        length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size()) return std::wstring();
    path.resize(length);
    if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
    return path;
}

// True when handle, opened for path, is the entry that path names in its directory and not
// one that a link resolved the name to (Wine opens a host link's target without showing a
// reparse point): its final path is its directory's final path with path's last component.
bool opensItself(HANDLE handle, const std::filesystem::path &path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    FileHandle parent(::CreateFileW(absolute.parent_path().wstring().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.valid()) return false;
    std::wstring expected = finalPath(parent.get());
    if (expected.empty()) return false;
    if (expected.back() != L'\\') expected += L'\\';
    expected += absolute.filename().wstring();
    const std::wstring actual = finalPath(handle);
    return !actual.empty() &&
           ::CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                  static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// The picture at source: a regular file, not a link (a reparse point is opened itself and
// refused, and a name that resolves elsewhere is refused), at most kMaxPictureBytes long, and
// a JPEG. Opening a file does not block on Windows; a pipe or device is refused by its type.
std::vector<char> readPicture(const std::string &source) {
    const std::filesystem::path path = std::filesystem::u8path(source);
    FileHandle input(
        ::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!input.valid()) throwLastError("cannot open " + source);
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(input.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(input.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        !opensItself(input.get(), path)) {
        throwRefusal(std::errc::invalid_argument, source + " is not a regular file");
    }
    const unsigned long long size =
        (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
        information.nFileSizeLow;
    if (size > kMaxPictureBytes) throwRefusal(std::errc::file_too_large, source + " is too large");
    std::vector<char> bytes(static_cast<size_t>(size) + 1);
    size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - filled, 1 << 20));
        if (!::ReadFile(input.get(), bytes.data() + filled, wanted, &got, nullptr)) {
            throwLastError("cannot read " + source);
        }
        if (got == 0) break;
        filled += got;
    }
    if (filled > size)
        throwRefusal(std::errc::device_or_resource_busy, source + " grew while read");
    bytes.resize(filled);
    if (!isJpeg(bytes))
        throwRefusal(std::errc::invalid_argument, source + " is not a JPEG picture");
    return bytes;
}

// A security descriptor that gives the current user alone full access and inherits nothing
// (a protected DACL of one entry): the Windows form of modes 0700 and 0600. Under Wine, the
// DACL also sets the host file's mode.
class PrivateSecurity {
  public:
    explicit PrivateSecurity(bool directory) {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            throwLastError("cannot read this process's user");
        }
        FileHandle ownToken(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        wchar_t *sid = nullptr;
        if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
            !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid,
                                      &sid)) {
            throwLastError("cannot read this process's user");
        }
        // Full access for the user; a directory passes it on to what is made in it.
        const std::wstring text =
            std::wstring(L"D:P(A;") + (directory ? L"OICI" : L"") + L";FA;;;" + sid + L")";
        ::LocalFree(sid);
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                    &descriptor_, nullptr)) {
            throwLastError("cannot make a private security descriptor");
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~PrivateSecurity() { ::LocalFree(descriptor_); }
    PrivateSecurity(const PrivateSecurity &) = delete;
    PrivateSecurity &operator=(const PrivateSecurity &) = delete;
    SECURITY_ATTRIBUTES *get() { return &attributes_; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// Makes directory and its missing parents, each private; existing ones are left as they are.
void makePrivateDirectories(const std::filesystem::path &directory, std::error_code &error) {
    PrivateSecurity security(true);
    std::filesystem::path partial;
    for (const auto &component : directory) {
        partial /= component;
        if (!partial.has_relative_path()) continue;  // "C:\" or "\\server\share\"
        if (!::CreateDirectoryW(partial.wstring().c_str(), security.get()) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
            return;
        }
    }
    if (!std::filesystem::is_directory(directory, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

// ".<base>.<random>.tmp": hidden and never a final name.
std::string temporaryName(const std::string &base) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 12; ++i) suffix += kDigits[generator() % 36];
    return "." + base + "." + suffix + ".tmp";
}

}  // namespace

PictureCopier::PictureCopier(const std::filesystem::path &directory, std::string serialNumber)
    : stem_(fileNameStem(serialNumber)) {
    std::error_code error;
    directory_ = std::filesystem::absolute(directory, error).lexically_normal();
    if (!error) makePrivateDirectories(directory_, error);
    if (error) {
        throw ToolError("cannot make the picture directory " + directory.string() + ": " +
                        error.message());
    }
}

std::filesystem::path PictureCopier::copy(const std::string &source,
                                          std::chrono::system_clock::time_point when) {
    const std::vector<char> picture = readPicture(source);

    ++counter_;
    char number[16];
    std::snprintf(number, sizeof number, "%04u", counter_);
    const std::string base = stem_ + "_" + timestamp(when) + "_" + number;

    // A new, private file only (CREATE_NEW never opens an existing name, a link included).
    PrivateSecurity security(false);
    std::filesystem::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = directory_ / temporaryName(base);
        handle = ::CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, security.get(),
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE &&
            (::GetLastError() != ERROR_FILE_EXISTS || attempt > 16)) {
            throwLastError("cannot create a file in " + directory_.string());
        }
    }
    FileHandle output(handle);
    std::filesystem::path target;
    try {
        const std::string what = "cannot write " + temporary.string();
        writeAll(output.get(), picture.data(), picture.size(), what);
        if (!::FlushFileBuffers(output.get()) || !output.close()) throwLastError(what);
        // The final name is taken only by a complete, flushed copy, and never replaces a file
        // (no MOVEFILE_REPLACE_EXISTING).
        for (int attempt = 1;; ++attempt) {
            const std::filesystem::path name =
                directory_ / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".jpg");
            if (::MoveFileExW(temporary.wstring().c_str(), name.wstring().c_str(),
                              MOVEFILE_WRITE_THROUGH)) {
                target = name;
                break;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
                throwLastError("cannot save " + name.string());
            }
        }
    } catch (...) {
        if (output.valid()) output.close();
        ::DeleteFileW(temporary.wstring().c_str());
        throw;
    }
    return target;
}

}  // namespace fccollect
