// The one operator: made on the first export call, once, even under a race, and never
// touched when it cannot be made. Each test runs in a fresh process of its own.
#include <gtest/gtest.h>
#include <usbcamsdk/SimControl.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "FaceCollection/FaceCollection.h"
#include "FaceCollection/USBOperator.h"
#include "support/TemporaryDirectory.h"
#include "support/ThreadSync.h"

namespace {

// Every process of the test, also each fresh one, starts the component in a data directory of
// its own.
const fctest::TemporaryDataEnvironment g_environment;

std::atomic<bool> g_failNothrowNew{false};
std::atomic<int> g_operatorAllocations{0};

}  // namespace

// The operator is made with the non-throwing new: count it, and make it fail on demand.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (size == sizeof(FaceCollection::USBOperator)) {
        if (g_failNothrowNew) return nullptr;
        ++g_operatorAllocations;
    }
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

namespace {

using namespace FaceCollection;

// Runs body in a fresh process; the test fails when body returns false or crashes.
#define IN_FRESH_PROCESS(body) \
    EXPECT_EXIT({ std::exit((body) ? 0 : 1); }, ::testing::ExitedWithCode(0), "")

bool firstCallCreatesTheOperator() {
    if (FCGetLastError() != 0 || g_operatorAllocations != 1) return false;
    if (FCIsCollectingFaceData()) return false;
    const USBOperator *op = USBOperator::getInstance();
    return op->m_iHandle == -1 && op->m_iChannel == -1 && g_operatorAllocations == 1;
}

bool racingThreadsShareOneOperator() {
    constexpr int kThreads = 32;
    fctest::StartLine startLine(kThreads);
    std::atomic<bool> allStarted{true};
    std::vector<USBOperator *> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            if (!startLine.arriveAndWait()) allStarted = false;
            FCIsCollectingFaceData();
            seen[i] = USBOperator::getInstance();
        });
    }
    for (auto &thread : threads) thread.join();
    if (!allStarted) return false;
    for (USBOperator *op : seen) {
        if (op == nullptr || op != seen[0]) return false;
    }
    return g_operatorAllocations == 1;
}

bool noExportReportsSuccessWithoutAnOperator() {
    usbsim::recordCalls(true);
    g_failNothrowNew = true;
    struFaceCollectionMachineInfo info{};
    std::vector<USBDeviceInfo> devices;
    const bool refused =
        FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr) != 0 &&
        FCUninitFaceCollection() != 0 && FCStartCollectionFaceData("SN", "name") != 0 &&
        FCStopCollectionFaceData() != 0 && FCCapturePicture() != 0 && !FCIsCollectingFaceData() &&
        FCGetLastError() != 0 && !FCGetCurrTimeDev(devices);
    const bool sdkUntouched = usbsim::calls().empty();
    g_failNothrowNew = false;
    // The next call tries again and succeeds.
    return refused && sdkUntouched && FCGetLastError() == 0 && g_operatorAllocations == 1;
}

bool shutDownKeepsTheSameOperator() {
    USBOperator *first = USBOperator::getInstance();
    struFaceCollectionMachineInfo info{};
    FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
    FCUninitFaceCollection();
    FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
    FCUninitFaceCollection();
    return USBOperator::getInstance() == first && g_operatorAllocations == 1;
}

class OperatorInstanceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OperatorInstanceTest, FirstCallOfAnyExportCreatesIt) {
    IN_FRESH_PROCESS(firstCallCreatesTheOperator());
}
TEST_F(OperatorInstanceTest, RacingFirstCallsMakeExactlyOne) {
    IN_FRESH_PROCESS(racingThreadsShareOneOperator());
}
TEST_F(OperatorInstanceTest, MissingOperatorIsNeverTouched) {
    IN_FRESH_PROCESS(noExportReportsSuccessWithoutAnOperator());
}
TEST_F(OperatorInstanceTest, ShutDownEmptiesButKeepsIt) {
    IN_FRESH_PROCESS(shutDownKeepsTheSameOperator());
}

}  // namespace
