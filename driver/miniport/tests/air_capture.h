// Test helper: the air of a test recorded into the test's own capture
// file, which tshark then reads.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/air/medium/medium.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {

// Opens the capture of `medium` at the test's capture path, which it
// leaves in `path`; false, with the reason as a failure, when it cannot.
inline bool CaptureAirForTest(machine::air::Medium& medium, std::string& path) {
  path = machine::air::testing::CapturePathForTest();
  std::string error;
  if (medium.OpenCapture(path, error)) return true;
  ADD_FAILURE() << "cannot open the capture " << path << ": " << error;
  return false;
}

}  // namespace miniport_testing
