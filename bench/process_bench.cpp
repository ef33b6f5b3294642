// process_bench.cpp - fc-collect as a process beside a command-line webcam grabber (fswebcam)
// on the same fake V4L2 camera (an LD_PRELOAD fake of /dev/video0 with a fake sysfs tree,
// 1280x720 MJPEG at 30 frames a second): the time of `--version`, the time to one picture, and
// the peak memory of `--version`, `list` and `capture --count 1`. fswebcam's rows fail when it
// is not installed (bench/run.sh installs it). $FC_BENCH_FC_COLLECT names another fc-collect
// to measure instead of this build's; $FC_BENCH_PICTURE_RUNS the runs per picture row.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "fake_sysfs.h"
#include "test_jpeg.h"

extern char **environ;

namespace fcbench {
namespace {

namespace fs = std::filesystem;

// What one run of a program came to.
struct Run {
    double seconds = 0;
    long maxRssKiB = 0;
    int exitCode = -1;
};

// Runs program with these arguments and exactly this environment, output to /dev/null; the
// wall time from spawn to exit and the peak resident set from wait4.
Run runProgram(const std::string &program, const std::vector<std::string> &arguments,
               const std::map<std::string, std::string> &environment) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    for (const auto &[name, value] : environment) settings.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (std::string &setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.maxRssKiB = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The fake camera and the environment of both programs: the benchmark's own data, control and
// home directories, the fake node preloaded, real cameras on (the fake is the only one).
class FakeCamera {
  public:
    FakeCamera() {
        const fs::path base = environment().outDir();
        frame_ = (base / "frame.jpg").string();
        const std::vector<unsigned char> jpeg = fakev4l2::gradientJpeg(1280, 720, 77);
        std::ofstream(frame_, std::ios::binary)
            .write(reinterpret_cast<const char *>(jpeg.data()),
                   static_cast<std::streamsize>(jpeg.size()));
        fakev4l2::FakeUsbDevice camera;
        sysfs_.addNode("video0", camera, "1.0", 0);
        fs::create_directories(base / "control");
        fs::create_directories(base / "home");
    }

    std::map<std::string, std::string> variables() const {
        const fs::path base = environment().outDir();
        std::map<std::string, std::string> variables = {
            {"HOME", (base / "home").string()},
            {"FC_DATA_DIR", environment().dataDir()},
            {"USBCAMSIM_CONTROL_DIR", (base / "control").string()},
            {"USBCAMSDK_V4L2", "1"},
            {"USBCAMSDK_SYSFS_ROOT", sysfs_.root()},
            {"LD_PRELOAD", FAKE_VIDEO_NODE_PATH},
            {"FAKE_V4L2_FRAME", frame_},
        };
        if (const char *path = getenv("PATH")) variables["PATH"] = path;
        return variables;
    }

  private:
    fakev4l2::FakeSysfs sysfs_;
    std::string frame_;
};

const FakeCamera &fakeCamera() {
    static const FakeCamera camera;
    return camera;
}

std::string fswebcam() {
    for (const char *directory : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(directory) + "/fswebcam";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// The fc-collect measured: this build's, or $FC_BENCH_FC_COLLECT (another build, to compare).
std::string fcCollect() {
    const char *other = getenv("FC_BENCH_FC_COLLECT");
    return other != nullptr && *other != '\0' ? other : FC_COLLECT_PATH;
}

std::string picturesDir() { return environment().outDir() + "/pictures"; }

// Times runs of one command; extraSeconds is added to each (the limit's allowance).
void timeRuns(benchmark::State &state, const std::string &program,
              const std::vector<std::string> &arguments, double extraSeconds = 0) {
    long maxRssKiB = 0;
    for (auto _ : state) {
        const Run run = runProgram(program, arguments, fakeCamera().variables());
        // fswebcam --version exits with 255.
        if (run.exitCode != 0 &&
            !(run.exitCode == 255 && arguments == std::vector<std::string>{"--version"})) {
            state.SkipWithError(("exit status " + std::to_string(run.exitCode)).c_str());
            return;
        }
        state.SetIterationTime(run.seconds + extraSeconds);
        maxRssKiB = std::max(maxRssKiB, run.maxRssKiB);
    }
    state.counters["max_rss_kib"] = static_cast<double>(maxRssKiB);
}

const std::vector<std::string> kCapture = {"capture", "--count", "1",       "--interval",
                                           "0",       "--out",   "PICTURES"};

std::vector<std::string> withPictures(std::vector<std::string> arguments) {
    for (std::string &argument : arguments) {
        if (argument == "PICTURES") argument = picturesDir();
    }
    return arguments;
}

void oursVersion(benchmark::State &state) { timeRuns(state, fcCollect(), {"--version"}); }
void limitVersion(benchmark::State &state) { timeRuns(state, fswebcam(), {"--version"}); }

void oursPicture(benchmark::State &state) { timeRuns(state, fcCollect(), withPictures(kCapture)); }
// fswebcam skipping 5 frames, plus the capture's fixed 100 ms pause after a snapshot.
void limitPicture(benchmark::State &state) {
    timeRuns(state, fswebcam(),
             {"-q", "-d", "/dev/video0", "-r", "1280x720", "-p", "MJPEG", "-S", "5", "--no-banner",
              picturesDir() + "/fswebcam.jpg"},
             0.100);
}

// Peak memory of one command: the largest resident set of its runs, in MiB, against the goal.
void peakMemory(benchmark::State &state, const std::vector<std::string> &arguments) {
    long maxRssKiB = 0;
    for (auto _ : state) {
        const Run run = runProgram(fcCollect(), withPictures(arguments), fakeCamera().variables());
        if (run.exitCode != 0) {
            state.SkipWithError(("exit status " + std::to_string(run.exitCode)).c_str());
            return;
        }
        maxRssKiB = std::max(maxRssKiB, run.maxRssKiB);
    }
    state.counters["max_rss_mib"] = static_cast<double>(maxRssKiB) / 1024.0;
}

void memoryVersion(benchmark::State &state) { peakMemory(state, {"--version"}); }
void memoryList(benchmark::State &state) { peakMemory(state, {"list"}); }
void memoryCapture(benchmark::State &state) { peakMemory(state, kCapture); }

const int kPictureRuns = static_cast<int>(numberFromEnvironment("FC_BENCH_PICTURE_RUNS", 10));

BENCHMARK(oursVersion)->Name("ours/start --version")->UseManualTime()->Iterations(20);
BENCHMARK(oursPicture)
    ->Name("ours/picture 1280x720 MJPEG")
    ->UseManualTime()
    ->Iterations(kPictureRuns)
    ->Unit(benchmark::kMillisecond);
// fswebcam's rows only where it is installed (bench/run.sh installs it); without them the
// table shows fc-collect's figures with no limit.
const bool kLimitsRegistered = [] {
    if (fswebcam().empty()) return false;
    benchmark::RegisterBenchmark("limit/start --version", limitVersion)
        ->UseManualTime()
        ->Iterations(20);
    benchmark::RegisterBenchmark("limit/picture 1280x720 MJPEG", limitPicture)
        ->UseManualTime()
        ->Iterations(kPictureRuns)
        ->Unit(benchmark::kMillisecond);
    return true;
}();
BENCHMARK(memoryVersion)->Name("ours/memory peak --version")->Iterations(3)->Repetitions(1);
BENCHMARK(memoryList)->Name("ours/memory peak list")->Iterations(3)->Repetitions(1);
BENCHMARK(memoryCapture)->Name("ours/memory peak capture --count 1")->Iterations(3)->Repetitions(1);

}  // namespace
}  // namespace fcbench
