// Linked into every test program: a test that leaves a violation of
// checking mode behind fails, with the violations in its failure message,
// and the next test starts with none. Tests that provoke a violation on
// purpose take it (ClearViolations) before they end.
#include <gtest/gtest.h>

#include "platform/kernel/execution/checking.h"

namespace {

class ViolationListener final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (kernel::Violations().empty()) return;
    ADD_FAILURE() << "checking mode recorded violations the test left behind:\n"
                  << kernel::DescribeViolations();
    kernel::ClearViolations();
  }
};

// Listeners hear of a test's end in reverse order: appended after the
// result printer, this one adds its failure before the result is printed.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ViolationListener);
  return true;
}();

}  // namespace
