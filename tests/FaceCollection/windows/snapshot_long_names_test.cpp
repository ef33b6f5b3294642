// Long names in the snapshot directory: a Windows name of up to 255 UTF-16 units takes up to 765
// bytes of UTF-8, more than a directory entry record holds, and the purge must still delete it.
// Under Wine the host file system allows 255 bytes per name, so this program runs with a Latin-1
// host locale (Windows.cmake): a name of 255 "ü" is then 255 bytes on the host.
#include <gmock/gmock.h>
#include <windows.h>

#include "support/ComponentTest.h"
#include "support/DebugOutputCapture.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;

struct LongName {
    const char *what;
    std::wstring name;
    bool directory;
};

void PrintTo(const LongName &name, std::ostream *out) { *out << name.what; }

// path as the system takes it beyond MAX_PATH.
std::wstring longPath(const fs::path &path) { return L"\\\\?\\" + path.wstring(); }

bool existsLong(const fs::path &path) {
    return ::GetFileAttributesW(longPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file at path, or a directory with a file of a long name in it.
bool makeEntry(const fs::path &path, bool directory) {
    if (!directory) {
        const HANDLE file = ::CreateFileW(longPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(file);
        return true;
    }
    return ::CreateDirectoryW(longPath(path).c_str(), nullptr) &&
           makeEntry(path / std::wstring(200, L'\u00e9'), false);
}

class SnapshotLongNamesTest : public ComponentTest,
                              public ::testing::WithParamInterface<LongName> {};

// 131 "ü" and a NUL are the 263 + 1 bytes that a record holds; one more does not fit.
const LongName kLongNames[] = {
    {"FileThatJustFits", std::wstring(131, L'\u00fc') + L"a", false},
    {"FileOneByteTooLong", std::wstring(132, L'\u00fc'), false},
    {"File200", std::wstring(200, L'\u00fc'), false},
    {"File255", std::wstring(255, L'\u00fc'), false},
    {"Directory200", std::wstring(200, L'\u00fc'), true},
};

TEST_P(SnapshotLongNamesTest, EntryIsPurged) {
    const LongName &entry = GetParam();
    const fs::path snapshot = snapshotDir();
    fs::create_directories(snapshot);
    const fs::path path = snapshot / entry.name;
    // Two long names that share their first 263 bytes: a cut name would name neither.
    const fs::path sibling = snapshot / (entry.name + L"\u00e4");
    ASSERT_TRUE(makeEntry(path, entry.directory)) << "error " << ::GetLastError();
    ASSERT_TRUE(entry.name.size() >= 255 || makeEntry(sibling, entry.directory))
        << "error " << ::GetLastError();
    startCollection("SN-0001");
    DebugOutputCapture debug;
    ASSERT_EQ(0, FaceCollection::FCCapturePicture()) << FaceCollection::FCGetLastError();
    EXPECT_EQ("", debug.text());
    EXPECT_FALSE(existsLong(path)) << "the long name was not purged";
    EXPECT_FALSE(existsLong(sibling));
    int left = 0;
    for (const auto &found : fs::directory_iterator(snapshot)) {
        EXPECT_EQ(".jpg", found.path().extension().string());
        ++left;
    }
    EXPECT_EQ(1, left) << "only the new picture";
}

INSTANTIATE_TEST_SUITE_P(Names, SnapshotLongNamesTest, ::testing::ValuesIn(kLongNames),
                         [](const auto &info) { return std::string(info.param.what); });

}  // namespace
}  // namespace fctest
