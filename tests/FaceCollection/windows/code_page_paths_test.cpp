// Paths across the C interfaces on Windows: a client built the usual way opens a char* path in
// the active code page (CreateFileA, fopen), so the picture path handed to the callback, and the
// paths given to the camera SDK, are in that code page. A data directory whose name has none
// is used by its short name (Wine gives every directory one), or refused with the cause.
#include <gmock/gmock.h>
#include <windows.h>

#include <cstdio>

#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using namespace FaceCollection;
using ::testing::Contains;
using ::testing::HasSubstr;

// text of the active code page as UTF-16 (empty when it is not valid there).
std::wstring fromCodePage(const std::string &text) {
    const int size = static_cast<int>(text.size());
    const int length =
        ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

// True when text has an exact form in the active code page.
bool hasCodePageForm(const std::wstring &text) {
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1,
                                             nullptr, 0, nullptr, &usedDefault);
    return length > 0 && !usedDefault;
}

// The first two bytes of the file at path as a client's ANSI calls read them: CreateFileA and
// the C runtime's fopen. Empty when the call cannot open it.
std::string startThroughCreateFileA(const std::string &path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    char bytes[2] = {};
    DWORD got = 0;
    ::ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    ::CloseHandle(file);
    return std::string(bytes, got);
}

std::string startThroughFopen(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string();
    char bytes[2] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return std::string(bytes, got);
}

// Files in the directory at path (UTF-16 listing).
int filesIn(const std::wstring &path) {
    int files = 0;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return files;
}

class CodePagePathsTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();
    }
    // FC_DATA_DIR at directory (UTF-16, ending with a separator).
    static void useDataDirectory(const std::wstring &directory) {
        ::_wputenv_s(L"FC_DATA_DIR", directory.c_str());
    }
    // One capture into directory: the picture handed to the callback opens with the ANSI
    // calls, names the picture in expected (the directory as the component uses it), and the
    // camera SDK's log is in the directory as well.
    void expectPictureOpensWithAnsiCalls(const std::wstring &directory,
                                         const std::wstring &expected) {
        useDataDirectory(directory);
        startCollection("SN-0001");
        ASSERT_EQ(0, FCCapturePicture()) << "code " << FCGetLastError();
        ASSERT_EQ(1u, m_pictures.size());
        const std::string &path = m_pictures[0].path;
        EXPECT_EQ(static_cast<int>(path.size()), m_pictures[0].length);
        const std::wstring wide = fromCodePage(path);
        EXPECT_EQ(0u, wide.find(expected + L"snapshot\\")) << path;
        EXPECT_EQ("\xFF\xD8", startThroughCreateFileA(path)) << path;
        EXPECT_EQ("\xFF\xD8", startThroughFopen(path)) << path;
        EXPECT_EQ(1, filesIn(directory + L"USBCameraSDKLog")) << "the camera SDK's log";
    }
    FaultInjectingRuntime m_runtime;
    InstalledRuntime m_installed{m_runtime};
};

TEST_F(CodePagePathsTest, NameOfTheCodePageIsHandedInIt) {
    const std::wstring directory = dataDir().wstring() + L"\\J\u00fcrgen\\";
    ASSERT_TRUE(hasCodePageForm(directory)) << "code page " << ::GetACP();
    expectPictureOpensWithAnsiCalls(directory, directory);
}

TEST_F(CodePagePathsTest, NameWithoutAFormInTheCodePageIsUsedByItsShortName) {
    const std::wstring directory = dataDir().wstring() + L"\\\u7167\u7247\\";
    ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));
    std::wstring shortName(MAX_PATH, L'\0');
    shortName.resize(::GetShortPathNameW(directory.c_str(), shortName.data(), MAX_PATH));
    if (shortName.empty() || !hasCodePageForm(shortName)) {
        GTEST_SKIP() << "this volume gives the directory no short name of the code page";
    }
    expectPictureOpensWithAnsiCalls(directory, shortName);
}

// No form in the code page and no short name (a drive that is not there has none): refused
// with the cause, and the camera is never asked.
TEST_F(CodePagePathsTest, NameWithoutAFormOrAShortNameIsRefusedWithTheCause) {
    wchar_t drive = L'\0';
    const DWORD drives = ::GetLogicalDrives();
    for (wchar_t letter = L'Q'; letter <= L'Y' && drive == L'\0'; ++letter) {
        if ((drives & (1u << (letter - L'A'))) == 0) drive = letter;
    }
    ASSERT_NE(L'\0', drive) << "no free drive letter";
    useDataDirectory(std::wstring(1, drive) + L":\\\u7167\u7247\\");
    startCollection("SN-0001");
    usbsim::clearCalls();
    m_log.clear();
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(6u, FCGetLastError());
    EXPECT_THAT(
        m_log.lines(),
        Contains(HasSubstr("is refused: its name has no form in the active code page " +
                           std::to_string(::GetACP()) + " and its volume gives it no short name")));
    EXPECT_TRUE(callsOf(usbsim::Operation::Capture).empty());
    EXPECT_TRUE(m_pictures.empty());
}

}  // namespace
}  // namespace fctest
