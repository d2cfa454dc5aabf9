// What the radio layer's tests see of the miniport calls it makes.
#pragma once

#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/tx/tcb_completion.h"

#include <utility>
#include <vector>

#include "driver/miniport/core/frame_buffers.h"

namespace hal_testing {
struct StandInCounts {
  unsigned masked = 0;
  unsigned unmasked = 0;
  unsigned completions = 0;
  unsigned completionsUnderLock = 0;
  unsigned tcbsCompleted = 0;  // by the ring recovery
  // The MAC management calls of the protection check and of the link
  // parameters around a survey.
  unsigned beaconsBuilt = 0;
  unsigned beaconingStarts = 0;
  unsigned disconnects = 0;
  unsigned surveysConnectingAfter = 0;
  unsigned powerSaveAnnouncements = 0;
  unsigned bandCommands = 0;
  UCHAR bandCommandMode = 0;
  // Management frames: the buffer the next take hands out (none when
  // null), and each frame sent with whether it went at the data rate.
  MgmtFrameBuffer* freeFrame = nullptr;
  std::vector<std::pair<std::vector<UCHAR>, bool>> framesSent;
};
extern StandInCounts counts;
}  // namespace hal_testing
