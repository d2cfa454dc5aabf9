// Test fixture for code that runs on the kernel environment: a fresh
// environment on virtual time, and at the end a quiesce point after which
// checking mode must have recorded nothing.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace kernel::testing {

class CheckedEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::Get().SetMode(ClockMode::Virtual);
    ResetEnvironment();
  }
  void TearDown() override {
    CheckQuiescent();
    EXPECT_TRUE(Violations().empty()) << DescribeViolations();
    ResetEnvironment();
  }
  // Returns the violations recorded so far and forgets them (for tests
  // that provoke one on purpose).
  static std::vector<ViolationKind> TakeViolations() {
    std::vector<ViolationKind> kinds;
    for (const Violation& v : Violations()) kinds.push_back(v.Kind);
    ClearViolations();
    return kinds;
  }
};

}  // namespace kernel::testing
