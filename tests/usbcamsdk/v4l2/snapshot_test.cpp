// Snapshots of camera frames: passthrough, Huffman tables, YUYV encoding.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "sources/mjpeg.h"
#include "sources/snapshot_writer.h"
#include "test_jpeg.h"

namespace fakev4l2 {
namespace {

namespace fs = std::filesystem;

// The Huffman tables a JPEG defines before its first scan: class and id -> counts and values.
std::map<int, std::vector<unsigned char>> huffmanTables(const std::vector<unsigned char> &jpeg) {
    std::map<int, std::vector<unsigned char>> tables;
    // Offset 2 skips the start-of-image marker, which has no length field.
    std::size_t at = 2;
    // Four bytes are needed, for a marker and its length. The walk ends at 0xda (start of scan),
    // since entropy-coded data follows it and can't be stepped through by segment lengths.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] != 0xda) {
        // The length is big-endian and counts its own two bytes but not the marker, so a segment
        // ends at at + 2 + length.
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xc4) {
            // One DHT segment may hold several tables back to back, so this goes on to the
            // segment's end.
            for (std::size_t t = at + 4; t < at + 2 + length;) {
                const int key = jpeg[t];
                std::size_t values = 0;
                // The sixteen counts tell how many codes there are of each length; their sum is
                // the number of value bytes that follow. A table with 12 values takes 1 + 16 + 12
                // = 29 bytes.
                for (int i = 1; i <= 16; ++i) values += jpeg[t + i];
                tables[key].assign(jpeg.begin() + static_cast<long>(t + 1),
                                   jpeg.begin() + static_cast<long>(t + 17 + values));
                t += 17 + values;
            }
        }
        at += 2 + length;
    }
    return tables;
}

// A file that can't be opened reads as an empty vector, so the comparison in the test fails
// instead of the read.
std::vector<unsigned char> readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string, which afterwards
        // holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "snapshot-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The stated size stays 64x48 whatever the bytes hold. The bytes are taken by value, so a test
    // keeps its own copy to compare with the written file.
    usbcam::SourceFrame jpegFrame(std::vector<unsigned char> bytes) {
        usbcam::SourceFrame frame;
        frame.encoding = usbcam::FrameEncoding::Jpeg;
        frame.width = 64;
        frame.height = 48;
        frame.bytes = std::move(bytes);
        return frame;
    }
    fs::path dir_;
};

TEST_F(SnapshotTest, AFrameWithTablesIsWrittenByteForByte) {
    const auto jpeg = gradientJpeg(64, 48, 9);
    ASSERT_TRUE(usbcam::hasHuffmanTables(jpeg));
    ASSERT_EQ(usbcam::writeSnapshot(jpegFrame(jpeg), (dir_ / "a.jpg").string()), 0u);
    EXPECT_EQ(readFile(dir_ / "a.jpg"), jpeg);
}

// The two assertions on the stripped frame prove that tables really were removed; without them an
// unchanged frame would pass the rest.
TEST_F(SnapshotTest, AFrameWithoutTablesGetsTheStandardOnesAndDecodesAsTheOriginal) {
    const auto original = gradientJpeg(64, 48, 200);
    const auto stripped = withoutHuffmanTables(original);
    ASSERT_FALSE(usbcam::hasHuffmanTables(stripped));
    ASSERT_LT(stripped.size(), original.size());
    ASSERT_EQ(usbcam::writeSnapshot(jpegFrame(stripped), (dir_ / "b.jpg").string()), 0u);
    const auto written = readFile(dir_ / "b.jpg");
    EXPECT_TRUE(usbcam::hasHuffmanTables(written));
    // The inserted tables are the standard ones, which the encoder used.
    const auto tables = huffmanTables(written);
    EXPECT_EQ(tables.size(), 4u);
    // Tables are compared by class and id, so it doesn't matter whether the writer packs them into
    // one segment or several.
    EXPECT_EQ(tables, huffmanTables(original));
    const auto repaired = decode(written);
    const auto expected = decode(original);
    ASSERT_TRUE(repaired && expected);
    EXPECT_EQ(repaired->rgb, expected->rgb);
}

TEST_F(SnapshotTest, EndMarkerCheckTellsTruncatedFrames) {
    const auto jpeg = gradientJpeg(32, 32, 1);
    EXPECT_EQ(usbcam::completeJpegLength(jpeg.data(), jpeg.size()), jpeg.size());
    std::vector<unsigned char> padded = jpeg;
    padded.resize(jpeg.size() + 64, 0);
    EXPECT_EQ(usbcam::completeJpegLength(padded.data(), padded.size()), jpeg.size());
    std::vector<unsigned char> trailing = jpeg;
    // The 0xff 0x00 in this tail is a stuffed data byte, not a marker, and must not be taken for
    // the end of the image.
    trailing.insert(trailing.end(), {0x12, 0x34, 0xff, 0x00, 0x56});
    EXPECT_EQ(usbcam::completeJpegLength(trailing.data(), trailing.size()), jpeg.size());
    // Cutting ten bytes removes the end marker, and the next check hides the start marker; either
    // loss gives length 0.
    EXPECT_EQ(usbcam::completeJpegLength(jpeg.data(), jpeg.size() - 10), 0u);
    EXPECT_EQ(usbcam::completeJpegLength(jpeg.data() + 2, jpeg.size() - 2), 0u);
}

TEST_F(SnapshotTest, AYuyvFrameIsEncodedAsA422JpegOfItsSize) {
    usbcam::SourceFrame frame;
    frame.encoding = usbcam::FrameEncoding::Yuyv;
    frame.width = 640;
    frame.height = 480;
    frame.bytes.resize(640 * 480 * 2);
    // Four bytes carry two pixels, which share one U and one V.
    for (std::size_t i = 0; i < frame.bytes.size(); i += 4) {
        // i / 2 is the pixel's index and % 640 its column: column 600 gives 600 * 255 / 640 = 239,
        // column 20 gives 7.
        const auto x = static_cast<unsigned char>((i / 2) % 640 * 255 / 640);
        frame.bytes[i] = x;        // Y0: a ramp
        frame.bytes[i + 1] = 128;  // U
        frame.bytes[i + 2] = x;    // Y1
        frame.bytes[i + 3] = 200;  // V: reddish
    }
    ASSERT_EQ(usbcam::writeSnapshot(frame, (dir_ / "c.jpg").string()), 0u);
    const auto decoded = decode(readFile(dir_ / "c.jpg"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 640);
    EXPECT_EQ(decoded->height, 480);
    EXPECT_EQ(decoded->subsampling, TJSAMP_422);
    // Row 240, column 600, where luma is about 239. V of 200 lifts red to its ceiling, while the
    // neutral U of 128 leaves blue near 239.
    const unsigned char *right = &decoded->rgb[(240 * 640 + 600) * 3];
    EXPECT_GT(right[0], right[2]) << "red over blue where V is high";
    EXPECT_GT(decoded->rgb[(240 * 640 + 600) * 3 + 1], decoded->rgb[(240 * 640 + 20) * 3 + 1])
        << "the ramp is kept";
}

// The parent directory doesn't exist; the writer must report an error and must not create it.
TEST_F(SnapshotTest, AnUnwritablePathWritesNothing) {
    EXPECT_NE(usbcam::writeSnapshot(jpegFrame(gradientJpeg(16, 16, 0)),
                                    (dir_ / "missing" / "d.jpg").string()),
              0u);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace fakev4l2
