// LabelledSet.cpp - reads the labelled set's list and makes its pictures with OpenCV.
#include "LabelledSet.h"

#include <cmath>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fctest {
namespace {

// Reads the list of labelled pictures and makes each one as a JPEG. readLabelledSet only splits
// lines into words; these are parsed later, when makeLabelledPicture turns the source into an
// 8-bit BGR matrix with readSource and passes it through applyStep, the result of one step being
// the input of the next. Parse errors travel up as exceptions, which makeLabelledPicture turns
// into false and a message. The prefix table in sourceFile serves both readSource and sourceFiles,
// so a caller can look for the needed files before making a picture.
const cv::Scalar kMidGrey(128, 128, 128);

std::vector<double> numbers(const std::string &text) {
    std::vector<double> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) values.push_back(std::stod(item));
    return values;
}

// "WxH" to a size.
cv::Size sizeOf(const std::string &text) {
    const size_t x = text.find('x');
    if (x == std::string::npos) throw std::invalid_argument("not WxH: " + text);
    return {std::stoi(text.substr(0, x)), std::stoi(text.substr(x + 1))};
}

// Accepts plain:WxH:V, noise:WxH:V and the package prefixes of sourceFile. Each way out gives
// three 8-bit channels, which place relies on when it copies into its frame.
cv::Mat readSource(const std::string &source) {
    const size_t colon = source.find(':');
    if (colon == std::string::npos) throw std::invalid_argument("no source kind: " + source);
    const std::string kind = source.substr(0, colon);
    const std::string rest = source.substr(colon + 1);
    if (kind == "plain" || kind == "noise") {
        const size_t second = rest.find(':');
        const cv::Size size = sizeOf(rest.substr(0, second));
        const double value = std::stod(rest.substr(second + 1));
        if (kind == "plain") return cv::Mat(size, CV_8UC3, cv::Scalar(value, value, value));
        cv::Mat noise(size, CV_8UC1);
        cv::theRNG().state = 26;  // the same noise every run
        // Here value is the standard deviation around mid grey, not a level as for plain; results
        // outside 0 to 255 are clipped.
        cv::randn(noise, 128, value);
        cv::Mat colour;
        cv::cvtColor(noise, colour, cv::COLOR_GRAY2BGR);
        return colour;
    }
    const std::string file = sourceFile(source);
    if (file.empty()) throw std::invalid_argument("unknown source kind: " + kind);
    cv::Mat picture = cv::imread(file, cv::IMREAD_COLOR);
    if (picture.empty()) throw std::runtime_error("cannot read " + file);
    return picture;
}

// The picture scaled to fraction of the frame's height, centred at (cx, cy) of the frame.
cv::Mat place(const cv::Mat &picture, const std::string &arguments) {
    const size_t comma = arguments.find(',');
    const cv::Size frame = sizeOf(arguments.substr(0, comma));
    std::string rest = arguments.substr(comma + 1);
    std::string background;
    // The fourth comma starts the background source, which holds no commas itself.
    size_t commas = 0, at = 0;
    // For "0.5,0.5,0.5,plain:9x9:0" the loop stops with at at 12, just past the third comma, so
    // the background is "plain:9x9:0" and rest becomes the first 11 characters. Without a
    // background there are only two commas and at runs to the end.
    for (; at < rest.size() && commas < 3; ++at) commas += rest[at] == ',';
    if (commas == 3) {
        background = rest.substr(at);
        rest = rest.substr(0, at - 1);
    }
    const std::vector<double> values = numbers(rest);
    if (values.size() != 3) throw std::invalid_argument("place needs F,CX,CY: " + arguments);
    cv::Mat made(frame, CV_8UC3, kMidGrey);
    if (!background.empty()) cv::resize(readSource(background), made, frame, 0, 0, cv::INTER_AREA);
    // With F 0.5, a frame 480 high and a picture of 400 rows, scale is 240 / 400 = 0.6, used for
    // both axes so that the proportions stay.
    const double scale = values[0] * frame.height / picture.rows;
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(), scale, scale,
               scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const int left = static_cast<int>(std::lround(values[1] * frame.width - scaled.cols / 2.0));
    const int top = static_cast<int>(std::lround(values[2] * frame.height - scaled.rows / 2.0));
    const cv::Rect target = cv::Rect(left, top, scaled.cols, scaled.rows) & cv::Rect({}, frame);
    if (target.area() == 0) throw std::invalid_argument("placed outside the frame: " + arguments);
    // Subtracting the corner turns frame coordinates into those of scaled: with left -30 and a
    // width of 200, target starts at 0, is 170 wide, and the copy begins at column 30 of scaled.
    scaled(target - cv::Point(left, top)).copyTo(made(target));
    return made;
}

cv::Mat motionBlur(const cv::Mat &picture, const std::vector<double> &values) {
    const int length = static_cast<int>(values.at(0));
    const double angle = values.at(1) * CV_PI / 180.0;
    cv::Mat kernel = cv::Mat::zeros(length, length, CV_32F);
    const double middle = (length - 1) / 2.0;
    // Rows grow downwards, so the sine is added at the start and subtracted at the end, which
    // makes positive angles turn counter-clockwise. A length of 15 has its middle at 7: angle 0
    // runs from (0,7) to (14,7), angle 90 from (7,14) to (7,0).
    const cv::Point from(static_cast<int>(std::lround(middle - middle * std::cos(angle))),
                         static_cast<int>(std::lround(middle + middle * std::sin(angle))));
    const cv::Point to(static_cast<int>(std::lround(middle + middle * std::cos(angle))),
                       static_cast<int>(std::lround(middle - middle * std::sin(angle))));
    cv::line(kernel, from, to, cv::Scalar(1.0), 1, cv::LINE_AA);
    // The weights must add up to 1 to keep the brightness; the sum depends on how many cells the
    // line covers, so it is measured.
    kernel /= cv::sum(kernel)[0];
    cv::Mat made;
    cv::filter2D(picture, made, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    return made;
}

cv::Mat applyStep(const cv::Mat &picture, const std::string &step) {
    const size_t equals = step.find('=');
    const std::string name = step.substr(0, equals);
    const std::string arguments = equals == std::string::npos ? "" : step.substr(equals + 1);
    cv::Mat made;
    if (name == "place") return place(picture, arguments);
    if (name == "twice") {
        cv::hconcat(picture, picture, made);
    } else if (name == "crop") {
        const std::vector<double> f = numbers(arguments);
        // 0.25,0,0.75,1 on a picture 400 wide and 200 high gives the corners (100,0) and
        // (300,200), so an area of 200 by 200; the right and bottom edges are not included.
        const cv::Rect area(cv::Point(static_cast<int>(f.at(0) * picture.cols),
                                      static_cast<int>(f.at(1) * picture.rows)),
                            cv::Point(static_cast<int>(f.at(2) * picture.cols),
                                      static_cast<int>(f.at(3) * picture.rows)));
        made = picture(area).clone();
    } else if (name == "gauss") {
        cv::GaussianBlur(picture, made, cv::Size(), std::stod(arguments));
    } else if (name == "motion") {
        made = motionBlur(picture, numbers(arguments));
    } else if (name == "gain") {
        const std::vector<double> g = numbers(arguments);
        // Computes level * g[0] + g[1], clipped to 0..255: with 1.5,0 a level of 200 becomes 300
        // and is stored as 255.
        picture.convertTo(made, -1, g.at(0), g.at(1));
    } else if (name == "turn") {
        const int degrees = std::stoi(arguments);
        if (degrees != 90 && degrees != 180 && degrees != 270) {
            throw std::invalid_argument("turn takes 90, 180 or 270: " + arguments);
        }
        cv::rotate(picture, made,
                   degrees == 90    ? cv::ROTATE_90_CLOCKWISE
                   : degrees == 180 ? cv::ROTATE_180
                                    : cv::ROTATE_90_COUNTERCLOCKWISE);
    } else if (name == "tilt") {
        const cv::Point2f centre(picture.cols / 2.0f, picture.rows / 2.0f);
        // Positive degrees turn counter-clockwise, unlike the clockwise turn step. The size is
        // kept below, so corners are cut off and the gaps filled with mid grey.
        const cv::Mat turn = cv::getRotationMatrix2D(centre, std::stod(arguments), 1.0);
        cv::warpAffine(picture, made, turn, picture.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       kMidGrey);
    } else {
        throw std::invalid_argument("unknown step: " + step);
    }
    return made;
}

}  // namespace

std::vector<LabelledPicture> readLabelledSet(const std::filesystem::path &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<LabelledPicture> pictures;
    std::string line;
    // Blank and comment lines count too, so the number in an error is that of the line in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream words(line);
        LabelledPicture picture;
        if (!(words >> picture.name >> picture.label >> picture.source)) {
            throw std::runtime_error(path.string() + ":" + std::to_string(number) +
                                     ": needs a name, a label and a source");
        }
        for (std::string step; words >> step;) picture.steps.push_back(step);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

std::string sourceFile(const std::string &source) {
    static const std::pair<const char *, const char *> kDirectories[] = {
        {"opencv-data:", "/usr/share/doc/opencv-doc/examples/data/"},
        {"opencv-html:", "/usr/share/doc/opencv-doc/opencv4/html/"},
        {"skimage:", "/usr/lib/python3/dist-packages/skimage/data/"},
        {"mpl:", "/usr/share/matplotlib/mpl-data/sample_data/"},
    };
    for (const auto &[prefix, directory] : kDirectories) {
        const std::string start = prefix;
        if (source.compare(0, start.size(), start) == 0) {
            return directory + source.substr(start.size());
        }
    }
    return "";
}

std::vector<std::string> sourceFiles(const LabelledPicture &picture) {
    std::vector<std::string> files;
    if (std::string file = sourceFile(picture.source); !file.empty()) files.push_back(file);
    for (const std::string &step : picture.steps) {
        // place=WxH,F,CX,CY,SOURCE: the background follows the fourth comma.
        if (step.compare(0, 6, "place=") != 0) continue;
        size_t at = 0;
        for (int commas = 0; commas < 4 && at != std::string::npos; ++commas) {
            // A step that passed the test above starts with "place=", so no comma sits at index 0
            // and 0 can stand for the first round.
            at = step.find(',', at == 0 ? 0 : at + 1);
        }
        if (at == std::string::npos) continue;
        if (std::string file = sourceFile(step.substr(at + 1)); !file.empty()) {
            files.push_back(file);
        }
    }
    return files;
}

bool makeLabelledPicture(const LabelledPicture &picture, const std::filesystem::path &target,
                         std::string &error) {
    try {
        // cv::Exception derives from std::exception, so OpenCV's failures, such as a crop outside
        // the picture, end in the same handler as the parse errors. error is written only on
        // failure.
        cv::Mat made = readSource(picture.source);
        for (const std::string &step : picture.steps) made = applyStep(made, step);
        if (cv::imwrite(target.string(), made, {cv::IMWRITE_JPEG_QUALITY, 92})) return true;
        error = picture.name + ": cannot write " + target.string();
    } catch (const std::exception &exception) {
        error = picture.name + ": " + exception.what();
    }
    return false;
}

}  // namespace fctest
