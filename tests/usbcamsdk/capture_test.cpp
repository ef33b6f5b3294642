// Preview channels and JPEG snapshots.
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdk_fixture.h"
#ifdef _WIN32
#include "support/windows/PrivateToUser.h"
#endif

namespace sdktest {
namespace {

// A decoded JPEG file.
struct Picture {
    // Both sizes stay zero until decode has read a JPEG header.
    int width = 0;
    int height = 0;
    // Three bytes a pixel, rows from top to bottom without padding, so the pixel at column x of
    // row y starts at (y * width + x) * 3.
    std::vector<unsigned char> rgb;
};

// A file that cannot be opened gives an empty vector, just as an empty file does; decode treats
// both as no picture.
std::vector<unsigned char> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Reads the header first, since the pixel buffer can only be sized once the width and height are
// known. False means no bytes, no JPEG header or a failed decompression. After a failure in the
// last step the picture already has its size, so callers must go by the result and not by the
// width.
bool decode(const std::string &path, Picture &picture) {
    std::vector<unsigned char> jpeg = readBytes(path);
    if (jpeg.empty()) return false;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &picture.width, &picture.height,
                                  &subsampling, &colourspace) == 0;
    if (ok) {
        // The cast comes first so that the whole product is computed as size_t and not as int.
        picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
        // A pitch of 0 means rows packed at width * 3 bytes, which the pixel arithmetic of the
        // tests relies on.
        ok = tjDecompress2(handle, jpeg.data(), jpeg.size(), picture.rgb.data(), picture.width, 0,
                           picture.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    return ok;
}

// Returns void because ASSERT_EQ needs a void function; a failed assertion ends this helper but
// not the test that called it.
void writeSolidJpeg(const std::string &path, int width, int height, unsigned char r,
                    unsigned char g, unsigned char b) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    tjhandle handle = tjInitCompress();
    // A null buffer with size 0 makes TurboJPEG allocate the output itself, which is why it goes
    // back through tjFree and not delete or free. Quality 95 without chroma subsampling keeps the
    // decoded colour close to the one asked for.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444,
                          95, 0),
              0);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the helper returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char *>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
}

// GoogleTest builds a new fixture object for each test, so each one starts with a directory of its
// own and the entry counts below are not disturbed by other tests.
class CaptureTest : public LoggedInSdkTest {
  protected:
    TempDir dir_;
};

TEST_F(CaptureTest, CapturesAJpegOfTheModeSizeAndLaterFramesDiffer) {
    ASSERT_NE(setMode(handle_, 101, 640, 480, 30), 0);
    const int channel = startPreview(handle_);
    ASSERT_EQ(channel, 0);
    ASSERT_NE(capture(handle_, dir_.file("first.jpg")), 0) << USB_GetLastError();
    // At 30 frames a second about 30 frames pass in this pause, so the second snapshot should come
    // from a later frame than the first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_NE(capture(handle_, dir_.file("second.jpg")), 0) << USB_GetLastError();
    Picture first, second;
    ASSERT_TRUE(decode(dir_.file("first.jpg"), first));
    ASSERT_TRUE(decode(dir_.file("second.jpg"), second));
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    EXPECT_EQ(second.width, 640);
    // Compares the whole pixel buffers; a single differing byte is enough.
    EXPECT_NE(first.rgb, second.rgb);

    // The test scene: the left bar is white and the right bar black, at the top of the frame.
    const unsigned char *white = &first.rgb[(10 * 640 + 20) * 3];
    // Row 10, column 620 of a 640 pixel row: (6400 + 620) * 3 = byte 21060. The white sample at
    // column 20 starts at byte 19260.
    const unsigned char *black = &first.rgb[(10 * 640 + 620) * 3];
    // The three channels are summed, so white must exceed 660 of 765 and black stay below 105. The
    // margins leave room for JPEG loss.
    EXPECT_GT(white[0] + white[1] + white[2], 3 * 220);
    EXPECT_LT(black[0] + black[1] + black[2], 3 * 35);
    EXPECT_NE(USB_StopChannel(handle_, channel), 0);
}

TEST_F(CaptureTest, RunsAtTheFirstListedModeWhenNoneWasSet) {
    // There is deliberately no setMode before this call; adding one would defeat the test.
    ASSERT_EQ(startPreview(handle_), 0);
    ASSERT_NE(capture(handle_, dir_.file("default.jpg")), 0);
    Picture picture;
    ASSERT_TRUE(decode(dir_.file("default.jpg"), picture));
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
}

#ifndef _WIN32  // symbolic links and permission bits of POSIX
// A link planted at the snapshot's name is replaced, never written through; the picture is
// private and no temporary file is left behind.
TEST_F(CaptureTest, SnapshotReplacesALinkAtItsNameAndIsPrivate) {
    ASSERT_EQ(startPreview(handle_), 0);
    // The link's target has known text, so a write that followed the link would show up as changed
    // content.
    const std::string outside = dir_.write("outside.txt", "not a picture");
    ASSERT_EQ(0, ::symlink(outside.c_str(), dir_.file("planted.jpg").c_str()));
    ASSERT_NE(capture(handle_, dir_.file("planted.jpg")), 0) << USB_GetLastError();
    const std::vector<unsigned char> kept = readBytes(outside);
    EXPECT_EQ("not a picture", std::string(kept.begin(), kept.end()));
    // lstat looks at the name itself. stat would follow a surviving link to the outside file and
    // report a regular file, hiding the failure.
    struct stat status {};
    ASSERT_EQ(0, ::lstat(dir_.file("planted.jpg").c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask keeps the set-user, set-group and sticky bits too, so the mode must be exactly 0600
    // whatever the umask.
    EXPECT_EQ(0600u, status.st_mode & 07777);
    Picture picture;
    EXPECT_TRUE(decode(dir_.file("planted.jpg"), picture));
    // A temporary file left beside the picture would make this three.
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir_.path())) {
        ++entries;
        (void)entry;
    }
    EXPECT_EQ(2, entries) << "the picture and the outside file, nothing else";
}

// A special file at the snapshot's name (a FIFO here, as /dev/null would be a device) stays as it
// is: the capture fails and leaves no temporary file.
TEST_F(CaptureTest, SnapshotNeverTakesThePlaceOfASpecialFile) {
    ASSERT_EQ(startPreview(handle_), 0);
    // Nobody reads this pipe, so a plain blocking open for writing would hang here instead of
    // failing.
    ASSERT_EQ(0, ::mkfifo(dir_.file("pipe.jpg").c_str(), 0600));
    EXPECT_EQ(capture(handle_, dir_.file("pipe.jpg")), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_FILE_WRITE);
    struct stat status {};
    ASSERT_EQ(0, ::lstat(dir_.file("pipe.jpg").c_str(), &status));
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // The one entry is the pipe itself.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_.path()),
                               std::filesystem::directory_iterator()));
}
#else
// The same on Windows, with a link made on the host (SDK_LINK_FIXTURE; Wine cannot make one and
// shows it as the file it points to): the outside file keeps its text and the name holds the
// picture, so the link was replaced, not written through. The picture is private to the user
// (a protected DACL for the user alone, the Windows form of 0600).
TEST_F(CaptureTest, SnapshotReplacesALinkAtItsNameAndIsPrivate) {
    // This directory is not a TempDir and the test uses up its link: after a successful run
    // planted.jpg is a picture, so the link has to be made again before the next run.
    const std::filesystem::path fixture = SDK_LINK_FIXTURE;
    const std::string outside = (fixture / "outside.txt").string();
    const std::string planted = (fixture / "planted.jpg").string();
    // Reading follows the link, so the outside file's text must appear under this name before the
    // capture.
    const std::vector<unsigned char> before = readBytes(planted);
    ASSERT_EQ("not a picture", std::string(before.begin(), before.end())) << "the link is there";
    ASSERT_EQ(startPreview(handle_), 0);
    ASSERT_NE(capture(handle_, planted), 0) << USB_GetLastError();
    const std::vector<unsigned char> kept = readBytes(outside);
    EXPECT_EQ("not a picture", std::string(kept.begin(), kept.end()));
    EXPECT_TRUE(fctest::privateToUser(std::filesystem::path(planted)));
    Picture picture;
    EXPECT_TRUE(decode(planted, picture));
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(fixture)) {
        ++entries;
        (void)entry;
    }
    EXPECT_EQ(2, entries) << "the picture and the outside file, nothing else";
}
#endif

TEST_F(CaptureTest, ShowsTheCamerasStillPicture) {
    // The still is 2:1 while the mode below is 4:3, so the picture must be fitted to another shape
    // and still cover the whole frame.
    writeSolidJpeg(dir_.file("still.jpg"), 200, 100, 30, 160, 90);
    usbsim::CameraSpec still = camera("STILL");
    still.picturePath = dir_.file("still.jpg");
    ASSERT_TRUE(usbsim::plug(still));
    USB_LOGIN_INPUT_INFO input = loginInput(still);
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    ASSERT_GE(handle, 0);
    ASSERT_NE(setMode(handle, 102, 640, 480, 30), 0);
    ASSERT_GE(startPreview(handle), 0);
    ASSERT_NE(capture(handle, dir_.file("shot.jpg")), 0);
    Picture shot;
    ASSERT_TRUE(decode(dir_.file("shot.jpg"), shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // Pixel 0 is the top left corner, 76800 is the start of row 120 (76800 / 640) and 307199 is
    // the bottom right corner. Bars around a letterboxed picture would be caught at the corners.
    // The tolerance of 12 absorbs colour conversion and two rounds of JPEG loss.
    for (std::size_t pixel : {0ul, 320ul * 240, 640ul * 480 - 1}) {
        EXPECT_NEAR(shot.rgb[pixel * 3], 30, 12);
        EXPECT_NEAR(shot.rgb[pixel * 3 + 1], 160, 12);
        EXPECT_NEAR(shot.rgb[pixel * 3 + 2], 90, 12);
    }
}

// The steps share state: channels 0, 1 and 2 are handed out in this order, so another successful
// start in between would change the numbers expected later. Each error code is read right after
// the call that set it.
TEST_F(CaptureTest, RefusalsOfCaptureAndChannels) {
    EXPECT_EQ(capture(handle_, dir_.file("none.jpg")), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_NOT_STREAMING);
    EXPECT_EQ(USB_StopChannel(handle_, 0), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_NO_SUCH_CHANNEL);

    const int channel = startPreview(handle_);
    ASSERT_EQ(channel, 0);
    // A login runs one channel at a time. The refusal is -1 because 0 is a valid channel number.
    EXPECT_EQ(startPreview(handle_), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_CHANNEL_BUSY);

    // A second login to the same camera runs a channel of its own, numbered on.
    const int other = loginDefault();
    ASSERT_EQ(other, 1);
    EXPECT_EQ(startPreview(other), 1);
    // Channel 0 is running at this point but belongs to the first login, so another login cannot
    // stop it.
    EXPECT_EQ(USB_StopChannel(other, 0), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_NO_SUCH_CHANNEL);

    EXPECT_EQ(capture(handle_, dir_.file("missing-dir/x.jpg")), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_FILE_WRITE);
    EXPECT_EQ(capture(handle_, dir_.path()), 0) << "a directory is not a file";
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_FILE_WRITE);

    USB_CAPTURE_PARAM param;
    // Fills the path with no terminating NUL. It has to come before the other fields are set, as
    // it overwrites the whole record.
    std::memset(&param, 'x', sizeof param);
    param.dwType = 0;
    param.pBuffer = reinterpret_cast<void *>(0x10);  // never touched: would crash
    param.dwBufferSize = 1 << 20;
    EXPECT_EQ(USB_Capture(handle_, &param), 0) << "path without NUL";
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    // Clears the path alone, so the bogus buffer pointer is still in the record when the capture
    // to ok.jpg succeeds.
    std::memset(param.szFilePath, 0, sizeof param.szFilePath);
    EXPECT_EQ(USB_Capture(handle_, &param), 0) << "empty path";
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    std::strcpy(param.szFilePath, dir_.file("ok.jpg").c_str());
    EXPECT_NE(USB_Capture(handle_, &param), 0) << USB_GetLastError();
    EXPECT_EQ(USB_Capture(handle_, nullptr), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);

    EXPECT_NE(USB_StopChannel(handle_, channel), 0);
    EXPECT_EQ(capture(handle_, dir_.file("after.jpg")), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_NOT_STREAMING);
    // Numbers are not reused: 0 was stopped and 1 went to the other login, so the next is 2.
    EXPECT_EQ(startPreview(handle_), 2) << "a stopped login can start again";
}

TEST_F(CaptureTest, RecordsThePreviewAndCaptureRecords) {
    USB_PREVIEW_PARAM preview;
    // The pattern also fills padding and fields not set below, so the byte comparison shows that
    // the record was kept as passed, not rebuilt field by field.
    std::memset(&preview, 0x3c, sizeof preview);
    preview.dwSize = sizeof preview;
    preview.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    preview.hWindow = nullptr;
    // Drops the calls made while the fixture logged in, so that index 0 is the preview start.
    usbsim::clearCalls();
    const int channel = USB_StartPreview(handle_, &preview);
    ASSERT_EQ(channel, 0);
    USB_CAPTURE_PARAM param;
    std::memset(&param, 0, sizeof param);
    std::strcpy(param.szFilePath, dir_.file("rec.jpg").c_str());
    ASSERT_NE(USB_Capture(handle_, &param), 0);
    ASSERT_NE(USB_StopChannel(handle_, channel), 0);
    const auto calls = usbsim::calls();
    ASSERT_EQ(calls.size(), 3u);
    // The literal sizes, 152 here and 312 for the capture, pin the binary layout: a field added to
    // either structure fails the test even if the SDK and the test agree with each other.
    EXPECT_EQ(calls[0].record.size(), 152u);
    EXPECT_EQ(std::memcmp(calls[0].record.data(), &preview, sizeof preview), 0);
    EXPECT_EQ(calls[0].result, 0);
    EXPECT_EQ(calls[1].record.size(), 312u);
    EXPECT_EQ(std::memcmp(calls[1].record.data(), &param, sizeof param), 0);
    EXPECT_EQ(calls[2].op, usbsim::Operation::StopChannel);
    EXPECT_EQ(calls[2].command, 0u);
    EXPECT_EQ(calls[2].handle, handle_);
}

}  // namespace
}  // namespace sdktest
