// GreyImageTest.cpp - the face check's own scaling gives, pixel for pixel, what OpenCV's 8-bit
// resize gives (the detector saw OpenCV's pixels when the thresholds were chosen), and its
// grey-level statistics are OpenCV's.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "GreyImage.h"

namespace fctest {
namespace {

// Noise over gradients and edges: every rounding step of the arithmetic shows somewhere.
facecheck::GreyImage sample(int width, int height) {
    cv::Mat picture(height, width, CV_8UC1);
    // The fixed state makes the noise the same in every run, so a failing pixel can be reproduced.
    // It must be set before randu; the upper bound 256 is exclusive.
    cv::theRNG().state = 22;
    cv::randu(picture, 0, 256);
    for (int y = 0; y < height; ++y) {
        // The left third becomes a gradient that wraps and so has hard edges: in column 36 row 1
        // gives 255 and row 2 gives 258 % 256 = 2. The rest stays noise.
        for (int x = 0; x < width / 3; ++x) {
            picture.at<unsigned char>(y, x) = static_cast<unsigned char>((x * 7 + y * 3) % 256);
        }
    }
    facecheck::GreyImage image(width, height);
    for (int y = 0; y < height; ++y) {
        // Copied row by row, so nothing depends on how the Mat lays out its rows.
        std::copy(picture.ptr(y), picture.ptr(y) + width, image.row(y));
    }
    return image;
}

// The Mat shares the image's pixels without copying them, so the image must outlive it. The
// const_cast is there only because the constructor takes a non-const pointer; the result is for
// reading. Rows must follow each other without padding.
cv::Mat matOf(const facecheck::GreyImage &image) {
    return cv::Mat(image.height, image.width, CV_8UC1,
                   const_cast<unsigned char *>(image.pixels.data()));
}

// The largest difference of any pixel, 0 when all agree. Different sizes give 256, more than 8-bit
// pixels can differ by, because cv::norm does not accept them.
int largestDifference(const facecheck::GreyImage &mine, const cv::Mat &theirs) {
    if (mine.width != theirs.cols || mine.height != theirs.rows) return 256;
    return static_cast<int>(cv::norm(matOf(mine), theirs, cv::NORM_INF));
}

TEST(GreyImage, ScalesToTheSizeAndPixelsOfOpenCvsResize) {
    // Halving 2881x1441 gives 1440.5 x 720.5, so the rounding of the target size is tested along
    // with the pixels.
    struct Case {
        const char *what;
        int width, height;
        double factor;  // > 0: scaleGrey by it; else resizeGrey to targetWidth x targetHeight
        int targetWidth, targetHeight;
        facecheck::Resampling resampling;
    } cases[] = {
        {"640x480 up by 1.5 (detection side 720)", 640, 480, 1.5, 0, 0,
         facecheck::Resampling::Linear},
        {"odd size up by 720/433", 577, 433, 720.0 / 433, 0, 0, facecheck::Resampling::Linear},
        {"1920x1080 down by 2/3", 1920, 1080, 720.0 / 1080, 0, 0, facecheck::Resampling::Area},
        {"2881x1441 halved, odd sides", 2881, 1441, 0.5, 0, 0, facecheck::Resampling::Area},
        {"2160x2160 down by 3", 2160, 2160, 1.0 / 3, 0, 0, facecheck::Resampling::Area},
        {"face 301x301 to 128x128", 301, 301, 0, 128, 128, facecheck::Resampling::Area},
        {"face 256x256 to 128x128 (whole 2x2 blocks)", 256, 256, 0, 128, 128,
         facecheck::Resampling::Area},
        {"face 97x97 to 128x128", 97, 97, 0, 128, 128, facecheck::Resampling::Linear},
        {"face cut at the edge, 200x90 to 128x128", 200, 90, 0, 128, 128,
         facecheck::Resampling::Area},
        {"face 64x300 to 128x128 by interpolation", 64, 300, 0, 128, 128,
         facecheck::Resampling::Linear},
        {"same size is a copy", 128, 128, 0, 128, 128, facecheck::Resampling::Area},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const facecheck::GreyImage source = sample(c.width, c.height);
        const int interpolation =
            c.resampling == facecheck::Resampling::Area ? cv::INTER_AREA : cv::INTER_LINEAR;
        cv::Mat expected;
        facecheck::GreyImage scaled;
        if (c.factor > 0) {
            // An empty size makes OpenCV derive the target from the factors. In the other branch
            // the factors are 0 and follow from the size.
            cv::resize(matOf(source), expected, cv::Size(), c.factor, c.factor, interpolation);
            scaled = facecheck::scaleGrey(source, c.factor, c.resampling);
        } else {
            cv::resize(matOf(source), expected, cv::Size(c.targetWidth, c.targetHeight), 0, 0,
                       interpolation);
            scaled = facecheck::resizeGrey(source, c.targetWidth, c.targetHeight, c.resampling);
        }
        EXPECT_EQ(scaled.width, expected.cols);
        EXPECT_EQ(scaled.height, expected.rows);
        EXPECT_EQ(largestDifference(scaled, expected), 0);
    }
}

TEST(GreyImage, CropsAndMeasuresAsOpenCvDoes) {
    const facecheck::GreyImage source = sample(211, 157);
    // The box ends at column 118 and row 111, inside the 211x157 picture. It spans the gradient,
    // which ends before column 70, and the noise.
    const facecheck::Box box{17, 23, 101, 88};
    const facecheck::GreyImage part = facecheck::cropGrey(source, box);
    // A view into the pixels of source, whose rows are longer than the box, while part holds its
    // own rows.
    const cv::Mat expected = matOf(source)(cv::Rect(box.x, box.y, box.width, box.height));
    // Statistics of different pixels could not be compared, so a wrong crop ends the test here.
    ASSERT_EQ(largestDifference(part, expected), 0);

    cv::Scalar mean, deviation;
    cv::meanStdDev(expected, mean, deviation);
    const facecheck::GreyStatistics statistics = facecheck::statisticsOf(part);
    // Equal up to a few last-place units of a double. The deviation is OpenCV's, which divides by
    // the number of pixels and not by one less.
    EXPECT_DOUBLE_EQ(statistics.mean, mean[0]);
    EXPECT_DOUBLE_EQ(statistics.deviation, deviation[0]);
}

}  // namespace
}  // namespace fctest
