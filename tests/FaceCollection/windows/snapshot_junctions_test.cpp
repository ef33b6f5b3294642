// The purge and directory links on Windows: a junction (or a symbolic link) inside the
// snapshot directory is removed, never entered, and a snapshot directory that is itself a
// junction is not purged. A junction is made with FSCTL_SET_REPARSE_POINT where the system
// allows it; under Wine, which does not, the links come from the tree that
// make_link_fixture.sh prepared on the host (Wine shows them as directory reparse points).
#include <gmock/gmock.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "support/ComponentTest.h"
#include "support/DebugOutputCapture.h"
#include "support/Environment.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The mount-point form of REPARSE_DATA_BUFFER (not in MinGW's headers for user mode).
struct MountPointReparseBuffer {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    WCHAR pathBuffer[1];
};

// Makes link a junction to target; false when the file system refuses.
bool makeJunction(const fs::path &link, const fs::path &target) {
    if (!::CreateDirectoryW(link.wstring().c_str(), nullptr)) return false;
    HANDLE handle =
        ::CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ::RemoveDirectoryW(link.wstring().c_str());
        return false;
    }
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    std::vector<char> buffer(16 + (substitute.size() + print.size() + 2) * sizeof(WCHAR), 0);
    auto *reparse = reinterpret_cast<MountPointReparseBuffer *>(buffer.data());
    reparse->tag = IO_REPARSE_TAG_MOUNT_POINT;
    reparse->substituteNameLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    reparse->printNameOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(WCHAR));
    reparse->printNameLength = static_cast<WORD>(print.size() * sizeof(WCHAR));
    std::memcpy(reparse->pathBuffer, substitute.c_str(), (substitute.size() + 1) * sizeof(WCHAR));
    std::memcpy(reinterpret_cast<char *>(reparse->pathBuffer) + reparse->printNameOffset,
                print.c_str(), (print.size() + 1) * sizeof(WCHAR));
    reparse->dataLength =
        static_cast<WORD>(8 + reparse->printNameOffset + reparse->printNameLength + sizeof(WCHAR));
    DWORD returned = 0;
    const BOOL made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, reparse,
                                        8 + reparse->dataLength, nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    if (!made) ::RemoveDirectoryW(link.wstring().c_str());
    return made;
}

bool isDirectoryReparsePoint(const fs::path &path) {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class SnapshotJunctionsTest : public ComponentTest {
  protected:
    void write(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
    }
    std::vector<std::string> tree(const fs::path &root) {
        std::vector<std::string> names;
        if (!fs::exists(root)) return names;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            names.push_back(fs::relative(entry.path(), root).generic_string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Puts the component's data directory at the prepared tree's folder `name`.
    fs::path useFixtureData(const std::string &name) {
        const fs::path data = fs::path(FC_LINK_FIXTURE) / name;
        fctest::setEnvironment("FC_DATA_DIR", (data / "").string());
        return data;
    }
};

// Under Wine the links cannot be removed without reaching their targets (Wine resolves the
// name before deleting), so the runtime keeps them and the purge reports each one; on
// Windows the junction itself is removed.
TEST_F(SnapshotJunctionsTest, JunctionsAreRemovedNeverEntered) {
    fs::path outside = dataDir() / "outside";
    fs::path snapshot = snapshotDir();
    write(outside / "precious.jpg");
    write(outside / "sub" / "more.jpg");
    fs::create_directories(snapshot);
    write(snapshot / "old.jpg");
    if (!makeJunction(snapshot / "link-to-dir", outside)) {
        outside = fs::path(FC_LINK_FIXTURE) / "outside";
        snapshot = useFixtureData("data") / "snapshot";
        write(snapshot / "old.jpg");
    }
    ASSERT_TRUE(isDirectoryReparsePoint(snapshot / "link-to-dir"));
    USBOperatorInspector::adoptSnapshotDirectory();
    DebugOutputCapture capture;
    USBOperatorInspector::makeTempFacePicturePath();
    const std::string debug = capture.text();
    EXPECT_THAT(tree(outside), ElementsAre("precious.jpg", "sub", "sub/more.jpg"));
    std::vector<std::string> kept;
    for (const auto &entry : fs::directory_iterator(snapshot)) {
        kept.push_back(entry.path().filename().string());
    }
    for (const std::string &name : kept) {
        EXPECT_TRUE(name == "link-to-dir" || name == "link-to-file") << name << " was not deleted";
    }
    std::string reports;
    for (size_t i = 0; i < kept.size(); ++i) {
        reports += "Failed to delete file, error code : 1920.\n";
    }
    EXPECT_EQ(reports, debug) << "one report (ERROR_CANT_ACCESS_FILE) per link kept";
}

TEST_F(SnapshotJunctionsTest, SnapshotDirectoryThatIsAJunctionIsNotPurged) {
    fs::path outside = dataDir() / "outside";
    write(outside / "precious.jpg");
    fs::path snapshot = snapshotDir();
    if (!makeJunction(snapshot, outside)) {
        outside = fs::path(FC_LINK_FIXTURE) / "outside-linked";
        snapshot = useFixtureData("data-linked") / "snapshot";
    }
    ASSERT_TRUE(isDirectoryReparsePoint(snapshot));
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_THAT(tree(outside), ElementsAre("precious.jpg"));
}

}  // namespace
}  // namespace fctest
