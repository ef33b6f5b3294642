// The virtual camera's frames: the scene under light noise, frames used again only once
// released, and frames that outlive their source.
#include "sources/virtual/frame_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "sources/virtual/test_scene.h"

namespace usbcam {
namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;

FrameSource makeSource() {
    std::string warning;
    return FrameSource(kWidth, kHeight, 25, "", "TEST-1", warning);
}

// Largest difference of one channel between a frame and the background, over the bars'
// rows above the box (the upper tenth), and whether any channel differs at all.
std::pair<int, bool> differenceInUpperTenth(const Frame &frame, const Frame &background) {
    int largest = 0;
    bool any = false;
    const std::size_t bytes = static_cast<std::size_t>(kWidth) * 3 * (kHeight / 10);
    for (std::size_t i = 0; i < bytes; ++i) {
        const int difference = std::abs(frame.rgb[i] - background.rgb[i]);
        largest = std::max(largest, difference);
        any = any || difference != 0;
    }
    return {largest, any};
}

TEST(FrameSourceTest, FramesShowTheSceneUnderLightNoiseAndConsecutiveFramesDiffer) {
    FrameSource source = makeSource();
    Frame background(kWidth, kHeight);
    drawTestSceneBackground(background);
    std::shared_ptr<Frame> previous;
    for (std::uint64_t index = 0; index < 6; ++index) {
        const std::shared_ptr<Frame> frame = source.render(index);
        ASSERT_EQ(frame->width, kWidth);
        ASSERT_EQ(frame->height, kHeight);
        EXPECT_EQ(frame->index, index);
        const auto [largest, any] = differenceInUpperTenth(*frame, background);
        EXPECT_LE(largest, 3) << "noise is light";
        EXPECT_TRUE(any) << "noise is there";
        for (int bar = 0; bar < 8; ++bar) {
            const std::uint8_t *p = frame->pixel((2 * bar + 1) * kWidth / 16, 2);
            EXPECT_NEAR(p[0], kColourBars[bar].r, 3) << "bar " << bar;
            EXPECT_NEAR(p[2], kColourBars[bar].b, 3) << "bar " << bar;
        }
        if (previous) {
            EXPECT_NE(previous->rgb, frame->rgb) << "frame " << index;
        }
        previous = frame;
    }
}

TEST(FrameSourceTest, AHeldFrameIsNeverHandedOutAgainAndReleasedOnesAreKeptBounded) {
    FrameSource source = makeSource();
    std::vector<std::shared_ptr<Frame>> held;
    std::set<const Frame *> addresses;
    for (std::uint64_t index = 0; index < 10; ++index) {
        held.push_back(source.render(index));
        addresses.insert(held.back().get());
    }
    EXPECT_EQ(addresses.size(), 10u) << "every held frame is a frame of its own";
    EXPECT_EQ(held[3]->index, 3u);

    std::thread([released = std::move(held)]() mutable { released.clear(); }).join();
    EXPECT_EQ(source.framesKept(), 4u) << "released on another thread, kept up to the bound";
    const std::shared_ptr<Frame> again = source.render(10);
    EXPECT_EQ(addresses.count(again.get()), 1u) << "a kept frame is used again";
    EXPECT_EQ(again->index, 10u);
    EXPECT_EQ(source.framesKept(), 3u);
}

TEST(FrameSourceTest, AFrameMayOutliveItsSource) {
    std::shared_ptr<Frame> kept;
    {
        FrameSource source = makeSource();
        kept = source.render(7);
    }
    EXPECT_EQ(kept->index, 7u);
    EXPECT_EQ(kept->rgb.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);
    kept.reset();  // frees it with the pool; sanitizers check the rest
}

}  // namespace
}  // namespace usbcam
