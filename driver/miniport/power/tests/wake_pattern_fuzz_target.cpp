// Fuzz target of the wake-up pattern OIDs on a card brought up once: each
// input is one wake-up pattern record (its header with any mask size,
// offset and size, then any bytes), added or removed as its first byte
// says. The buffer is allocated at exactly its length, so the address
// sanitizer sees any read outside it; afterwards the pattern count must
// equal the slots that hold a pattern, and every slot the driver keeps
// must be the one the chip holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driver/miniport/tests/started_card.h"
#include "machine/chip/chip_registers.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "wake pattern fuzz: %s\n", what);
  std::abort();
}

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("wake pattern fuzz") {}
};

// The chip's mask word w of slot s (page 1).
uint32_t ChipMaskWord(machine::AdapterCard* card, unsigned s, unsigned w) {
  const uint32_t first = s < 2 ? machine::chip::kRegWakeMaskShort + 8 * s : machine::chip::kRegWakeMaskLong + 16 * (s - 2);
  return card->Chip().StoredOnPage(1, first + 4 * w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Card* card = miniport_testing::CardOfTheRun<Card>();
  if (size == 0) return 0;
  const NDIS_OID oid = (data[0] & 1) != 0 ? OID_PNP_REMOVE_WAKE_UP_PATTERN : OID_PNP_ADD_WAKE_UP_PATTERN;
  ++data;
  --size;
  std::unique_ptr<uint8_t[]> buffer(size != 0 ? new uint8_t[size] : nullptr);
  if (buffer) std::memcpy(buffer.get(), data, size);
  ULONG done = 0, needed = 0;
  (void)kernel::SetInformation(card->miniport, oid, buffer.get(), static_cast<ULONG>(size), &done, &needed);
  if (done > size) Fail("the count is beyond the buffer");
  kernel::Clock::Get().WaitDispatcherIdle();
  if (!kernel::Violations().empty()) Fail(kernel::DescribeViolations().c_str());

  const AdapterContext* a = card->adapter;
  unsigned occupied = 0;
  for (unsigned s = 0; s < 5; ++s) {
    const WakePatternSlot& slot = a->WakePatterns[s];
    if (slot.Size != 0) ++occupied;
    for (unsigned w = 0; w < (s < 2 ? 2u : 4u); ++w) {
      uint32_t kept = 0;
      std::memcpy(&kept, slot.Mask + 4 * w, 4);
      if (ChipMaskWord(card->card, s, w) != kept) Fail("the chip's slot mask is not the driver's");
    }
  }
  if (a->WakePatternCount != occupied) Fail("the pattern count is not the slots held");
  return 0;
}
