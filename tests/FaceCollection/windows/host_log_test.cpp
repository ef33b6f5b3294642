// The Windows build's log writer: the records of a start-up, level, text and call location, in
// FaceCollection.log of the data directory, in the layout of the Linux build's default log,
// in a file private to the user.
// A process of its own: the writer opens its file once, in the data directory of the first
// record.
#include <gmock/gmock.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"
#include "support/TemporaryDirectory.h"
#include "support/windows/PrivateToUser.h"
#include "usbcamsdk/SimControl.h"

namespace fctest {
namespace {

std::vector<std::string> lines(const std::filesystem::path &path) {
    std::vector<std::string> result;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Set before the first record.
const TemporaryDataEnvironment g_environment;

TEST(HostLogTest, RecordsGoToTheLogFileWithLevelTextAndLocation) {
    usbsim::reset({usbsim::defaultCamera()});
    FaceCollection::struFaceCollectionMachineInfo machine{};
    ASSERT_EQ(0, FaceCollection::FCInitFaceCollection(machine, nullptr, nullptr, nullptr, nullptr));
    usbsim::failNext(usbsim::Operation::StartPreview, 17);
    const std::string serial = usbsim::defaultCamera().serialNumber;
    EXPECT_EQ(-1, FaceCollection::FCStartCollectionFaceData(serial.c_str(), "HD Camera"));
    FaceCollection::FCUninitFaceCollection();
    const std::vector<std::string> log =
        lines(std::filesystem::u8path(g_environment.dataDirectory()) / "FaceCollection.log");
    ASSERT_FALSE(log.empty()) << "no FaceCollection.log in the data directory";
    EXPECT_TRUE(privateToUser(std::filesystem::u8path(g_environment.dataDirectory()) /
                              "FaceCollection.log"))
        << "the log file is private to the user";
    const std::regex record(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (INFO |ERROR) \[0x[0-9a-f]{8}\] (.+):(\d+) - (.*)\r)");
    std::vector<std::string> texts;
    for (const std::string &line : log) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << "not a record: " << line;
        EXPECT_THAT(match[2].str(), ::testing::EndsWith(".cpp")) << "the call's source file";
        EXPECT_GT(std::stoi(match[3].str()), 0) << "the call's line";
        texts.push_back(match[1].str() + " " + match[4].str());
    }
    EXPECT_THAT(texts, ::testing::Contains("INFO  USB::USB_Init"));
    EXPECT_THAT(texts,
                ::testing::Contains("ERROR Failed to invoke USB_StartPreview, error code : 17."));
}

}  // namespace
}  // namespace fctest
