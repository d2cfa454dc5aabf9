// Fuzz target: the frames the Linux stack puts out of a card's TAP
// interface, into the send path through the TAP protocol's binding above a
// card brought up once by the initialise handler, on the air. Each input is
// a run of frames, each a 16-bit big-endian length and that many bytes
// (lengths past the input are cut to it), handed on at once as the
// interface's reader hands them. Whatever they hold: every frame is sent or
// counted dropped, one that is no whole 802.3 frame (14 to 1514 bytes) is
// dropped, every send comes back from the miniport before the next input,
// and the kernel's checking mode records nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/miniport/tests/started_card.h"
#include "machine/air/medium/medium.h"
#include "machine/card/card_radio.h"
#include "machine/host/tap_protocol.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tap send fuzz: %s\n", what);
  std::abort();
}

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("tap send fuzz"), radio(*card, medium, "card") {
    std::string why;
    // No interface is opened: the frames come from the input instead of
    // its reader, and what the binding would give the interface is lost.
    (void)tap.Bind(miniport, why);
  }
  machine::air::Medium medium;
  machine::CardRadio radio;
  machine::TapProtocol tap;
  uint64_t offered = 0;
  uint64_t mustDrop = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Card* card = miniport_testing::CardOfTheRun<Card>();
  std::vector<std::vector<uint8_t>> frames;
  while (size >= 2 && frames.size() < 64) {
    size_t length = size_t{data[0]} << 8 | data[1];
    data += 2;
    size -= 2;
    if (length > size) length = size;
    frames.emplace_back(data, data + length);
    data += length;
    size -= length;
  }
  for (const std::vector<uint8_t>& frame : frames) {
    card->tap.FromInterface(frame);
    ++card->offered;
    if (frame.size() < machine::TapProtocol::kFrameMin || frame.size() > machine::TapProtocol::kFrameMax)
      ++card->mustDrop;
  }
  // The sends on the air and back from the miniport.
  kernel::Clock::Get().SleepFor(100 * kernel::Clock::kMillisecond);
  kernel::WaitForDeferredWork();
  const machine::TapProtocolCounts counts = card->tap.TapCounts();
  if (counts.fromInterface + counts.dropped != card->offered) Fail("a frame neither sent nor dropped");
  if (counts.dropped < card->mustDrop) Fail("a frame that is no whole 802.3 frame was sent");
  if (card->tap.SendsWithMiniport() != 0) Fail("a send never came back");
  if (!kernel::Violations().empty()) {
    std::fprintf(stderr, "%s\n", kernel::DescribeViolations().c_str());
    Fail("checking mode");
  }
  return 0;
}
