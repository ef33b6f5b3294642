// test_jpeg.h - small JPEGs for the tests of the V4L2 back end.
#ifndef FC_TESTS_TEST_JPEG_H
#define FC_TESTS_TEST_JPEG_H

#include <cstdint>
#include <optional>
#include <vector>

namespace fakev4l2 {

// A baseline JPEG of a gradient with a marker value in its first pixel (4:2:2, with the
// standard Huffman tables, as cameras make them).
std::vector<unsigned char> gradientJpeg(int width, int height, unsigned char marker);

// A JPEG of one colour.
std::vector<unsigned char> solidJpeg(int width, int height, unsigned char r, unsigned char g,
                                     unsigned char b);

// The JPEG with every DHT segment before its first scan removed.
std::vector<unsigned char> withoutHuffmanTables(const std::vector<unsigned char> &jpeg);

// The JPEG with its scan cut to half and the end marker put back: every marker intact, the
// entropy-coded data short (TurboJPEG warns "premature end of data segment").
std::vector<unsigned char> withCorruptScan(const std::vector<unsigned char> &jpeg);

// Decoded RGB pixels with the size and subsampling, or none when TurboJPEG cannot decode it.
struct Decoded {
    int width = 0;
    int height = 0;
    int subsampling = -1;
    std::vector<unsigned char> rgb;
};
std::optional<Decoded> decode(const std::vector<unsigned char> &jpeg);

}  // namespace fakev4l2

#endif
