// PictureCopierTest.cpp (Windows) - fc-collect's copy of a picture on Windows: only a JPEG
// that is a regular file and no link is read, the final name never replaces a file, and a
// final name never holds a partial copy, even when the tool is killed during the copy. The
// Windows form of ../PictureCopierTest.cpp: links come from a tree that a set-up test makes on
// the host (Wine cannot make them), the killed copier is this program started again
// (--copy-forever), and privacy is a protected DACL for the user alone instead of modes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "PictureCopier.h"
#include "PictureFiles.h"
#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/windows/PrivateToUser.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using fccollect::PictureCopier;

std::string bytesOf(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class PictureCopierTest : public ::testing::Test {
  protected:
    // A file that passes for a JPEG: the start and end markers around size bytes of filler.
    fs::path jpeg(const std::string &name, size_t size = 1000) const {
        std::string bytes = "\xFF\xD8\xFF\xE0";
        bytes.append(size, 'j');
        bytes += "\xFF\xD9";
        std::ofstream(root_ / name, std::ios::binary) << bytes;
        return root_ / name;
    }
    // The names in a directory, hidden ones included.
    static std::vector<std::string> namesIn(const fs::path &directory) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    TemporaryDirectory directory_{"fc-copier-test"};
    const fs::path root_ = directory_.path();
};

TEST_F(PictureCopierTest, CopyIsPrivateAndWholeInADirectoryMadePrivate) {
    PictureCopier copier(root_ / "out" / "nested", "SN-1");
    EXPECT_TRUE(privateToUser(root_ / "out"));
    EXPECT_TRUE(privateToUser(root_ / "out" / "nested"));
    EXPECT_FALSE(privateToUser(root_)) << "a directory that was there is left as it is";
    const fs::path saved = copier.copy(jpeg("in.jpg").string(), std::chrono::system_clock::now());
    EXPECT_TRUE(privateToUser(saved));
    EXPECT_EQ(saved.parent_path(), root_ / "out" / "nested");
    EXPECT_EQ(bytesOf(root_ / "in.jpg"), bytesOf(saved)) << "binary, byte for byte";
    EXPECT_EQ(1u, namesIn(root_ / "out" / "nested").size()) << "no temporary file is left";
}

// The library hands its picture path over in the active code page: the tool reads it so and
// copies the picture of a directory named in that code page.
TEST_F(PictureCopierTest, PathFromTheLibraryIsReadInTheActiveCodePage) {
    const fs::path named = root_ / L"J\u00fcrgen";
    fs::create_directory(named);
    const fs::path source = named / "in.jpg";
    fs::copy_file(jpeg("in.jpg"), source);
    char narrow[MAX_PATH] = {};
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source.c_str(), -1,
                                             narrow, sizeof narrow, nullptr, &usedDefault);
    ASSERT_TRUE(length > 0 && !usedDefault) << "code page " << ::GetACP();
    const std::string path = fccollect::pathFromLibrary(narrow, std::strlen(narrow));
    EXPECT_EQ(source.u8string(), path);
    PictureCopier copier(named / "out", "SN-1");
    const fs::path saved = copier.copy(path, std::chrono::system_clock::now());
    EXPECT_EQ(bytesOf(source), bytesOf(saved));
}

TEST_F(PictureCopierTest, OnlyAJpegThatIsARegularFileAndNoLinkIsCopied) {
    std::ofstream(root_ / "secret.txt") << "a secret, not a picture";
    std::ofstream(root_ / "truncated.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0half";
    fs::create_directory(root_ / "directory.jpg");
    const fs::path links = FC_COPIER_LINK_FIXTURE;
    PictureCopier copier(root_ / "out", "SN-1");
    for (const fs::path &source :
         {root_ / "secret.txt", root_ / "truncated.jpg", root_ / "directory.jpg",
          root_ / "missing.jpg", links / "link-to-jpeg.jpg", links / "link-to-secret.jpg"}) {
        SCOPED_TRACE(source.string());
        EXPECT_THROW(copier.copy(source.string(), std::chrono::system_clock::now()),
                     std::system_error);
    }
    EXPECT_TRUE(namesIn(root_ / "out").empty());
    EXPECT_EQ(bytesOf(links / "secret.txt"), "a secret\n") << "the link's target was changed";
}

TEST_F(PictureCopierTest, AnExistingFileAtTheNextNameIsNeverReplaced) {
    PictureCopier first(root_ / "out", "SN-1");
    const auto when = std::chrono::system_clock::now();
    const fs::path saved = first.copy(jpeg("in.jpg").string(), when);
    fs::remove(saved);
    std::ofstream(saved) << "someone else's file";
    PictureCopier second(root_ / "out", "SN-1");  // counts from 1 again: the same next name
    const fs::path again = second.copy((root_ / "in.jpg").string(), when);
    EXPECT_NE(saved, again);
    EXPECT_EQ(bytesOf(saved), "someone else's file");
    EXPECT_EQ(bytesOf(again), bytesOf(root_ / "in.jpg"));
}

// The copier is killed (TerminateProcess) at some moment of a stream of copies of a large
// picture: every file under a final name is then complete.
TEST_F(PictureCopierTest, KillDuringTheCopyLeavesNoPartialPictureUnderAFinalName) {
    const fs::path source = jpeg("large.jpg", 24 * 1024 * 1024);
    const auto size = fs::file_size(source);
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    for (int round = 0; round < 6; ++round) {
        const fs::path out = root_ / ("out" + std::to_string(round));
        {
            ChildProcess copier(self, {"--copy-forever", source.string(), out.string()}, {}, root_);
            ASSERT_TRUE(copier.waitForLine("copying", std::chrono::seconds(60)));
            ::Sleep(20 + 7 * round);
        }  // killed here
        for (const std::string &name : namesIn(out)) {
            if (name[0] == '.') continue;  // a temporary file, never a picture's name
            EXPECT_EQ(size, fs::file_size(out / name)) << name << " is a partial picture";
        }
    }
}

}  // namespace
}  // namespace fctest

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--copy-forever") {
        fccollect::PictureCopier copier(argv[3], "SN-1");
        std::printf("copying\n");
        std::fflush(stdout);
        for (;;) copier.copy(argv[2], std::chrono::system_clock::now());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
