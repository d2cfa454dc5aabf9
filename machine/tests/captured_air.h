// The start of a machine test on the air: the virtual clock afresh, a
// millisecond on, and the air recorded into the test's own capture file,
// which tshark then reads.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/air/medium/medium.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/clock/clock.h"

namespace machine::testing {

// The capture's path goes to `path` where one is given; false, with the
// reason as a failure, when the capture cannot be opened.
inline bool StartCapturedAir(air::Medium& medium, std::string* path = nullptr) {
  kernel::Clock& clock = kernel::Clock::Get();
  clock.SetMode(kernel::ClockMode::Virtual);
  clock.CancelAll();
  clock.SleepFor(kernel::Clock::kMillisecond);
  const std::string capture = air::testing::CapturePathForTest();
  if (path) *path = capture;
  std::string error;
  if (medium.OpenCapture(capture, error)) return true;
  ADD_FAILURE() << "cannot open the capture " << capture << ": " << error;
  return false;
}

}  // namespace machine::testing
