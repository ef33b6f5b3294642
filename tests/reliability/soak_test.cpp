// A bounded soak: a thousand client passes in one process must leave no file descriptor,
// thread or resident memory behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "ClientFlow.h"
#include "LeakCheck.h"
#include "ProcessCensus.h"
#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

#ifndef FC_SOAK_DEFAULT_CYCLES
#define FC_SOAK_DEFAULT_CYCLES 1000
#endif

namespace fcrel {
namespace {

// Passes run before the first census, so that one-time allocations (log4cxx, the SDK's
// registries, malloc arenas of the SDK's threads) are made before it.
constexpr int kWarmUpCycles = 10;
// Growth allowed between the censuses, whatever the number of cycles. A descriptor or a
// thread lost per cycle exceeds it at once, and memory lost per cycle does within the
// thousand cycles once it shows more than 2 KiB a cycle (a lost buffer shows at least the
// 4 KiB page it touched); smaller losses are LeakSanitizer's to find in the ASan build.
constexpr int kFileDescriptorSlack = 2;
constexpr int kThreadSlack = 1;
constexpr long kResidentSlackKiB = 2048;

// Cycles to run: FC_SOAK_CYCLES when set, else the build's default.
int soakCycles() { return positiveSetting("FC_SOAK_CYCLES", FC_SOAK_DEFAULT_CYCLES); }

// One camera, no pause after a snapshot, large blocks straight from the system; test thread
// only.
class SoakTest : public fctest::ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // Skip the 100 ms pause after each snapshot: it only stretches the run, it holds no
        // resource.
        m_runtime.skipSleeps();
        // Blocks of a megabyte or more (the SDK's video frames) always come straight from
        // the system and go back to it when freed. Otherwise the allocator keeps a freed
        // frame or two in its heaps, which shows as a few MiB of resident memory that no one
        // holds, and the census could not tell a kept frame from a leaked one.
#ifndef _WIN32
        ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
        // (The Windows heap does so by itself: blocks above its large-block threshold, about
        // half a megabyte, are mapped and unmapped one by one.)
    }

    // One pass, with the test's own records of the previous one dropped first, so that only
    // what the component and the SDK keep can grow.
    FlowOutcome pass() {
        m_log.clear();
        m_pictures.clear();
        usbsim::clearCalls();
        m_runtime.clearRecords();
        ClientFlow flow;
        flow.pictureCallBack = &onPicture;
        flow.eventCallBack = &onEvent;
        flow.user = this;
        return flow.run();
    }

    fctest::FaultInjectingRuntime m_runtime;
    fctest::InstalledRuntime m_installed{m_runtime};
};

TEST_F(SoakTest, ThousandsOfPassesLeaveNothingBehind) {
    for (int i = 0; i < kWarmUpCycles; ++i) {
        ASSERT_EQ(kCleanPass, pass().describe()) << "warm-up pass " << i;
    }
    const ProcessCensus before = ProcessCensus::now();
    const int cycles = soakCycles();
    int failed = 0;
    std::string firstFailure;
    for (int i = 0; i < cycles; ++i) {
        const FlowOutcome outcome = pass();
        if (outcome.describe() != kCleanPass || m_pictures.size() != 1 || !m_pictures[0].existed) {
            if (failed++ == 0) {
                firstFailure = "cycle " + std::to_string(i) + ": " + outcome.describe() + ", " +
                               std::to_string(m_pictures.size()) + " pictures";
                for (const fctest::LogRecord &record : m_log.records()) {
                    if (record.level == "ERROR") firstFailure += "; " + record.message;
                }
            }
        }
    }
    const ProcessCensus after = ProcessCensus::now();
    std::cout << "[ soak     ] " << cycles << " cycles after " << kWarmUpCycles
              << " warm-up; before: " << before << "; after: " << after << std::endl;
    RecordProperty("cycles", cycles);

    EXPECT_EQ(0, failed) << failed << " passes went wrong, the first " << firstFailure;
    EXPECT_LE(after.fileDescriptors, before.fileDescriptors + kFileDescriptorSlack);
    EXPECT_LE(after.threads, before.threads + kThreadSlack);
    if (kLeakCheckActive) {
        // AddressSanitizer keeps freed memory in quarantine, so resident memory grows by
        // design there; LeakSanitizer answers the question instead.
        EXPECT_TRUE(noLeakSoFar()) << "LeakSanitizer found a leak (report above)";
    } else {
        EXPECT_LE(after.residentKiB, before.residentKiB + kResidentSlackKiB);
    }
}

}  // namespace
}  // namespace fcrel
