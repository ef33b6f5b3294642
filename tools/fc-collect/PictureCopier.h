// PictureCopier.h - copies each picture that the library hands over into the output directory.
#ifndef FC_COLLECT_PICTURECOPIER_H
#define FC_COLLECT_PICTURECOPIER_H

#include <chrono>
#include <filesystem>
#include <string>

namespace fccollect {

// Saves pictures of one camera into one directory under names that do not clash with each
// other, with earlier runs or with other files: "<serial>_<YYYYMMDD-HHMMSS.mmm>_<NNNN>.jpg",
// with "-2", "-3", ... added when such a file exists already. No name it makes (the temporary
// ones included) is longer than 255 bytes: a serial number too long for that is cut and ends
// in "-" and 16 hexadecimal digits of its hash. Used on one thread at a time
// (the thread of FCCapturePicture, inside the picture callback).
class PictureCopier {
  public:
    // Makes the directory (and its parents) when missing, mode 0700, and stores its absolute
    // path. Throws ToolError when it cannot be made.
    PictureCopier(const std::filesystem::path &directory, std::string serialNumber);

    // Copies the picture at source to a new file in the directory and returns the new file's
    // absolute path. source must be a regular file, not a link, at most 64 MiB, and a JPEG.
    // The copy (mode 0600) is written into a temporary file, synced and then renamed to its
    // final name without replacing any file, so a final name never holds a partial copy.
    // Throws std::system_error when the copy fails; the temporary file is then removed.
    std::filesystem::path copy(const std::string &source,
                               std::chrono::system_clock::time_point when);

    const std::filesystem::path &directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
    std::string stem_;        // the serial number, with characters unfit for a file name replaced
    std::string serialHash_;  // of the whole serial number, for a stem that must be cut
    unsigned int counter_ = 0;
};

}  // namespace fccollect

#endif
