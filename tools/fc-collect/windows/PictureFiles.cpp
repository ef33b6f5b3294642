// PictureFiles.cpp (Windows) - picture files over Win32, binary, paths UTF-8 inside and wide at
// the calls. A file is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), never through a
// junction or symbolic link at its name; new files are made with CREATE_NEW, so a link planted
// at a name is never written through; the output directory is held open without delete
// sharing, so it cannot be renamed or removed while a copy is saved into it.
#include "../PictureFiles.h"

#include <windows.h>

namespace fccollect {
namespace {

[[noreturn]] void throwLastError(const std::string &what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

std::wstring wide(const std::filesystem::path &path) { return path.wstring(); }

// An open Win32 handle, closed when the object goes.
struct Win32Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Win32Handle() { close(); }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    // Closes now, so that a failing close is seen. False on failure.
    bool close() {
        if (!valid()) return true;
        const HANDLE closing = handle;
        handle = INVALID_HANDLE_VALUE;
        return ::CloseHandle(closing) != 0;
    }
};

}  // namespace

struct InputFile::Handle : Win32Handle {};

InputFile::InputFile(const std::string &path) : handle_(new Handle), path_(path) {
    handle_->handle =
        ::CreateFileW(wide(std::filesystem::u8path(path)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!handle_->valid()) throwLastError("cannot open " + path);
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle_->handle, &information)) {
        throwLastError("cannot examine " + path);
    }
    const DWORD notRegular =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if ((information.dwFileAttributes & notRegular) != 0 ||
        ::GetFileType(handle_->handle) != FILE_TYPE_DISK) {
        throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(),
                                path + " is not a regular file");
    }
    size_ =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

InputFile::~InputFile() = default;

std::size_t InputFile::read(char *buffer, std::size_t size) {
    const DWORD asked = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(handle_->handle, buffer, asked, &got, nullptr)) {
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
    Win32Handle file;
    file.handle = ::CreateFileW(wide(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            DWORD written = 0;
            if (!::WriteFile(file.handle, data, chunk, &written, nullptr)) throwLastError(what);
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
    std::filesystem::create_directories(directory, error);
    if (!error && !std::filesystem::is_directory(directory, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

}  // namespace fccollect
