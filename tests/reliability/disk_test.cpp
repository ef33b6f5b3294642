// Trouble on the disk, on the full client pass: a data directory that cannot be made, one
// that cannot be written, a snapshot directory that is a regular file, links planted in the
// snapshot directory, and a data directory so deep that the picture path does not fit. Each
// gives the client the right code, and nothing outside the snapshot directory is ever deleted.
#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <map>

#include "ClientFlow.h"
#include "support/ComponentTest.h"
#include "support/Environment.h"
#include "support/FaultInjectingRuntime.h"

namespace fcrel {
namespace {

namespace fs = std::filesystem;
using namespace FaceCollection;
using usbsim::Operation;

constexpr std::uint32_t kTick = 12345;  // picture file name "12345.jpg"
// Bytes that "snapshot/12345.jpg" adds to the data directory's path.
constexpr size_t kPictureSuffixLength = 18;
// The separator of the component's paths.
#ifdef _WIN32
const std::string kSeparator = "\\";
#else
const std::string kSeparator = "/";
#endif

// Writes a file, making its directories first.
void write(const fs::path &path, const std::string &content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// A data directory path of exactly length bytes, ending with the separator, below root.
std::string dataDirectoryOfLength(const fs::path &root, size_t length) {
    std::string path = root.string();
    while (path.size() + 1 < length) {
        const size_t room = length - 1 - path.size();  // bytes left before the final separator
        size_t segment = std::min<size_t>(room - 1, 100);
        if (room - 1 - segment == 1) --segment;  // never leave room for a lone separator
        path += kSeparator + std::string(segment, 'd');
    }
    return path + kSeparator;
}

// Every entry below root, links not followed: a file's content, a link's target, or "dir".
std::map<std::string, std::string> treeBelow(const fs::path &root) {
    std::map<std::string, std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        std::string what = "dir";
        if (entry.is_symlink()) {
            what = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path());
            what = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        tree[entry.path().string()] = what;
    }
    return tree;
}

// One row of the table: a disk laid out for trouble, and what the client then gets.
struct DiskCase {
    const char *name;
    // Lays out the disk below root and returns the data directory to use (FC_DATA_DIR).
    std::function<std::string(const fs::path &root, fctest::FaultInjectingRuntime &)> prepare;
    const char *pass;
    std::vector<std::string> errors;
};

// Each kind of disk trouble that a client's machine may have.
std::vector<DiskCase> diskCases() {
    const char *const kSnapshotRefused =
        "init=0/0 list=true[SN-0001] start=0/0 capture=-1/19 stop=0/0 uninit=0/0";
    const std::string kFileWrite = "Failed to invoke USB_Snapshot, error code : 13.";
    return {
        {"data directory below a regular file, so it cannot be made",
         [](const fs::path &root, fctest::FaultInjectingRuntime &) {
             write(root / "blocker", "a file where a directory should be");
             return (root / "blocker" / "data").string() + kSeparator;
         },
         kSnapshotRefused,
         {"USB_SetLogToFile set log failed, ErrCode[15], ErrMsg[" +
              std::string(USB_GetErrorMsg(USB_ERROR_LOG_DIRECTORY)) + "]",
          kFileWrite}},
        {"read-only data directory: the snapshot directory cannot be made",
         [](const fs::path &root, fctest::FaultInjectingRuntime &runtime) {
             const std::string data = (root / "data").string() + kSeparator;
             write(data + "keep.txt", "kept");
             runtime.failMakeDirectoryOf(data + "snapshot");
             return data;
         },
         kSnapshotRefused,
         {kFileWrite}},
        {"snapshot directory replaced by a regular file",
         [](const fs::path &root, fctest::FaultInjectingRuntime &) {
             const std::string data = (root / "data").string() + kSeparator;
             write(data + "snapshot", "a file, not a directory");
             return data;
         },
         kSnapshotRefused,
         {kFileWrite}},
#ifndef _WIN32
        // Windows: the purge and links (junctions, and host links under Wine, which it keeps
        // and reports) are FaceCollection's SnapshotJunctionsTest.
        {"links planted in the snapshot directory",
         [](const fs::path &root, fctest::FaultInjectingRuntime &) {
             const fs::path data = root / "data";
             write(data / "keep.txt", "kept");
             write(data / "USBCameraSDKLog" / "old.log", "an old SDK log");
             const fs::path snapshot = data / "snapshot";
             fs::create_directories(snapshot);
             fs::create_directory_symlink(root / "outside", snapshot / "to-outside");
             fs::create_directory_symlink(data, snapshot / "to-data-directory");
             fs::create_symlink(root / "outside" / "precious.jpg", snapshot / "to-a-picture");
             fs::create_symlink(root / "nowhere", snapshot / "dangling");
             // The component's own snapshot directory, which the purge empties.
             fctest::setEnvironment("FC_DATA_DIR", data.string() + "/");
             FaceCollection::USBOperatorInspector::adoptSnapshotDirectory();
             return data.string() + "/";
         },
         kCleanPass,
         {}},
#endif
        {"picture path of 259 bytes, the longest that fits",
         [](const fs::path &root, fctest::FaultInjectingRuntime &) {
             const std::string data = dataDirectoryOfLength(root, 259 - kPictureSuffixLength);
             write(data + "keep.txt", "kept");
             return data;
         },
         kCleanPass,
         {}},
        {"picture path of 260 bytes",
         [](const fs::path &root, fctest::FaultInjectingRuntime &) {
             const std::string data = dataDirectoryOfLength(root, 260 - kPictureSuffixLength);
             write(data + "keep.txt", "kept");
             write(data + "snapshot" + kSeparator + "old.jpg", "an old picture");
             fctest::setEnvironment("FC_DATA_DIR", data);
             FaceCollection::USBOperatorInspector::adoptSnapshotDirectory();
             return data;
         },
         "init=0/0 list=true[SN-0001] start=0/0 capture=-1/6 stop=0/0 uninit=0/0",
         {"Failed to make temp face picture path."}},
    };
}

// One camera and a scratch directory per test (dataDir()); each case lays out its own disk
// below it. Test thread only.
class DiskTest : public fctest::ComponentTest {
  protected:
    // Messages of the error records written since the log was last cleared.
    std::vector<std::string> errorRecords() const {
        std::vector<std::string> errors;
        for (const fctest::LogRecord &record : m_log.records()) {
            if (record.level == "ERROR") errors.push_back(record.message);
        }
        return errors;
    }
};

TEST_F(DiskTest, EachTroubleGivesItsCodeAndDeletesNothingOutsideTheSnapshotDirectory) {
    for (const DiskCase &c : diskCases()) {
        SCOPED_TRACE(c.name);
        const fs::path root = dataDir() / "case";
        // The SDK keeps its log file of the case before open until it is reset, and Windows
        // cannot remove an open file.
        usbsim::reset({});
        fs::remove_all(root);
        write(root / "outside" / "precious.jpg", "precious");
        write(root / "outside" / "sub" / "more.jpg", "more");
        fctest::FaultInjectingRuntime runtime;
        runtime.skipSleeps();  // the 100 ms pause after each snapshot proves nothing here
        runtime.fixTick(kTick);
        fctest::InstalledRuntime installed(runtime);
        const std::string data = c.prepare(root, runtime);
        fctest::setEnvironment("FC_DATA_DIR", data);
        const std::string snapshot = data + "snapshot";
        const auto before = treeBelow(root);
        attach({fctest::camera("SN-0001")});
        m_pictures.clear();

        ClientFlow flow;
        flow.pictureCallBack = &onPicture;
        flow.eventCallBack = &onEvent;
        flow.user = this;
        const FlowOutcome outcome = flow.run();
        EXPECT_EQ(c.pass, outcome.describe());
        EXPECT_EQ(c.errors, errorRecords());

        const auto after = treeBelow(root);
        for (const auto &[path, what] : before) {
            // Inside: the purge's to delete.
            if (path.rfind(snapshot + kSeparator, 0) == 0) continue;
            // The component's record of the snapshot directory it made, renewed with it.
            if (path == snapshot + ".made") continue;
            const auto kept = after.find(path);
            EXPECT_TRUE(kept != after.end() && kept->second == what)
                << path << " (" << what << ") was deleted or changed";
        }
        if (outcome.capture == 0) {
            ASSERT_EQ(1u, m_pictures.size());
            const std::string expected = snapshot + kSeparator + std::to_string(kTick) + ".jpg";
            EXPECT_EQ(expected, m_pictures[0].path);
            EXPECT_EQ(static_cast<int>(expected.size()), m_pictures[0].length);
            EXPECT_TRUE(m_pictures[0].existed);
            std::vector<std::string> left;
            for (const auto &entry : fs::directory_iterator(snapshot)) {
                left.push_back(entry.path().string());
            }
            EXPECT_EQ(std::vector<std::string>{expected}, left) << "only the new picture stays";
        } else {
            EXPECT_TRUE(m_pictures.empty());
        }
        if (outcome.captureCode == FC_ERR_PICTURE_PATH) {
            EXPECT_TRUE(fctest::callsOf(Operation::Capture).empty()) << "no path, no snapshot";
        }
    }
}

}  // namespace
}  // namespace fcrel
