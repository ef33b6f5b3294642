// PictureCopierTest.cpp - fc-collect's copy of a picture: only a JPEG that is a regular file
// and no link is read, the copy is private, and a final name never holds a partial copy, even
// when the tool is killed during the copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "PictureCopier.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using fccollect::PictureCopier;

class PictureCopierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fc-copier-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that passes for a JPEG: the start and end markers around size bytes of filler.
    fs::path jpeg(const std::string &name, size_t size = 1000) const {
        std::string bytes = "\xFF\xD8\xFF\xE0";
        bytes.append(size, 'j');
        bytes += "\xFF\xD9";
        std::ofstream(root_ / name, std::ios::binary) << bytes;
        return root_ / name;
    }
    static unsigned modeOf(const fs::path &path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    }
    // The names in a directory, hidden ones included.
    static std::vector<std::string> namesIn(const fs::path &directory) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    fs::path root_;
};

TEST_F(PictureCopierTest, CopyIsPrivateInADirectoryMadePrivate) {
    PictureCopier copier(root_ / "out" / "nested", "SN-1");
    EXPECT_EQ(0700u, modeOf(root_ / "out"));
    EXPECT_EQ(0700u, modeOf(root_ / "out" / "nested"));
    const fs::path saved = copier.copy(jpeg("in.jpg").string(), std::chrono::system_clock::now());
    EXPECT_EQ(0600u, modeOf(saved));
    EXPECT_EQ(fs::file_size(root_ / "in.jpg"), fs::file_size(saved));
    EXPECT_EQ(1u, namesIn(root_ / "out" / "nested").size()) << "no temporary file is left";
}

TEST_F(PictureCopierTest, OnlyAJpegThatIsARegularFileAndNoLinkIsCopied) {
    std::ofstream(root_ / "secret.txt") << "a secret, not a picture";
    fs::create_symlink(jpeg("real.jpg"), root_ / "link-to-jpeg.jpg");
    fs::create_symlink(root_ / "secret.txt", root_ / "link-to-secret.jpg");
    ASSERT_EQ(0, ::mkfifo((root_ / "fifo.jpg").c_str(), 0600));
    std::ofstream(root_ / "truncated.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0half";
    PictureCopier copier(root_ / "out", "SN-1");
    for (const char *name :
         {"link-to-jpeg.jpg", "link-to-secret.jpg", "fifo.jpg", "secret.txt", "truncated.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(copier.copy((root_ / name).string(), std::chrono::system_clock::now()),
                     std::system_error);
    }
    EXPECT_TRUE(namesIn(root_ / "out").empty());
}

TEST_F(PictureCopierTest, ExistingFilesAndLinksAtTheNextNameAreNeverReplaced) {
    PictureCopier first(root_ / "out", "SN-1");
    const auto when = std::chrono::system_clock::now();
    const fs::path saved = first.copy(jpeg("in.jpg").string(), when);
    std::ofstream(root_ / "outside.txt") << "outside";
    fs::remove(saved);
    fs::create_symlink(root_ / "outside.txt", saved);
    PictureCopier second(root_ / "out", "SN-1");  // counts from 1 again: the same next name
    const fs::path again = second.copy((root_ / "in.jpg").string(), when);
    EXPECT_NE(saved, again);
    EXPECT_TRUE(fs::is_symlink(saved));
    std::ifstream outside(root_ / "outside.txt");
    EXPECT_EQ("outside", std::string(std::istreambuf_iterator<char>(outside), {}));
}

// However long the serial number, every name made (the temporary one too) fits in 255 bytes:
// one that fits is used as it is, a longer one is cut and ends in its hash, so that serial
// numbers sharing their first 300 bytes still get names of their own.
TEST_F(PictureCopierTest, NamesOfLongSerialNumbersStayWithinTheLimit) {
    const fs::path source = jpeg("in.jpg");
    const auto when = std::chrono::system_clock::now();
    struct Case {
        std::string serial;
        bool kept;  // the name starts with the whole serial number
    } cases[] = {
        {"SN-1", true},
        {std::string(212, 's'), true},
        {std::string(213, 's'), false},
        {std::string(300, 'l') + "A", false},
        {std::string(300, 'l') + "B", false},
        {std::string(4000, 'x'), false},
    };
    std::set<std::string> names;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial.size());
        const fs::path out = root_ / "out";
        PictureCopier copier(out, c.serial);
        fs::path saved;
        ASSERT_NO_THROW(saved = copier.copy(source.string(), when));
        const std::string name = saved.filename().string();
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(c.kept, name.rfind(c.serial + "_", 0) == 0) << name;
        EXPECT_EQ(0u, name.rfind(c.serial.substr(0, 150), 0)) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " was made twice";
    }
}

// The tool is killed at some moment of a stream of copies of a large picture: every file under
// a final name is then complete.
TEST_F(PictureCopierTest, KillDuringTheCopyLeavesNoPartialPictureUnderAFinalName) {
    const fs::path source = jpeg("large.jpg", 24 * 1024 * 1024);
    const auto size = fs::file_size(source);
    for (int round = 0; round < 6; ++round) {
        const fs::path out = root_ / ("out" + std::to_string(round));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PictureCopier copier(out, "SN-1");
            for (;;) copier.copy(source.string(), std::chrono::system_clock::now());
        }
        // The child's output directory appears once it copies (bounded: a child that never
        // gets going fails the test instead of hanging it).
        for (int waited = 0; !fs::exists(out) && waited < 60000; ++waited) ::usleep(1000);
        if (!fs::exists(out)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << "the copying child never made " << out;
        }
        ::usleep(20000 + 7000 * round);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (const std::string &name : namesIn(out)) {
            if (name[0] == '.') continue;  // a temporary file, never a picture's name
            EXPECT_EQ(size, fs::file_size(out / name)) << name << " is a partial picture";
        }
    }
}

}  // namespace
}  // namespace fctest
