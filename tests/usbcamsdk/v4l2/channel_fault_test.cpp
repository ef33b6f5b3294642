// A preview channel whose source throws (a frame that cannot be allocated, any other failure)
// ends as a stream that failed: the failure is in the SDK log, the source is released, a
// waiting capture gets the error and onGone is told; the process goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include "sdk/preview_channel.h"
#include "support/TemporaryDirectory.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

using namespace std::chrono_literals;

// A source whose frames after the first throw what make() makes.
class ThrowingSource : public usbcam::CameraSource {
  public:
    using Thrower = void (*)();
    ThrowingSource(Thrower thrower, std::atomic<bool> &stopped)
        : thrower_(thrower), stopped_(stopped) {}
    usbcam::Result<std::vector<usbsim::VideoMode>> modes() override {
        return std::vector<usbsim::VideoMode>{};
    }
    usbcam::Result<usbcam::StreamMode> acceptMode(const usbcam::StreamMode &requested) override {
        return requested;
    }
    usbcam::Result<std::string> start(const usbcam::StreamMode &) override { return std::string(); }
    usbcam::FrameResult nextFrame(std::chrono::milliseconds) override {
        if (calls_++ > 0) thrower_();
        usbcam::FrameResult nothing;
        nothing.status = usbcam::FrameStatus::Timeout;
        return nothing;
    }
    void interrupt() override {}
    void stop() override { stopped_ = true; }
    bool needsFreshFrame() const override { return true; }

  private:
    Thrower thrower_;
    std::atomic<bool> &stopped_;
    int calls_ = 0;
};

TEST(ChannelFaultTest, ASourceThatThrowsEndsTheChannelCleanly) {
    struct Case {
        const char *what;
        ThrowingSource::Thrower thrower;
        unsigned int error;
        const char *logged;
    } cases[] = {
        {"no memory for a frame", [] { throw std::bad_alloc(); }, USB_ERROR_OUT_OF_MEMORY,
         "ERROR channel 7: stopped after an unexpected failure: out of memory"},
        {"a failure", [] { throw std::runtime_error("decoder broke"); }, USB_ERROR_INTERNAL,
         "ERROR channel 7: stopped after an unexpected failure: decoder broke"},
        {"not an exception", [] { throw 42; }, USB_ERROR_INTERNAL,
         "ERROR channel 7: stopped after an unexpected failure: unknown exception"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fctest::TemporaryDirectory dir("channel-fault");
        usbcam::SdkLog log;
        ASSERT_EQ(0u, log.open(3, dir.path().string(), false));
        std::atomic<bool> stopped{false};
        std::atomic<unsigned int> goneError{0};
        usbcam::ChannelSettings settings;
        settings.channel = 7;
        usbcam::PreviewChannel channel(
            settings, std::make_unique<ThrowingSource>(c.thrower, stopped), log,
            [&](const usbcam::PreviewChannel &, unsigned int error) { goneError = error; });
        // The capture waits for the channel's end: it answers with the channel's error.
        EXPECT_EQ(c.error, channel.capture((dir.path() / "shot.jpg").string(), 30s));
        channel.stop();
        EXPECT_TRUE(channel.finished());
        EXPECT_TRUE(stopped) << "the source was not released";
        EXPECT_EQ(c.error, goneError.load());
        std::ifstream in(log.path());
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

}  // namespace
