// The trace keeps the latest events and counts all of them, so a machine
// that polls an undefined register for hours stays bounded.
#include "machine/chip/trace.h"

#include <gtest/gtest.h>

namespace machine {
namespace {

TEST(TraceTest, KeepsTheLatestEventsAndCountsAll) {
  Trace trace;
  const uint32_t total = Trace::kMaxEvents + 10;
  for (uint32_t i = 0; i < total; ++i)
    trace.Record({TraceKind::kUndefinedRegister, i, 1, 0, false});
  trace.Record({TraceKind::kWrongPage, 0xC4, 4, 0, true});
  const auto events = trace.Events();
  ASSERT_EQ(events.size(), Trace::kMaxEvents);
  EXPECT_EQ(events.front().offset, 11u);  // the 11 oldest are gone
  EXPECT_EQ(events.back().kind, TraceKind::kWrongPage);
  EXPECT_EQ(trace.Count(TraceKind::kUndefinedRegister), total);
  EXPECT_EQ(trace.Count(TraceKind::kWrongPage), 1u);
  trace.Clear();
  EXPECT_TRUE(trace.Events().empty());
  EXPECT_EQ(trace.Count(TraceKind::kUndefinedRegister), 0u);
}

}  // namespace
}  // namespace machine
