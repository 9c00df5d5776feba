#pragma once
// Standard output is written in batches: a test that captured it flushes them first.
#include <gtest/gtest.h>

#include <string>

#include "platform/log/batch_writer.hpp"

namespace zvtest {

inline void CaptureStdout() {
    zv::log::StandardOutput().Flush();  // what earlier tests printed is not this test's
    ::testing::internal::CaptureStdout();
}

inline std::string CapturedStdout() {
    zv::log::StandardOutput().Flush();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace zvtest
