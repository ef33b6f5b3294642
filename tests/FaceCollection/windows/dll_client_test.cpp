// A client of FaceCollection.dll through its import library (dllimport), as a Windows client
// links it: three captures from the default virtual camera, each a valid JPEG of the camera's
// size at a path with the system's separator, copied away before the next capture purges it.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"
#include "support/TemporaryDirectory.h"

namespace {

// Built during static initialisation, so it exists before main runs a test; the test takes the
// expected picture directory from it.
const fctest::TemporaryDataEnvironment g_environment;

// The cast holds only because the test passes the address of a std::string as the user pointer at
// init. The text is taken by length, so no terminator is needed.
int keepPath(const char *path, int length, void *user) {
    static_cast<std::string *>(user)->assign(path, static_cast<std::string::size_type>(length));
    return 0;
}

// Binary mode matters on Windows: text mode would turn CR LF pairs into LF and stop at a 0x1A
// byte, both of which can occur in JPEG data. A file that cannot be opened gives an empty vector.
std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

TEST(DllClientTest, ThreeCapturesGiveThreeValidJpegs) {
    using namespace FaceCollection;
    std::string picture;
    struFaceCollectionMachineInfo machine{};
    ASSERT_EQ(0, FCInitFaceCollection(machine, &keepPath, nullptr, &picture, nullptr));
    std::vector<USBDeviceInfo> cameras;
    ASSERT_TRUE(FCGetCurrTimeDev(cameras));
    ASSERT_FALSE(cameras.empty());
    ASSERT_EQ(0,
              FCStartCollectionFaceData(cameras[0].strDevSn.c_str(), cameras[0].strDevName.c_str()))
        << FCGetLastError();
    std::vector<std::vector<unsigned char>> pictures;
    for (int i = 0; i < 3; ++i) {
        // Cleared so that a capture without a callback cannot pass on the previous path: with an
        // empty string find_last_of gives npos, npos + 1 wraps to 0, and the empty prefix differs
        // from the expected directory.
        picture.clear();
        ASSERT_EQ(0, FCCapturePicture()) << "capture " << i << ": code " << FCGetLastError();
        EXPECT_EQ(g_environment.dataDirectory() + "snapshot\\",
                  picture.substr(0, picture.find_last_of('\\') + 1));
        pictures.push_back(readFile(picture));
    }
    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0, FCUninitFaceCollection());

    tjhandle decoder = tjInitDecompress();
    for (std::vector<unsigned char> &jpeg : pictures) {
        ASSERT_GE(jpeg.size(), 4u);
        EXPECT_EQ(0xFF, jpeg[0]);
        EXPECT_EQ(0xD8, jpeg[1]);
        EXPECT_EQ(0xD9, jpeg[jpeg.size() - 1]) << "whole file, no text-mode bytes";
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        ASSERT_EQ(0,
                  tjDecompressHeader3(decoder, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                                      &width, &height, &subsampling, &colourspace));
        // Sized from the header, three bytes per RGB pixel: 1280 x 720 needs 2,764,800 bytes. The
        // pitch of 0 below means tightly packed rows, which matches this size.
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        EXPECT_EQ(0, tjDecompress2(decoder, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                                   rgb.data(), width, 0, height, TJPF_RGB, 0))
            << tjGetErrorStr2(decoder);
        EXPECT_EQ(1280, width);
        EXPECT_EQ(720, height);
    }
    tjDestroy(decoder);
}

}  // namespace
