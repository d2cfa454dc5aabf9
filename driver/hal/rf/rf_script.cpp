// The register-script interpreter: waits, RF register writes and block
// writes of up to 10 32-bit words in one latch frame.
#include "driver/hal/rf/rf_script.h"

#include <array>

#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_serial_bus.h"

namespace {

constexpr UINT kBlockWordBits = 32;
constexpr ULONG kTenthWordBits = 0x0C;

// Runs the block starting at Script[first]; returns the index after its
// end pair.
UINT RunBlock(AdapterContext* Adapter, const RfScriptStep* Script, UINT first, UINT StepCount) {
  const USHORT mask = HalRfSelectMask(Adapter);
  const USHORT enable = HalRead16(Adapter, RegRfPinsEnable);
  const USHORT select = HalRead16(Adapter, RegRfPinsSelect);
  // HalWriteRfSerialBlock leaves pin enable and select to its caller, so the serial lines are
  // taken over here, before the words go out.
  HalWrite16(Adapter, RegRfPinsEnable, enable | kRfPinsSerial);
  HalWrite16(Adapter, RegRfPinsSelect, select | mask | kRfPinsSerial);

  std::array<ULONG, kRfScriptBlockMaxWords> words{};
  UINT count = 0;
  bool overlong = false;
  UINT next = first;
  // The first step is accepted whatever its op, because its Value is already word one; only later
  // steps can end the block.
  for (; next < StepCount && (next == first || Script[next].Op != kRfScriptBlockEnd); ++next) {
    if (count == kRfScriptBlockMaxWords) {
      // Scanning goes on without storing, so the returned index still lies past the whole block
      // although nothing is sent.
      overlong = true;
      continue;
    }
    words[count++] = Script[next].Value;
  }
  if (count == kRfScriptBlockMaxWords) words[count - 1] |= kTenthWordBits;
  if (!overlong) {
    HalWriteRfSerialBlock(Adapter, words.data(), count, kBlockWordBits, count * kBlockWordBits,
                          FALSE);
  }
  HalWrite16(Adapter, RegRfPinsSelect, select | mask);
  // With words at steps 4 to 6 and the end pair at 7, this returns 8. Without an end pair it
  // returns StepCount, which ends the caller's loop.
  return next < StepCount ? next + 1 : next;
}

}  // namespace

UINT HalRunRfScriptBlock(AdapterContext* Adapter, const RfScriptStep* Script, UINT First, UINT StepCount) {
  return RunBlock(Adapter, Script, First, StepCount);
}

void HalRunRfScript(AdapterContext* Adapter, const RfScriptStep* Script, UINT StepCount) {
  UINT index = 0;
  while (index < StepCount) {
    const RfScriptStep& step = Script[index];
    switch (step.Op) {
      case kRfScriptEnd:
        return;
      case kRfScriptWait:
        HalDelay(Adapter, step.Value);
        ++index;
        break;
      case kRfScriptBlock:
        // RunBlock consumes at least the first step, so the index always advances.
        index = RunBlock(Adapter, Script, index, StepCount);
        break;
      default:
        HalWriteRfRegister(Adapter, step.Op, step.Value);
        ++index;
        break;
    }
  }
}
