// The virtual camera's frames: the scene under light noise, frames used again only once
// released, and frames that outlive their source; still pictures (JPEG, PNG, PPM) fill the
// frame with their aspect ratio kept.
#include "sources/virtual/frame_source.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "base/jpeg_codec.h"
#include "sources/virtual/test_scene.h"

namespace usbcam {
namespace {

// Checks the frame source by its results: numbered frames are rendered and their pixels compared
// with the drawn scene, the kept frames are counted, and picture files are loaded, good and
// broken. Helper functions build pictures in memory whose colours tell which part of them is
// shown, encode them as PNG, PPM or JPEG, and PictureDirectory puts the bytes on disk, because the
// source takes a file path. The cropping itself is also tested directly through coverFrame. Every
// frame is asked for at the one size set here, so the numbers worked out in the tests depend on
// it.
constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;

// The source is built straight in the caller's variable, so it need not be movable. The warning is
// dropped here; tests that look at it build their own source.
FrameSource makeSource() {
    std::string warning;
    return FrameSource(kWidth, kHeight, 25, "", "TEST-1", warning);
}

// Largest difference of one channel between a frame and the background, over the bars'
// rows above the box (the upper tenth), and whether any channel differs at all.
std::pair<int, bool> differenceInUpperTenth(const Frame &frame, const Frame &background) {
    int largest = 0;
    bool any = false;
    // 320 * 3 * 24 = 23040 bytes, rows 0 to 23 of tightly packed RGB. Both frames must be at least
    // that large.
    const std::size_t bytes = static_cast<std::size_t>(kWidth) * 3 * (kHeight / 10);
    for (std::size_t i = 0; i < bytes; ++i) {
        // Both bytes are promoted to int before the subtraction, so a darker pixel gives a
        // negative difference and does not wrap round.
        const int difference = std::abs(frame.rgb[i] - background.rgb[i]);
        largest = std::max(largest, difference);
        any = any || difference != 0;
    }
    return {largest, any};
}

TEST(FrameSourceTest, FramesShowTheSceneUnderLightNoiseAndConsecutiveFramesDiffer) {
    FrameSource source = makeSource();
    Frame background(kWidth, kHeight);
    drawTestSceneBackground(background);
    std::shared_ptr<Frame> previous;
    for (std::uint64_t index = 0; index < 6; ++index) {
        const std::shared_ptr<Frame> frame = source.render(index);
        ASSERT_EQ(frame->width, kWidth);
        ASSERT_EQ(frame->height, kHeight);
        EXPECT_EQ(frame->index, index);
        const auto [largest, any] = differenceInUpperTenth(*frame, background);
        EXPECT_LE(largest, 3) << "noise is light";
        EXPECT_TRUE(any) << "noise is there";
        for (int bar = 0; bar < 8; ++bar) {
            // The middle of each 40 pixel wide bar: column 20 for bar 0, column 300 for bar 7.
            // Sampling there keeps clear of the edges between bars.
            const std::uint8_t *p = frame->pixel((2 * bar + 1) * kWidth / 16, 2);
            EXPECT_NEAR(p[0], kColourBars[bar].r, 3) << "bar " << bar;
            EXPECT_NEAR(p[2], kColourBars[bar].b, 3) << "bar " << bar;
        }
        // The previous frame is still held while the next one is rendered, so the two cannot share
        // a buffer and the comparison is between two real pictures.
        if (previous) {
            EXPECT_NE(previous->rgb, frame->rgb) << "frame " << index;
        }
        previous = frame;
    }
}

TEST(FrameSourceTest, AHeldFrameIsNeverHandedOutAgainAndReleasedOnesAreKeptBounded) {
    FrameSource source = makeSource();
    std::vector<std::shared_ptr<Frame>> held;
    // Addresses serve only as identities and are never followed, since the frames behind them may
    // be gone later.
    std::set<const Frame *> addresses;
    for (std::uint64_t index = 0; index < 10; ++index) {
        held.push_back(source.render(index));
        addresses.insert(held.back().get());
    }
    EXPECT_EQ(addresses.size(), 10u) << "every held frame is a frame of its own";
    EXPECT_EQ(held[3]->index, 3u);

    // The vector moves into the thread, so the last references are dropped there. Joining first
    // makes sure that all ten releases are done before the kept frames are counted.
    std::thread([released = std::move(held)]() mutable { released.clear(); }).join();
    EXPECT_EQ(source.framesKept(), 4u) << "released on another thread, kept up to the bound";
    const std::shared_ptr<Frame> again = source.render(10);
    // An allocator could also hand out a freed address again; the count going from 4 to 3 below
    // shows that the frame came from those kept.
    EXPECT_EQ(addresses.count(again.get()), 1u) << "a kept frame is used again";
    EXPECT_EQ(again->index, 10u);
    EXPECT_EQ(source.framesKept(), 3u);
}

// A directory under the system's temporary directory, removed with its files.
class PictureDirectory {
  public:
    PictureDirectory() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable string
        // that ends with them.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fc-frames-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~PictureDirectory() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, while the other object still uses it.
    PictureDirectory(const PictureDirectory &) = delete;
    PictureDirectory &operator=(const PictureDirectory &) = delete;

    std::string write(const std::string &name, const std::string &bytes) const {
        const std::string file = (path_ / name).string();
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

  private:
    std::filesystem::path path_;
};

// A picture whose pixels tell where they come from: red = x % 256, blue = x / 256,
// green = y.
Frame coordinatePicture(std::uint32_t width, std::uint32_t height) {
    Frame picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t *p = picture.pixel(x, y);
            // Column 300 becomes red 44 and blue 1, which sourcePointOf turns back into 44 + 256 *
            // 1 = 300. Green holds a row exactly only below 256; the tallest picture here has 200
            // rows.
            p[0] = static_cast<std::uint8_t>(x % 256);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x / 256);
        }
    }
    return picture;
}

struct SourcePoint {
    long x, y;
};
SourcePoint sourcePointOf(const Frame &frame, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t *p = frame.pixel(x, y);
    return {p[0] + 256L * p[2], p[1]};
}

TEST(FrameSourceTest, AStillPictureCoversTheFrameKeepingItsAspectCroppedAroundTheCentre) {
    struct Case {
        const char *what;
        std::uint32_t width, height;       // the picture's size
        SourcePoint topLeft, bottomRight;  // the part of it that the 320x240 frame shows
    };
    const Case cases[] = {
        // 100x200 scaled to 320x640: the middle 240 rows, source rows 62..137.
        {"portrait", 100, 200, {0, 62}, {99, 137}},
        // 400x100 scaled to 960x240: the middle 320 columns, source columns 133..266.
        {"wide", 400, 100, {133, 0}, {266, 99}},
        {"the frame's own shape", 160, 120, {0, 0}, {159, 119}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Frame covered = coverFrame(coordinatePicture(c.width, c.height), kWidth, kHeight);
        ASSERT_EQ(covered.width, kWidth);
        ASSERT_EQ(covered.height, kHeight);
        const SourcePoint topLeft = sourcePointOf(covered, 0, 0);
        const SourcePoint bottomRight = sourcePointOf(covered, kWidth - 1, kHeight - 1);
        // One pixel of tolerance leaves room for rounding: for the portrait, 200 rows are cut off
        // above at a scale of 3.2, which is source row 62.5.
        EXPECT_NEAR(topLeft.x, c.topLeft.x, 1);
        EXPECT_NEAR(topLeft.y, c.topLeft.y, 1);
        EXPECT_NEAR(bottomRight.x, c.bottomRight.x, 1);
        EXPECT_NEAR(bottomRight.y, c.bottomRight.y, 1);
        // Equal steps both ways: nothing is stretched.
        const double xScale = (bottomRight.x - topLeft.x) / double(kWidth - 1);
        const double yScale = (bottomRight.y - topLeft.y) / double(kHeight - 1);
        // The portrait gives 99 / 319 = 0.310 across and 75 / 239 = 0.314 down. Squeezing the
        // whole picture in would give 199 / 239 = 0.83 down.
        EXPECT_NEAR(xScale, yScale, 0.01);
    }
}

// A picture of three horizontal bands: red (top quarter), green (middle half), blue.
Frame bandedPicture(std::uint32_t width, std::uint32_t height) {
    Frame picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // With 240 rows, red fills 0 to 59, green 60 to 179 and blue 180 to 239.
        const Rgb colour = y < height / 4       ? Rgb{255, 0, 0}
                           : y < 3 * height / 4 ? Rgb{0, 255, 0}
                                                : Rgb{0, 0, 255};
        fillRect(picture, 0, y, width, 1, colour);
    }
    return picture;
}

std::string pngBytes(const Frame &picture) {
    // libpng's simplified interface needs the structure zeroed before the version is set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only reports the size needed; the second call writes. A row stride
    // of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot size the PNG");
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write the PNG");
    // The second call sets size to the bytes really written, so any spare room is cut off.
    bytes.resize(size);
    return bytes;
}

std::string ppmBytes(const Frame &picture) {
    // Exactly one whitespace byte may stand between 255 and the pixels. The pixels are copied by
    // range because they contain zero bytes.
    return "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) +
           "\n255\n" + std::string(picture.rgb.begin(), picture.rgb.end());
}

std::string jpegBytes(const Frame &picture) {
    const usbcam::Result<std::vector<unsigned char>> jpeg = encodeJpeg(picture, 95);
    if (!jpeg.ok()) throw std::runtime_error(jpeg.message());
    return std::string(jpeg->begin(), jpeg->end());
}

// A portrait picture in a landscape mode shows only its middle band, in every format read.
TEST(FrameSourceTest, JpegPngAndPpmPicturesAreShownUnstretched) {
    // Scaled by 320 / 120 to 320x640, its middle 240 rows come from source rows 75 to 164, well
    // inside the green band. Stretched instead, the first row would be red and the last blue.
    const Frame portrait = bandedPicture(120, 240);
    struct Case {
        const char *file;
        std::string bytes;
    };
    const Case cases[] = {{"portrait.jpg", jpegBytes(portrait)},
                          {"portrait.png", pngBytes(portrait)},
                          {"portrait.ppm", ppmBytes(portrait)}};
    PictureDirectory directory;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string warning;
        FrameSource source(kWidth, kHeight, 25, directory.write(c.file, c.bytes), "P", warning);
        EXPECT_EQ(warning, "");
        ASSERT_TRUE(source.showsPicture());
        const std::shared_ptr<Frame> frame = source.render(0);
        for (const std::uint32_t y : {0u, kHeight / 2, kHeight - 1}) {
            const std::uint8_t *p = frame->pixel(kWidth / 2, y);
            // Limits instead of exact values, since JPEG does not keep colours exactly.
            EXPECT_LT(p[0], 40) << "row " << y << " shows no red band";
            EXPECT_GT(p[1], 200) << "row " << y << " shows the green middle";
            EXPECT_LT(p[2], 40) << "row " << y << " shows no blue band";
        }
    }
}

TEST(FrameSourceTest, APictureThatCannotBeDecodedIsNamedWithItsCause) {
    const std::string png = pngBytes(bandedPicture(32, 32));
    struct Case {
        const char *file;
        std::string bytes;
        const char *cause;
    };
    // 40 bytes hold the PNG signature (8) and the header chunk (25) and end inside the next chunk,
    // so the file is recognised as PNG and fails only while being read.
    const Case cases[] = {
        {"broken.png", png.substr(0, 40), "not a readable PNG picture"},
        {"notes.txt", "plain text", "not a JPEG, PNG, BMP or PPM picture"},
    };
    PictureDirectory directory;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string warning;
        FrameSource source(kWidth, kHeight, 25, directory.write(c.file, c.bytes), "P", warning);
        // An unusable picture does not make the constructor throw; the source exists without a
        // picture and the cause is in the warning.
        EXPECT_FALSE(source.showsPicture());
        EXPECT_NE(warning.find(c.cause), std::string::npos) << warning;
    }
}

TEST(FrameSourceTest, AFrameMayOutliveItsSource) {
    // Declared outside the block, so that the source is destroyed while this reference still holds
    // the frame.
    std::shared_ptr<Frame> kept;
    {
        FrameSource source = makeSource();
        kept = source.render(7);
    }
    EXPECT_EQ(kept->index, 7u);
    EXPECT_EQ(kept->rgb.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);
    kept.reset();  // frees it with the pool; sanitizers check the rest
}

}  // namespace
}  // namespace usbcam
