// TestPictures.cpp - copies and variants of the package photographs.
#include "TestPictures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fctest {

// Checks for, lists and derives the photographs that tests work on. missingPackagePictures names
// the absent ones of five package files, an empty string meaning that none is missing;
// testPictures pairs those files with a derivation and further values; writeDerived reads a source
// in colour, applies one derivation and saves the result, returning false when the source cannot
// be read or the write reports failure.
std::string missingPackagePictures() {
    std::string missing;
    for (const char *path : {kAstronautPng, kPortraitJpg, kFourFacesJpg, kBaboonJpg, kFruitsJpg}) {
        if (std::filesystem::exists(path)) continue;
        if (!missing.empty()) missing += ", ";
        missing += path;
    }
    return missing;
}

const std::vector<TestPicture> &testPictures() {
    // Built on the first call and kept, so the returned reference stays valid. A row with a new
    // source needs that path in missingPackagePictures too, or its absence goes unreported.
    static const std::vector<TestPicture> pictures = {
        {"astronaut.jpg", kAstronautPng, Derivation::Copy, "good", 1},
        {"portrait.jpg", kPortraitJpg, Derivation::Copy, "good", 1},
        {"four-faces.jpg", kFourFacesJpg, Derivation::Copy, "several faces", 4},
        {"two-astronauts.jpg", kAstronautPng, Derivation::Twice, "several faces", 2},
        {"baboon.jpg", kBaboonJpg, Derivation::Copy, "no face", 0},
        {"fruits.jpg", kFruitsJpg, Derivation::Copy, "no face", 0},
        {"astronaut-small.jpg", kAstronautPng, Derivation::Small, "face too small", 1},
        {"astronaut-blurred.jpg", kAstronautPng, Derivation::MotionBlurred, "blurred", 1},
        {"portrait-blurred.jpg", kPortraitJpg, Derivation::Blurred, "blurred", 1},
        {"astronaut-dark.jpg", kAstronautPng, Derivation::Darkened, "too dark", 1},
        {"portrait-dark.jpg", kPortraitJpg, Derivation::Darkened, "too dark", 1},
        {"astronaut-bright.jpg", kAstronautPng, Derivation::Brightened, "too bright", 1},
        {"astronaut-off-centre.jpg", kAstronautPng, Derivation::ShiftedUp, "off centre", 1},
    };
    return pictures;
}

bool writeDerived(const std::string &source, Derivation derivation,
                  const std::filesystem::path &target) {
    const cv::Mat picture = cv::imread(source, cv::IMREAD_COLOR);
    if (picture.empty()) return false;
    const cv::Scalar grey(128, 128, 128);
    cv::Mat made;
    switch (derivation) {
        case Derivation::Copy:
            made = picture;
            break;
        case Derivation::Blurred:
            cv::GaussianBlur(picture, made, cv::Size(), 3.0);
            break;
        case Derivation::MotionBlurred: {
            // Fifteen equal weights in one row smear sideways only and add up to 1, so the
            // brightness stays.
            const cv::Mat streak = cv::Mat::ones(1, 15, CV_32F) / 15.0;
            cv::filter2D(picture, made, -1, streak, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            break;
        }
        case Derivation::Darkened:
            picture.convertTo(made, -1, 0.25, 0);
            break;
        case Derivation::Brightened:
            // Level 0 becomes 150 and 210 becomes 255; anything brighter is clipped there.
            picture.convertTo(made, -1, 0.5, 150);
            break;
        case Derivation::Small: {
            made = cv::Mat(picture.size(), picture.type(), grey);
            cv::Mat small;
            cv::resize(picture, small, cv::Size(), 0.55, 0.55, cv::INTER_AREA);
            // The view of made must have the size and type of small; otherwise copyTo would
            // allocate a new matrix and leave made grey.
            small.copyTo(made(cv::Rect((picture.cols - small.cols) / 2,
                                       (picture.rows - small.rows) / 2, small.cols, small.rows)));
            break;
        }
        case Derivation::ShiftedUp: {
            constexpr int kShift = 60;
            made = cv::Mat(picture.size(), picture.type(), grey);
            // Rows from 60 on move to the top, which leaves the last 60 rows grey; the picture
            // must be taller than 60 rows.
            picture(cv::Rect(0, kShift, picture.cols, picture.rows - kShift))
                .copyTo(made(cv::Rect(0, 0, picture.cols, picture.rows - kShift)));
            break;
        }
        case Derivation::Twice:
            cv::hconcat(picture, picture, made);
            break;
    }
    return cv::imwrite(target.string(), made);
}

}  // namespace fctest
