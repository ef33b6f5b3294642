// Modes, format choice, samples as frames, and failures as SDK codes.
#include "sources/dshow/dshow_modes.h"

#include <gtest/gtest.h>

#include "recorded_dshow.h"
#include "sources/dshow/dshow_faults.h"
#include "sources/dshow/dshow_frames.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

using namespace usbcam::dshow;
using recorded::caps;

// Writes each mode as code:WIDTHxHEIGHT@rates. The comma after each rate and the space after each
// mode are kept, so the expected strings end in ", " and a mode without rates reads "102:640x480@
// ".
std::string describe(const std::vector<usbsim::VideoMode> &modes) {
    std::string text;
    for (const auto &mode : modes) {
        text += std::to_string(mode.formatCode) + ":" + std::to_string(mode.width) + "x" +
                std::to_string(mode.height) + "@";
        for (auto rate : mode.frameRates) text += std::to_string(rate) + ",";
        text += " ";
    }
    return text;
}

// Modes are ordered by format first (MJPEG before YUY2), then by area, then by width. So MJPEG at
// 640x480 precedes YUY2 at 1280x720, and 640x480 precedes 480x640. The webcam's RGB24 entry is
// dropped because other formats exist, and unknown subtypes are not listed. When RGB24 is all
// there is, it appears under 102, the code of YUY2.
TEST(DshowModesTest, BestFirstWithRgbOnlyWhereNothingElseIsOffered) {
    struct Case {
        const char *what;
        std::vector<CapsEntry> caps;
        const char *modes;
    } cases[] = {
        {"a webcam: YUY2 listed first, MJPEG larger",
         {caps(0, Subtype::Yuy2, 640, 480), caps(1, Subtype::Yuy2, 1280, 720, 10),
          caps(2, Subtype::Mjpeg, 640, 480), caps(3, Subtype::Mjpeg, 1920, 1080),
          caps(4, Subtype::Rgb24, 640, 480), caps(5, Subtype::Other, 800, 600)},
         "101:1920x1080@30, 101:640x480@30, 102:1280x720@10, 102:640x480@30, "},
        {"Wine: RGB24 only, no rate set",
         {caps(0, Subtype::Rgb24, 320, 240, 0), caps(1, Subtype::Rgb24, 640, 480, 0)},
         "102:640x480@ 102:320x240@ "},
        {"same size twice merges rates",
         {caps(0, Subtype::Mjpeg, 640, 480, 30), caps(1, Subtype::Mjpeg, 640, 480, 15)},
         "101:640x480@30,15, "},
        {"wider first at the same area",
         {caps(0, Subtype::Yuy2, 480, 640), caps(1, Subtype::Yuy2, 640, 480)},
         "102:640x480@30, 102:480x640@30, "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(modesOf(c.caps)), c.modes);
    }
}

TEST(DshowModesTest, RatesOfAnIntervalRange) {
    CapsEntry entry = caps(0, Subtype::Yuy2, 640, 480);
    // Intervals are in units of 100 ns, so a rate is 10000000 divided by the interval, and the
    // shortest interval gives the highest rate.
    entry.minInterval = 333333;   // 30 fps
    entry.maxInterval = 2000000;  // 5 fps
    // The range is turned into a list of usual rates, highest first, with both ends included.
    EXPECT_EQ(ratesOf(entry), (std::vector<std::uint32_t>{30, 25, 24, 20, 15, 10, 5}));
    // 10000000 / 15 is 666666.67, cut to a whole number. At 60 fps the interval would be 166666,
    // below the minimum of 333333, hence the 0 that follows.
    EXPECT_EQ(intervalFor(entry, 15), 666666);
    EXPECT_EQ(intervalFor(entry, 60), 0);  // outside the range: keep the entry's own
    // Without a range the average interval gives the only rate: 10000000 / 400000 = 25.
    entry.minInterval = entry.maxInterval = 0;
    entry.averageInterval = 400000;
    EXPECT_EQ(ratesOf(entry), (std::vector<std::uint32_t>{25}));
    // 20 is 5 away from 15 but 10 away from 30.
    EXPECT_EQ(nearestRate({30, 15}, 20), 15u);
    EXPECT_EQ(nearestRate({30, 20, 10}, 15), 20u);  // a tie: the higher one
    // With nothing to choose from, the requested rate is returned unchanged.
    EXPECT_EQ(nearestRate({}, 24), 24u);
}

TEST(DshowModesTest, ChoosesTheEntryOfTheRequestedFormatAndSize) {
    const std::vector<CapsEntry> offered = {
        caps(0, Subtype::Rgb24, 640, 480), caps(1, Subtype::Yuy2, 640, 480),
        caps(2, Subtype::Rgb24, 320, 240), caps(3, Subtype::Mjpeg, 1280, 720)};
    struct Case {
        int format;
        std::uint32_t width, height;
        int index;  // -1: none
    } cases[] = {
        {USB_VIDEO_FORMAT_YUY2, 640, 480, 1},   {USB_VIDEO_FORMAT_YUY2, 320, 240, 2},
        {USB_VIDEO_FORMAT_MJPEG, 1280, 720, 3}, {USB_VIDEO_FORMAT_MJPEG, 640, 480, -1},
        {USB_VIDEO_FORMAT_YUY2, 1280, 720, -1}, {77, 640, 480, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.width));
        const auto chosen =
            chooseFormat(offered, usbcam::StreamMode{c.format, c.width, c.height, 30});
        // Stops the test on a mismatch, so the index is compared only where both sides agree that
        // there is a choice.
        ASSERT_EQ(chosen.has_value(), c.index >= 0);
        if (chosen) {
            EXPECT_EQ(chosen->index, c.index);
        }
    }
}

TEST(DshowFramesTest, DibRowsComeUprightInRgbOrder) {
    // 3 x 2 pixels: rows of 9 bytes padded to 12, blue-green-red.
    const unsigned char dib[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                                 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    // A positive height means a bottom-up DIB: the first 12 bytes are the bottom row of the
    // picture.
    CapsEntry format = caps(0, Subtype::Rgb24, 3, 2);
    const auto bottomUp = frameFromSample(format, dib, sizeof dib);
    ASSERT_TRUE(bottomUp);
    ASSERT_EQ(bottomUp->encoding, usbcam::FrameEncoding::Rgb);
    // The row starting with 11, 12, 13 is stored last and so comes out first, each pixel turned
    // from blue-green-red into 13, 12, 11. The padding is dropped, which leaves 18 bytes of the
    // 24.
    EXPECT_EQ(bottomUp->pixels->rgb, (std::vector<std::uint8_t>{13, 12, 11, 16, 15, 14, 19, 18, 17,
                                                                3, 2, 1, 6, 5, 4, 9, 8, 7}));
    format.height = -2;  // a top-down DIB
    const auto topDown = frameFromSample(format, dib, sizeof dib);
    ASSERT_TRUE(topDown);
    EXPECT_EQ(topDown->pixels->rgb, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12,
                                                               11, 16, 15, 14, 19, 18, 17}));
    // Two padded rows need 24 bytes. 23 are refused even though the missing byte is only padding.
    EXPECT_FALSE(frameFromSample(format, dib, sizeof dib - 1));  // short of a picture
}

TEST(DshowFramesTest, Yuy2AndMjpegComeAsTheyCame) {
    // 2 x 2 pixels at two bytes each make 8 bytes; the ninth is surplus and must be cut off.
    const std::vector<unsigned char> yuyv = {16, 128, 235, 128, 81, 90, 145, 240, 9};
    const auto frame = frameFromSample(caps(0, Subtype::Yuy2, 2, 2), yuyv.data(), yuyv.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->encoding, usbcam::FrameEncoding::Yuyv);
    EXPECT_EQ(frame->bytes, std::vector<unsigned char>(yuyv.begin(), yuyv.begin() + 8));
    EXPECT_EQ(frame->height, 2u);

    // The end marker FF D9 is at offsets 7 and 8, so the picture is the first 9 bytes and the two
    // zeros after it are cut off.
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 1, 0xFF, 0xD9, 0, 0};
    const auto whole = frameFromSample(caps(0, Subtype::Mjpeg, 4, 4), jpeg.data(), jpeg.size());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->encoding, usbcam::FrameEncoding::Jpeg);
    EXPECT_EQ(whole->bytes, std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 9));
    // 7 bytes stop just before the end marker, so the sample counts as incomplete and gives no
    // frame.
    EXPECT_FALSE(frameFromSample(caps(0, Subtype::Mjpeg, 4, 4), jpeg.data(), 7));  // cut short
}

TEST(DshowFaultsTest, FailuresAndEventsGiveTheCodesOfTheSameCause) {
    struct Case {
        Hresult hr;
        unsigned int code;
    } cases[] = {
        {kNoSystemResources, USB_ERROR_DEVICE_BUSY},  // Wine: EBUSY at stream start
        {kDeviceInUse, USB_ERROR_DEVICE_BUSY},
        {kSharingViolation, USB_ERROR_DEVICE_BUSY},
        {kAccessDenied, USB_ERROR_PERMISSION_DENIED},
        {kNotConnected, USB_ERROR_DEVICE_UNPLUGGED},
        {kGenFailure, USB_ERROR_DEVICE_UNPLUGGED},
        {kDeviceRemoved, USB_ERROR_DEVICE_UNPLUGGED},
        {kOutOfMemory, USB_ERROR_OUT_OF_MEMORY},
        {kTypeNotAccepted, USB_ERROR_UNSUPPORTED_VIDEO_MODE},
        {kFail, 1234},
    };
    // The second argument is the code to use when the result names no particular cause. 1234 is no
    // code from the table, so kFail returning it shows that the fallback came through.
    for (const Case &c : cases) EXPECT_EQ(errorFromHresult(c.hr, 1234), c.code) << std::hex << c.hr;

    // The last value tells whether the device went (0) or returned (1). A result of 0 means that
    // the stream goes on.
    EXPECT_EQ(errorFromEvent({kEventDeviceLost, 0, 0}), USB_ERROR_DEVICE_UNPLUGGED);
    EXPECT_EQ(errorFromEvent({kEventDeviceLost, 0, 1}), 0u);  // it came back
    // An abort with a general failure is reported as a failed device. Where the result does name a
    // cause, as in the two checks that follow, that cause's code wins over the general one.
    EXPECT_EQ(errorFromEvent({kEventErrorAbort, kFail, 0}), USB_ERROR_DEVICE_FAILED);
    EXPECT_EQ(errorFromEvent({kEventErrorAbort, kNotConnected, 0}), USB_ERROR_DEVICE_UNPLUGGED);
    EXPECT_EQ(errorFromEvent({kEventStreamErrorStopped, kNoSystemResources, 0}),
              USB_ERROR_DEVICE_BUSY);
    EXPECT_EQ(errorFromEvent({0x01, 0, 0}), 0u);  // EC_COMPLETE does not end a camera's stream
}

}  // namespace
