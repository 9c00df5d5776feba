#pragma once
// Diagnostics stay quiet in tests that do not look at them.
#include <gtest/gtest.h>

#include "platform/log/diagnostics.hpp"

namespace zvtest {

class Quiet : public ::testing::Test {
  protected:
    void SetUp() override { zv::log::SetDiagnostics(false); }
    void TearDown() override { zv::log::SetDiagnostics(true); }
};

}  // namespace zvtest
