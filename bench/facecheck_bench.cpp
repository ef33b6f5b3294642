// facecheck_bench.cpp - time of one face check (read, decode, detect, measure) per picture
// file at 640x480, 1280x720 and 1920x1080. The pictures are the astronaut photograph of
// python3-skimage scaled to each size, written as JPEG into a temporary directory. Each size
// runs with OpenCV's own worker threads and with one thread (the cost on a busy machine).
// Beside it, the earlier detector (opencv-data's Haar frontal-face cascade on the picture
// scaled to 640 pixels on its shorter side) on the same pictures, for comparison, and the time
// to set up a checker (the detector and the landmark model are loaded once per checker).
// Run: build/bench/facecheck_bench
#include <benchmark/benchmark.h>
#include <facecheck/FaceCheck.h>
#include <stdlib.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace {

namespace fs = std::filesystem;

constexpr char kAstronaut[] = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// A temporary directory for the benchmark's pictures, removed at exit.
class BenchDirectory {
  public:
    BenchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "facecheck-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~BenchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

BenchDirectory &benchDirectory() {
    static BenchDirectory directory;
    return directory;
}

// The photograph, scaled to fit width x height (aspect kept) on a grey background, as JPEG.
std::string pictureOfSize(int width, int height) {
    const fs::path path =
        benchDirectory().path() / (std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    if (fs::exists(path)) return path.string();
    const cv::Mat photograph = cv::imread(kAstronaut, cv::IMREAD_COLOR);
    if (photograph.empty()) return "";
    const double scale = std::min(static_cast<double>(width) / photograph.cols,
                                  static_cast<double>(height) / photograph.rows);
    cv::Mat scaled;
    cv::resize(photograph, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
    scaled.copyTo(picture(
        cv::Rect((width - scaled.cols) / 2, (height - scaled.rows) / 2, scaled.cols, scaled.rows)));
    return cv::imwrite(path.string(), picture) ? path.string() : "";
}

// range(0) x range(1): the picture size; range(2): OpenCV's worker threads (0: its default).
void BM_AssessPictureFile(benchmark::State &state) {
    cv::setNumThreads(state.range(2) == 0 ? -1 : static_cast<int>(state.range(2)));
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::string path = pictureOfSize(width, height);
    if (path.empty()) {
        state.SkipWithError("python3-skimage's astronaut.png is not installed");
        return;
    }
    std::string error;
    const auto checker = facecheck::FaceChecker::create({}, error);
    if (!checker) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t faces = 0;
    for (auto _ : state) {
        const facecheck::Assessment assessment = checker->assessFile(path);
        faces = assessment.faces.size();
        benchmark::DoNotOptimize(assessment.verdict);
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_AssessPictureFile)
    ->ArgNames({"width", "height", "threads"})
    ->Args({640, 480, 0})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

// The earlier detector alone (decoding included), as the check used it: range(0) x range(1).
void BM_HaarCascadeDetect(benchmark::State &state) {
    cv::setNumThreads(1);
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::string path = pictureOfSize(width, height);
    cv::CascadeClassifier cascade;
    if (path.empty() ||
        !cascade.load("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml")) {
        state.SkipWithError("astronaut.png (python3-skimage) or the cascade (opencv-data) missing");
        return;
    }
    size_t faces = 0;
    for (auto _ : state) {
        const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
        const double scale = 640.0 / std::min(grey.cols, grey.rows);
        cv::Mat scaled, equalised;
        if (scale < 1.0) {
            cv::resize(grey, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
        } else {
            scaled = grey;
        }
        cv::equalizeHist(scaled, equalised);
        std::vector<cv::Rect> found;
        const int smallest =
            std::max(24, static_cast<int>(0.05 * std::min(scaled.cols, scaled.rows)));
        cascade.detectMultiScale(equalised, found, 1.1, 5, 0, cv::Size(smallest, smallest));
        faces = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + ", earlier detector");
}
BENCHMARK(BM_HaarCascadeDetect)
    ->ArgNames({"width", "height"})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond);

// Making a checker: the detector set up and the landmark model read.
void BM_CreateChecker(benchmark::State &state) {
    for (auto _ : state) {
        std::string error;
        const auto checker = facecheck::FaceChecker::create({}, error);
        if (!checker) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(checker.get());
    }
}
BENCHMARK(BM_CreateChecker)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
