// PictureFiles.cpp (Windows) - picture files over Win32, binary, paths UTF-8 inside and wide at
// the calls. A file is read only when it is the entry its name names: a reparse point is opened
// as itself and refused, and a name that the system resolves elsewhere (Wine opens a host link's
// target without showing a reparse point) is refused too. New files are made with CREATE_NEW,
// so nothing is ever written through a link at a name; they and the directories made for them
// are private to the user (a protected DACL of one entry: the Windows form of 0600 and 0700).
// The output directory is held open without delete sharing, so it cannot be renamed or removed
// while a copy is saved into it.
#include "PictureFiles.h"

#include <windows.h>

#include <algorithm>

#include "fc/common/private_security.h"

namespace fccollect {
namespace {

[[noreturn]] void throwLastError(const std::string &what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

std::wstring wide(const std::filesystem::path &path) { return path.wstring(); }

// An open Win32 handle, closed when the object goes.
struct Win32Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Win32Handle() = default;
    explicit Win32Handle(HANDLE opened) : handle(opened) {}
    ~Win32Handle() { close(); }
    Win32Handle(const Win32Handle &) = delete;
    Win32Handle &operator=(const Win32Handle &) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    // Closes now, so that a failing close is seen. False on failure.
    bool close() {
        if (!valid()) return true;
        const HANDLE closing = handle;
        handle = INVALID_HANDLE_VALUE;
        return ::CloseHandle(closing) != 0;
    }
};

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

// True when handle, opened for path, is the entry that path names in its directory and not one
// that a link resolved the name to: its final path is its directory's final path with path's
// last component.
bool opensItself(HANDLE handle, const std::filesystem::path &path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    Win32Handle parent(::CreateFileW(wide(absolute.parent_path()).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.valid()) return false;
    std::wstring expected = finalPath(parent.handle);
    if (expected.empty()) return false;
    if (expected.back() != L'\\') expected += L'\\';
    expected += absolute.filename().wstring();
    const std::wstring actual = finalPath(handle);
    return !actual.empty() &&
           ::CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                  static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// A private security descriptor, or the error that prevented it as an exception.
class PrivateSecurity : public usbcam::PrivateSecurity {
  public:
    explicit PrivateSecurity(bool directory)
        : usbcam::PrivateSecurity(directory ? kDirectory : kFile) {
        if (error() != 0) {
            throw std::system_error(static_cast<int>(error()), std::system_category(),
                                    "cannot make a private security descriptor");
        }
    }
};

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

std::string pathFromLibrary(const char *path, std::size_t length) {
    if (length == 0) return std::string();
    const int size = static_cast<int>(length);
    const int units = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, size, nullptr, 0);
    if (units <= 0) throwLastError("the picture's path is not text of the active code page");
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, size, wide.data(), units);
    return std::filesystem::path(wide).u8string();
}

struct InputFile::Handle : Win32Handle {};

InputFile::InputFile(const std::string &path) : handle_(new Handle), path_(path) {
    const std::filesystem::path name = std::filesystem::u8path(path);
    handle_->handle =
        ::CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!handle_->valid()) throwLastError("cannot open " + path);
    // Opening does not block on Windows; a pipe or a device is refused by its type.
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD notRegular =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(handle_->handle) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle_->handle, &information) ||
        (information.dwFileAttributes & notRegular) != 0 || !opensItself(handle_->handle, name)) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                path + " is not a regular file");
    }
    size_ =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

InputFile::~InputFile() = default;

std::size_t InputFile::read(char *buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(handle_->handle, buffer, static_cast<DWORD>(std::min(size, kChunk)), &got,
                    nullptr)) {
        throwLastError("cannot read " + path_);
    }
    return got;
}

struct OutputDirectory::Handle : Win32Handle {};

OutputDirectory::OutputDirectory(const std::filesystem::path &path)
    : handle_(new Handle), path_(path) {
    handle_->handle =
        ::CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!handle_->valid()) throwLastError("cannot open " + path.string());
}

OutputDirectory::~OutputDirectory() = default;

bool OutputDirectory::writeNewFile(const std::string &name, const std::vector<char> &bytes) {
    const std::filesystem::path target = path_ / std::filesystem::u8path(name);
    PrivateSecurity security(false);
    // CREATE_NEW never opens an existing name, a link included.
    Win32Handle file(::CreateFileW(wide(target).c_str(), GENERIC_WRITE, 0, security.get(),
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        throwLastError("cannot create a file in " + path_.string());
    }
    const std::string what = "cannot write " + target.string();
    try {
        const char *data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteFile(file.handle, data, static_cast<DWORD>(std::min(left, kChunk)),
                             &written, nullptr)) {
                throwLastError(what);
            }
            data += written;
            left -= written;
        }
        if (!::FlushFileBuffers(file.handle) || !file.close()) throwLastError(what);
    } catch (...) {
        file.close();
        remove(name);
        throw;
    }
    return true;
}

bool OutputDirectory::renameNoReplace(const std::string &from, const std::string &to) {
    const std::filesystem::path target = path_ / std::filesystem::u8path(to);
    // Without MOVEFILE_REPLACE_EXISTING an existing target is an error, never replaced.
    if (::MoveFileExW(wide(path_ / std::filesystem::u8path(from)).c_str(), wide(target).c_str(),
                      MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    throwLastError("cannot save " + target.string());
}

void OutputDirectory::remove(const std::string &name) noexcept {
    ::DeleteFileW(wide(path_ / std::filesystem::u8path(name)).c_str());
}

// NTFS journals the directory's entries itself; a directory handle cannot be flushed.
void OutputDirectory::sync() noexcept {}

void makePrivateDirectories(const std::filesystem::path &directory, std::error_code &error) {
    try {
        PrivateSecurity security(true);
        std::filesystem::path partial;
        for (const auto &component : directory) {
            partial /= component;
            if (!partial.has_relative_path()) continue;  // "C:\" or "\\server\share\"
            if (!::CreateDirectoryW(wide(partial).c_str(), security.get()) &&
                ::GetLastError() != ERROR_ALREADY_EXISTS) {
                error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
                return;
            }
        }
    } catch (const std::system_error &failure) {
        error = failure.code();
        return;
    }
    if (!std::filesystem::is_directory(directory, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

}  // namespace fccollect
