// DebugOutputCapture.cpp (POSIX) - the debug output is standard error.
#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

namespace fctest {

DebugOutputCapture::DebugOutputCapture() { ::testing::internal::CaptureStderr(); }

DebugOutputCapture::~DebugOutputCapture() {
    if (m_capturing) text();
}

std::string DebugOutputCapture::text() {
    m_capturing = false;
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace fctest
