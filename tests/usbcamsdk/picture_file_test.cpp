// The writer of snapshot files when a write fails part way: the file-size limit (RLIMIT_FSIZE)
// of a child process stops the write after a few kilobytes. Whatever was at the picture's name
// stays as it was and nothing else is left in the directory.
#include "platform/picture_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "usbcamsdk/USBCamSDK.h"

namespace sdktest {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t kFileSizeLimit = 4096;

std::vector<unsigned char> readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path &directory) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// writePictureFile in a child process whose files cannot grow past kFileSizeLimit bytes (the
// write past it fails with EFBIG instead of raising SIGXFSZ); its result, or nothing when the
// child did not end normally.
std::optional<unsigned int> writeWithFileSizeLimit(const std::string &path,
                                                   const std::vector<unsigned char> &bytes) {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(255);
        ::_exit(
            static_cast<int>(usbcam::writePictureFile(path, bytes.data(), bytes.size()).code()));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return std::nullopt;
    return static_cast<unsigned int>(WEXITSTATUS(status));
}

class PictureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "picture-file-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(PictureFileTest, AWriteThatFailsPartWayLeavesTheNameAsItWasAndNothingElse) {
    const std::vector<unsigned char> earlier(2 * kFileSizeLimit, 'E');
    const std::vector<unsigned char> larger(16 * kFileSizeLimit, 'N');
    struct Case {
        const char *what;
        bool earlierPicture;
    } cases[] = {
        {"an earlier picture at the name", true},
        {"nothing at the name", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        const fs::path path = dir_ / "shot.jpg";
        if (c.earlierPicture) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char *>(earlier.data()),
                       static_cast<std::streamsize>(earlier.size()));
        }
        const auto result = writeWithFileSizeLimit(path.string(), larger);
        ASSERT_TRUE(result) << "the writing child did not end normally";
        EXPECT_EQ(*result, unsigned{USB_ERROR_FILE_WRITE});
        if (c.earlierPicture) {
            EXPECT_EQ(readFile(path), earlier) << "the earlier picture was written over";
            EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"shot.jpg"}) << "left behind";
        } else {
            EXPECT_EQ(namesIn(dir_), std::vector<std::string>{}) << "left behind";
        }
    }
    // Within the limit the same write goes through and replaces the earlier picture.
    const std::vector<unsigned char> small(kFileSizeLimit / 2, 'S');
    EXPECT_EQ(writeWithFileSizeLimit((dir_ / "shot.jpg").string(), small),
              unsigned{USB_ERROR_SUCCESS});
    EXPECT_EQ(readFile(dir_ / "shot.jpg"), small);
    EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"shot.jpg"});
}

}  // namespace
}  // namespace sdktest
