// The SDK's result type: a failure can never pass for success, and context reads outside in.
#include "base/status.h"

#include <gtest/gtest.h>

#include <memory>

using usbcam::Result;
using usbcam::Status;

// Pins the rules callers of Status and Result rely on: a failure given code 0, or a Result built
// from a success without a value, turns into USB_ERROR_INTERNAL, so code 0 stands for success
// alone.
TEST(StatusTest, AFailureIsNeverSuccess) {
    EXPECT_TRUE(Status().ok());
    const Status zero = Status::failure(0, "no code given");
    EXPECT_FALSE(zero.ok());
    EXPECT_EQ(zero.code(), static_cast<unsigned int>(USB_ERROR_INTERNAL));

    const Result<int> fromSuccess{Status::success()};
    EXPECT_FALSE(fromSuccess.ok());
    EXPECT_EQ(fromSuccess.code(), static_cast<unsigned int>(USB_ERROR_INTERNAL));
}

TEST(StatusTest, ContextGoesBeforeTheMessage) {
    // Each within() puts its text in front, so the innermost context is added first and the
    // outermost last.
    const Status failed = Status::failure(USB_ERROR_DEVICE_NOT_FOUND, "No such file or directory")
                              .within("open /dev/video3")
                              .within("camera 2");
    EXPECT_EQ(failed.code(), static_cast<unsigned int>(USB_ERROR_DEVICE_NOT_FOUND));
    EXPECT_EQ(failed.message(), "camera 2: open /dev/video3: No such file or directory");
    // Context added to a success is dropped: it stays ok and its message stays empty.
    EXPECT_TRUE(Status().within("ignored").ok());
    EXPECT_EQ(Status().within("ignored").message(), "");
}

TEST(StatusTest, ResultCarriesAMoveOnlyValueOrItsFailure) {
    Result<std::unique_ptr<int>> made{std::make_unique<int>(7)};
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.code(), 0u);
    // The Result has to be moved from, since a unique_ptr cannot be copied out of it.
    const std::unique_ptr<int> taken = std::move(made).value();
    EXPECT_EQ(*taken, 7);

    const Result<std::unique_ptr<int>> failed{Status::failure(USB_ERROR_OUT_OF_MEMORY, "frame")};
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.status().code(), static_cast<unsigned int>(USB_ERROR_OUT_OF_MEMORY));
    EXPECT_EQ(failed.message(), "frame");
}
