// The default log file under trouble: a link at its name is never followed, a log file that
// was deleted or rolled over by another process is re-opened, a record that cannot be written
// is dropped without an exception and reported once on standard error, and a refused data
// directory is named on standard error. Each case runs in a child process of its own, since
// the default log file is set up once per process.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FaceCollection/FaceCollection.h"
#include "services/HostLog.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readFile(const fs::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int count(const std::string &text, const std::string &part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

void logLines(const std::string &text, int lines) {
    for (int i = 0; i < lines; ++i) {
        services::logInfo("", text + " " + std::to_string(i), FC_LOG_LOCATION);
    }
}

struct ChildResult {
    int status = -1;
    std::string err;
};

// Runs body in a child process with FC_DATA_DIR at data; its standard error is returned.
ChildResult inChild(const fs::path &data, const std::function<void()> &body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::setenv("FC_DATA_DIR", (data.string() + "/").c_str(), 1);
        ::setenv("USBCAMSDK_V4L2", "0", 1);
        ::setenv("USBCAMSIM_CONTROL_DIR", (data.string() + "-control").c_str(), 1);
        try {
            body();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.err.append(buffer, n);
    ::close(pipeFds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

class LogFileSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("fc-log-safety-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_data);
        fs::permissions(m_root, fs::perms(0700));
        ::unsetenv("LOG4CXX_CONFIGURATION");
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path log() const { return m_data / "FaceCollection.log"; }
    fs::path m_root;
    fs::path m_data =
        fs::temp_directory_path() / ("fc-log-safety-" + std::to_string(::getpid())) / "data";
};

TEST_F(LogFileSafetyTest, ALinkAtTheLogFileIsNeverFollowed) {
    const fs::path target = m_root / "shell-startup";
    std::ofstream(target) << "kept\n";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        fs::remove(log());
        fs::remove(m_root / "nowhere");
        fs::create_symlink(dangling ? m_root / "nowhere" : target, log());
        const ChildResult child = inChild(m_data, [] { logLines("$(touch /tmp/x)", 40); });
        EXPECT_EQ(0, child.status);
        EXPECT_EQ("kept\n", readFile(target));
        EXPECT_FALSE(fs::exists(m_root / "nowhere"));
        EXPECT_TRUE(fs::is_symlink(log())) << "nothing is removed through the link";
        EXPECT_EQ(1, count(child.err, "a log record could not be written")) << child.err;
    }
}

TEST_F(LogFileSafetyTest, ALogFileThatIsNoLongerAtItsNameIsReopened) {
    struct Case {
        const char *what;
        std::function<void(const fs::path &log)> meddle;
        fs::path kept;  // a file that must not grow after the meddling
    };
    const Case cases[] = {
        {"deleted", [](const fs::path &log) { fs::remove(log); }, fs::path()},
        {"rolled over by another process",
         [](const fs::path &log) { fs::rename(log, log.string() + ".1"); }, log().string() + ".1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        const ChildResult child = inChild(m_data, [&] {
            logLines("before", 40);
            c.meddle(log());
            logLines("after", 40);
        });
        EXPECT_EQ(0, child.status);
        ASSERT_TRUE(fs::exists(log()));
        const std::string text = readFile(log());
        EXPECT_THAT(text, HasSubstr("after 39"));
        if (!c.kept.empty()) {
            EXPECT_LE(count(readFile(c.kept), "after "), 16) << "kept growing";
        }
    }
}

TEST_F(LogFileSafetyTest, ARecordThatCannotBeWrittenIsDroppedAndReportedOnce) {
    // An appender of a configuration that writes to a device that is always full: log4cxx's
    // own appender throws then.
    const fs::path configuration = m_root / "full.properties";
    std::ofstream(configuration) << "log4j.rootLogger=INFO, full\n"
                                    "log4j.appender.full=org.apache.log4j.FileAppender\n"
                                    "log4j.appender.full.File=/dev/full\n"
                                    "log4j.appender.full.ImmediateFlush=true\n"
                                    "log4j.appender.full.layout=org.apache.log4j.PatternLayout\n"
                                    "log4j.appender.full.layout.ConversionPattern=%m%n\n";
    struct Case {
        const char *what;
        std::function<void()> prepare;  // in the child, before anything is logged
    };
    const Case cases[] = {
        {"a configured appender on a full device",
         [&] { ::setenv("LOG4CXX_CONFIGURATION", configuration.c_str(), 1); }},
        {"the default log file on a full disk (a file size limit)",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{512, 512};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        const ChildResult child = inChild(m_data, [&] {
            c.prepare();
            logLines("lost", 20);
            FaceCollection::FCCapturePicture();  // not collecting: sets a code, logs nothing
            FaceCollection::struFaceCollectionMachineInfo info{};
            FaceCollection::FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
            FaceCollection::FCUninitFaceCollection();
            if (services::droppedLogRecords() < 15) ::_exit(4);
        });
        EXPECT_EQ(0, child.status) << child.err;
        EXPECT_EQ(1, count(child.err, "FaceCollection: a log record could not be written"))
            << child.err;
    }
}

TEST_F(LogFileSafetyTest, ARefusedDataDirectoryIsNamedOnStandardErrorOnce) {
    fs::permissions(m_data, fs::perms(0777));
    const ChildResult child = inChild(m_data, [] { logLines("nowhere", 3); });
    EXPECT_EQ(0, child.status);
    EXPECT_EQ(1, count(child.err, "FaceCollection: no log file: the data directory " +
                                      m_data.string() + "/ is refused: others can write to it"))
        << child.err;
    EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
