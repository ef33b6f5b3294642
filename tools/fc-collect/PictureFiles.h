// PictureFiles.h - the system's part of reading and saving picture files in fc-collect: a file
// opened for reading the way the tool reads pictures, and the output directory that copies are
// saved into. One form per system: PictureFiles.cpp (POSIX), windows/PictureFiles.cpp (Win32).
// PictureCopier and JpegHeader hold what both systems share.
#ifndef FC_COLLECT_PICTUREFILES_H
#define FC_COLLECT_PICTUREFILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fccollect {

// A path that the library handed to the picture callback (length bytes), as the tool keeps
// paths: on POSIX systems the bytes as they are; on Windows read in the active code page
// (CP_ACP), the form of the library's char* paths, into UTF-8. Throws std::system_error when
// it is not valid text there.
std::string pathFromLibrary(const char *path, std::size_t length);

// A regular file opened for reading: never through a link at its name and without blocking
// (a FIFO planted there cannot hang the tool). Owns the open file; used on one thread.
class InputFile {
  public:
    // Throws std::system_error when the file cannot be opened or is not a regular file.
    explicit InputFile(const std::string &path);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads up to size bytes into buffer; 0 at the end of the file. Throws std::system_error.
    std::size_t read(char *buffer, std::size_t size);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string path_;
    std::uint64_t size_ = 0;
};

// The directory that pictures are saved into, opened once: every file is made in this very
// directory even if its path is renamed meanwhile (POSIX), and no file is ever written through
// a link. Owns the open directory; used on one thread.
class OutputDirectory {
  public:
    // Throws std::system_error when the directory cannot be opened.
    explicit OutputDirectory(const std::filesystem::path &path);
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory &) = delete;
    OutputDirectory &operator=(const OutputDirectory &) = delete;

    // Makes the new file name (private: mode 0600 on POSIX), writes bytes into it, flushes it to
    // the disk and closes it. False when name exists already; throws std::system_error on any
    // other failure (the half-written file is then removed).
    bool writeNewFile(const std::string &name, const std::vector<char> &bytes);
    // Gives the file from the name to; false when to exists already (nothing is replaced).
    // Throws std::system_error on any other failure.
    bool renameNoReplace(const std::string &from, const std::string &to);
    // Removes name; failures are ignored (used to clean up after a failure).
    void remove(const std::string &name) noexcept;
    // Flushes the directory's entries to the disk where the system can.
    void sync() noexcept;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::filesystem::path path_;
};

// Makes directory and its missing parents, each private (mode 0700 on POSIX).
void makePrivateDirectories(const std::filesystem::path &directory, std::error_code &error);

}  // namespace fccollect

#endif
