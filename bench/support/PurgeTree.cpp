/*
 * Clears root, then fills it with numbered 64-byte files, first at the top level, then in
 * subdirectories made as the numbering reaches them.
 */
#include "PurgeTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fcbench {

namespace {

void makeFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char kBytes[64] = {'\xff', '\xd8'};
    ssize_t ignored = ::write(fd, kBytes, sizeof kBytes);
    (void)ignored;
    ::close(fd);
}

}  // namespace

void makePurgeTree(const std::string &root, int files) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    ::mkdir(root.c_str(), 0700);
    const int top = files / 10;
    for (int i = 0; i < top; ++i) makeFile(root + "/" + std::to_string(i) + ".jpg");
    std::string directory;
    // With 1000 files, 0 to 99 lie at the top; i = 100 opens d0, i = 200 opens d1, and d8 takes
    // 900 to 999.
    for (int i = top; i < files; ++i) {
        if ((i - top) % 100 == 0) {
            directory = root + "/d" + std::to_string((i - top) / 100);
            ::mkdir(directory.c_str(), 0700);
        }
        makeFile(directory + "/" + std::to_string(i) + ".jpg");
    }
}

}  // namespace fcbench
