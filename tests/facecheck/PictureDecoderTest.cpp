// PictureDecoderTest.cpp - the face check's own decoders give the grey picture that OpenCV's
// image codecs give for the same file, in every format and layout the check accepts, and
// nothing for a cut file.
#include <gtest/gtest.h>
#include <png.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "PictureDecoder.h"
#include "PictureHeader.h"

namespace fctest {
namespace {

// A picture with smooth gradients, edges and every channel different, so that a channel mixed
// up, a row flipped or a palette misread shows.
cv::Mat sample(int type) {
    // Neither 37 nor 53 is a multiple of 4 or 8, so 8-bit and 24-bit BMP rows need padding and
    // bitmap rows end inside a byte.
    cv::Mat colour(37, 53, CV_8UC3);
    for (int y = 0; y < colour.rows; ++y) {
        for (int x = 0; x < colour.cols; ++x) {
            // The first two channels reach 52 * 4 = 208 and 36 * 6 = 216 and fit a byte; the third
            // reaches 1872 and wraps, which gives sharp edges.
            colour.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 6),
                          static_cast<unsigned char>((x * y) % 256));
        }
    }
    cv::rectangle(colour, {5, 5, 12, 20}, cv::Scalar(255, 255, 255), cv::FILLED);
    cv::Mat converted;
    switch (type) {
        case CV_8UC1:
            cv::cvtColor(colour, converted, cv::COLOR_BGR2GRAY);
            return converted;
        case CV_8UC4:
            cv::cvtColor(colour, converted, cv::COLOR_BGR2BGRA);
            return converted;
        case CV_16UC3:
            // 65535 / 255 is 257, so 255 becomes 65535 and a level b becomes b * 256 + b; taking
            // either byte gives b back.
            colour.convertTo(converted, CV_16UC3, 257.0);
            return converted;
        case CV_16UC1:
            cv::cvtColor(colour, converted, cv::COLOR_BGR2GRAY);
            converted.convertTo(converted, CV_16UC1, 257.0);
            return converted;
        default:
            return colour;
    }
}

// One way to write the sample. An empty extension sends the test to handMade, which picks the
// format by name, so the names of those rows must match its branches exactly; the type then has no
// effect.
struct Encoding {
    const char *name;
    const char *extension;
    int type;
    std::vector<int> parameters;
};

// BMP palettes and the plain PNM forms are made by hand: OpenCV's encoders write neither.
std::vector<unsigned char> handMade(const std::string &name, const cv::Mat &grey) {
    std::string text;
    if (name == "P2 plain grey") {
        text = "P2\n# plain\n" + std::to_string(grey.cols) + " " + std::to_string(grey.rows) +
               "\n100\n";
        for (int y = 0; y < grey.rows; ++y) {
            for (int x = 0; x < grey.cols; ++x) {
                // The header gives 100 as the maximum, so levels are scaled to it: 255 gives 100
                // and 128 gives 50 by integer division. The decoder has to scale them back.
                text += std::to_string(grey.at<unsigned char>(y, x) * 100 / 255) + " ";
            }
            text += "\n";
        }
    } else if (name == "P1 plain bitmap" || name == "P4 raw bitmap") {
        const bool raw = name[1] == '4';
        text = std::string(raw ? "P4" : "P1") + "\n" + std::to_string(grey.cols) + " " +
               std::to_string(grey.rows) + "\n";
        for (int y = 0; y < grey.rows; ++y) {
            unsigned char byte = 0;
            for (int x = 0; x < grey.cols; ++x) {
                const bool black = grey.at<unsigned char>(y, x) < 128;
                if (!raw) text += black ? "1" : "0";
                // A set bit means black in a PBM, and the leftmost pixel takes the highest bit: x
                // 0 sets 0x80, x 7 sets 0x01.
                byte = static_cast<unsigned char>(byte | (black ? 0x80 >> (x % 8) : 0));
                // Each row of the raw form starts on a new byte, so the last one is written even
                // when part full: 53 columns take 7 bytes, the last with 5 pixels.
                if (raw && (x % 8 == 7 || x == grey.cols - 1)) {
                    text += static_cast<char>(byte);
                    byte = 0;
                }
            }
            if (!raw) text += "\n";
        }
    } else if (name == "PNG palette with transparency") {
        // 16 grey-blue entries, the first transparent: PLTE and tRNS chunks.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(grey.cols);
        image.height = static_cast<png_uint_32>(grey.rows);
        image.format = PNG_FORMAT_RGBA_COLORMAP;
        image.colormap_entries = 16;
        unsigned char colormap[16 * 4];
        for (int i = 0; i < 16; ++i) {
            colormap[4 * i] = static_cast<unsigned char>(i * 16);
            colormap[4 * i + 1] = static_cast<unsigned char>(i * 16);
            colormap[4 * i + 2] = static_cast<unsigned char>(255 - i * 8);
            colormap[4 * i + 3] = i == 0 ? 0 : 255;
        }
        std::vector<unsigned char> indices(grey.total());
        // Maps 0..255 to the 16 entries, so 200 gives index 12. Reading data in one run is
        // possible because sample returns a matrix without gaps between rows.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = grey.data[i] / 16;
        png_alloc_size_t size = 0;
        // This macro takes image itself, not its address, and works out the size needed for the
        // buffer; the call after it writes the file.
        if (!png_image_write_get_memory_size(image, size, 0, indices.data(), 0, colormap))
            return {};
        std::vector<unsigned char> png(size);
        if (!png_image_write_to_memory(&image, png.data(), &size, 0, indices.data(), 0, colormap))
            return {};
        png.resize(size);
        return png;
    } else if (name == "BMP 8-bit palette, top-down") {
        // BITMAPINFOHEADER with a negative height, 256 grey entries reversed (index i is 255-i).
        const int stride = (grey.cols + 3) / 4 * 4;
        // The pixels follow a 14-byte file header, a 40-byte info header and 1024 bytes of
        // palette, so they start at 1078. The stride above rounds rows up to a multiple of 4
        // bytes: 53 columns give 56.
        const int pixelsAt = 14 + 40 + 256 * 4;
        std::vector<unsigned char> bmp(static_cast<size_t>(pixelsAt + stride * grey.rows), 0);
        auto put32 = [&](size_t at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<unsigned char>(value >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, static_cast<std::uint32_t>(bmp.size()));
        put32(10, pixelsAt);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(grey.cols));
        // The cast keeps the two's complement bits of -37, and the negative height tells decoders
        // that the top row comes first.
        put32(22, static_cast<std::uint32_t>(-grey.rows));
        bmp[26] = 1;
        bmp[28] = 8;
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) bmp[54 + 4 * i + c] = static_cast<unsigned char>(255 - i);
        }
        for (int y = 0; y < grey.rows; ++y) {
            for (int x = 0; x < grey.cols; ++x) {
                // Level 200 is stored as index 55, and entry 55 of the palette is 200 again, so a
                // decoder that took indices for levels would give the negative.
                bmp[pixelsAt + y * stride + x] =
                    static_cast<unsigned char>(255 - grey.at<unsigned char>(y, x));
            }
        }
        return bmp;
    }
    // Building from iterators keeps the zero bytes that the raw bitmap may hold; a name that
    // matched no branch gives an empty vector.
    return {text.begin(), text.end()};
}

TEST(PictureDecoder, GivesTheGreyPictureOfOpenCvsCodecsForEachFormat) {
    const std::vector<Encoding> encodings = {
        {"JPEG colour", ".jpg", CV_8UC3, {}},
        {"JPEG grey", ".jpg", CV_8UC1, {}},
        {"JPEG progressive", ".jpg", CV_8UC3, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {"PNG colour", ".png", CV_8UC3, {}},
        {"PNG colour and alpha", ".png", CV_8UC4, {}},
        {"PNG grey", ".png", CV_8UC1, {}},
        {"PNG 16-bit colour", ".png", CV_16UC3, {}},
        {"PNG 16-bit grey", ".png", CV_16UC1, {}},
        {"PNG grey bitmap", ".png", CV_8UC1, {cv::IMWRITE_PNG_BILEVEL, 1}},
        {"BMP 24-bit", ".bmp", CV_8UC3, {}},
        {"BMP 32-bit", ".bmp", CV_8UC4, {}},
        {"BMP 8-bit grey", ".bmp", CV_8UC1, {}},
        {"P6 raw colour", ".ppm", CV_8UC3, {}},
        {"P5 raw grey", ".pgm", CV_8UC1, {}},
        {"P6 raw 16-bit colour", ".ppm", CV_16UC3, {}},
        {"P3 plain colour", ".ppm", CV_8UC3, {cv::IMWRITE_PXM_BINARY, 0}},
        {"P2 plain grey", "", CV_8UC1, {}},
        {"P1 plain bitmap", "", CV_8UC1, {}},
        {"P4 raw bitmap", "", CV_8UC1, {}},
        {"BMP 8-bit palette, top-down", "", CV_8UC1, {}},
        {"PNG palette with transparency", "", CV_8UC1, {}},
    };
    for (const Encoding &encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        std::vector<unsigned char> bytes;
        if (*encoding.extension != '\0') {
            ASSERT_TRUE(cv::imencode(encoding.extension, sample(encoding.type), bytes,
                                     encoding.parameters));
        } else {
            bytes = handMade(encoding.name, sample(CV_8UC1));
        }
        // The reference is decoded from the same bytes and not taken from the sample, so JPEG loss
        // does not count as a difference.
        const cv::Mat expected = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(expected.empty());
        const auto header = facecheck::readPictureHeader(bytes.data(), bytes.size());
        ASSERT_TRUE(header);
        facecheck::GreyImage decoded = facecheck::decodeGrey(bytes, *header, 40'000'000);
        ASSERT_EQ(decoded.width, expected.cols);
        ASSERT_EQ(decoded.height, expected.rows);
        // This matrix only points at decoded.pixels, so decoded has to outlive it and hold its
        // rows without padding.
        const cv::Mat grey(decoded.height, decoded.width, CV_8UC1, decoded.pixels.data());
        // Colour to grey may round differently by one level; anything more is a fault.
        EXPECT_LE(cv::norm(grey, expected, cv::NORM_INF), 1.0);

        // The same file cut in the middle of its pixels does not give this picture; cut in the
        // header, none at all.
        const std::vector<unsigned char> cutHeader(bytes.begin(), bytes.begin() + 20);
        // The header comes from the whole file, so decodeGrey has to notice by itself that the
        // bytes end early.
        EXPECT_TRUE(facecheck::decodeGrey(cutHeader, *header, 40'000'000).empty());
        // Over the pixel limit: nothing, even though the bytes are whole.
        EXPECT_TRUE(facecheck::decodeGrey(bytes, *header, 37 * 53 - 1).empty());
    }
}

TEST(PictureDecoder, GivesNothingForPixelsCutShortExceptJpegsFilledIn) {
    struct Case {
        const char *extension;
        int type;
        bool decodes;  // a cut JPEG is filled in by the decoder, as by OpenCV's
    } cases[] = {
        {".png", CV_8UC3, false}, {".bmp", CV_8UC3, false}, {".ppm", CV_8UC3, false},
        {".pgm", CV_8UC1, false}, {".jpg", CV_8UC3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(cv::imencode(c.extension, sample(c.type), bytes));
        // Keeps the first three quarters: the header has to stay readable, as the assertion below
        // demands, and the loss falls on the pixels.
        bytes.resize(bytes.size() * 3 / 4);
        const auto header = facecheck::readPictureHeader(bytes.data(), bytes.size());
        ASSERT_TRUE(header);
        // Compares both ways, so a cut JPEG that gave nothing would fail as much as a cut PNG that
        // gave a picture.
        EXPECT_EQ(!facecheck::decodeGrey(bytes, *header, 40'000'000).empty(), c.decodes);
    }
}

}  // namespace
}  // namespace fctest
