// Fuzz target of the receive path on a card brought up once by the
// initialise handler. Each input stands in for a chip gone wrong: it says
// the adapter's state (radio off, promiscuous filter, access point, IBSS,
// no network, WEP decryption in software, link up, the software address
// filter, whether the protocol keeps its packets) and then gives frames:
// for each, the descriptor's length field and error and segment bits, and
// the bytes the "chip" wrote into the buffer. The ring walk runs over them;
// no byte outside a buffer may be touched (the address sanitizer), the
// kernel's checking mode must record nothing, and every Rfd must be in
// exactly one place afterwards.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/tests/started_card.h"
#include "machine/card/adapter_card.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/win32/registry/registry.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "rx fuzz: %s\n", what);
  std::abort();
}

constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};

class KeepingProtocol : public kernel::BoundProtocol {
 public:
  bool keep = false;
  std::vector<PNDIS_PACKET> kept;
  bool Receive(PNDIS_PACKET packet) override {
    // Walk the whole packet as a protocol would.
    PNDIS_BUFFER buffer = nullptr;
    UINT total = 0;
    NdisQueryPacket(packet, nullptr, nullptr, &buffer, &total);
    UINT walked = 0;
    volatile UCHAR sink = 0;
    while (buffer != nullptr) {
      PVOID data = nullptr;
      UINT length = 0;
      NdisQueryBuffer(buffer, &data, &length);
      for (UINT i = 0; i < length; ++i) sink = sink + static_cast<const UCHAR*>(data)[i];
      walked += length;
      NdisGetNextBuffer(buffer, &buffer);
    }
    if (walked != total) Fail("packet length differs from its buffers");
    if (total < 14) Fail("a packet shorter than its Ethernet header");
    if (!keep || NDIS_GET_PACKET_STATUS(packet) != NDIS_STATUS_SUCCESS) return false;
    kept.push_back(packet);
    return true;
  }
};

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("rx fuzz") {
    kernel::BindProtocol(miniport, &protocol);
  }
  KeepingProtocol protocol;
  ULONG chipIndex = 0;  // where the stand-in chip writes next
};

size_t Take(const uint8_t*& data, size_t& size, void* out, size_t n) {
  const size_t got = size < n ? size : n;
  std::memset(out, 0, n);
  std::memcpy(out, data, got);
  data += got;
  size -= got;
  return got;
}

// The Rfd whose buffer the descriptor points at.
Rfd* RfdAt(AdapterContext* a, ULONG physical) {
  for (PLIST_ENTRY e = a->RfdRingList.Head.Flink; e != &a->RfdRingList.Head; e = e->Flink) {
    Rfd* r = MpRfdOfLink(e);
    if (r->BufferPhysical.u.LowPart == physical) return r;
  }
  return nullptr;
}

ULONG HeldInDefrag(AdapterContext* a) {
  ULONG n = 0;
  for (const DefragSlot& s : a->DefragTable) {
    if (!s.Used || s.Head == nullptr) continue;
    for (Rfd* r = s.Head; r != nullptr; r = r->ChainNext) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Card* card = miniport_testing::CardOfTheRun<Card>();
  AdapterContext* a = card->adapter;
  uint8_t flags[2] = {};
  Take(data, size, flags, sizeof flags);

  NdisAcquireSpinLock(&a->AdapterLock);
  a->RadioOff = flags[0] & 0x01;
  a->PacketFilter = (flags[0] & 0x02) != 0 ? 0x2F : 0x0B;
  a->ActingAsAp = (flags[0] & 0x04) >> 2;
  a->IbssLinkUp = (flags[0] & 0x08) >> 3;
  a->NoNetwork = (flags[0] & 0x10) >> 4;
  a->DataEncAlg = (flags[0] & 0x20) != 0 ? 2 : 1;
  a->SwDecrypt = a->GroupSw = (flags[0] & 0x20) >> 5;
  a->LinkUp = (flags[0] & 0x40) >> 6;
  a->CWLimit8 = (flags[0] & 0x80) >> 7;
  a->MacStarted = flags[1] & 0x01;
  a->dot11ExcludeUnencrypted = (flags[1] & 0x02) >> 1;
  a->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
  NdisMoveMemory(a->CurrentBssid, kBssid, 6);
  if ((flags[1] & 0x04) != 0) MpSetPeerState(a, kBssid, 2);
  NdisReleaseSpinLock(&a->AdapterLock);
  card->protocol.keep = (flags[1] & 0x08) != 0;

  // The stand-in chip fills descriptors it owns, in ring order.
  while (size > 0) {
    uint8_t head[5];
    Take(data, size, head, sizeof head);
    const ULONG lengthField = (head[0] | head[1] << 8) & 0xFFF;
    const uint8_t bits = head[2];
    size_t n = head[3] | head[4] << 8;
    if (n > size) n = size;
    RxDescriptor* d = &a->RxRingStart[card->chipIndex];
    NdisAcquireSpinLock(&a->AdapterLock);
    if ((d->Status & kRxStatusOwn) == 0) {
      NdisReleaseSpinLock(&a->AdapterLock);
      break;
    }
    Rfd* target = RfdAt(a, d->BufferAddress);
    if (target == nullptr) Fail("a chip-owned descriptor without an Rfd on the ring");
    std::memcpy(target->BufferVirtual, data, n < kRxBufferBytes ? n : kRxBufferBytes);
    data += n;
    size -= n;
    ULONG status = lengthField;
    if (bits & 0x01) status |= kRxStatusIcvError;
    if (bits & 0x02) status |= kRxStatusCrcError;
    if (bits & 0x04) status |= kRxStatusOverflow;
    if (bits & 0x08) status |= kRxStatusRxError;
    if ((bits & 0x10) == 0) status |= kRxStatusLastSegment;
    if ((bits & 0x20) == 0) status |= kRxStatusFirstSegment;
    const bool endOfRing = (d->Status & kRxStatusEndOfRing) != 0;
    if (endOfRing) status |= kRxStatusEndOfRing;
    d->Signal = static_cast<ULONG>(bits) * 0x01010101u;
    d->BufferAddress = ~d->BufferAddress;
    d->Status = status;
    card->chipIndex = endOfRing ? 0 : card->chipIndex + 1;
    NdisReleaseSpinLock(&a->AdapterLock);
  }

  {
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisAcquireSpinLock(&a->AdapterLock);
    MpProcessReceiveRing(a);
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  for (PNDIS_PACKET p : card->protocol.kept) kernel::ReturnPacket(card->miniport, p);
  card->protocol.kept.clear();

  NdisAcquireSpinLock(&a->AdapterLock);
  // Pending reassemblies go, so that every input starts alike.
  MpExpireDefragSlots(a, 0x7FFFFFFFFFFFFFFFLL);
  const ULONG placed = a->RfdFreeList.Count + a->RfdRingList.Count + a->RfdHeldList.Count + HeldInDefrag(a);
  const bool allBack = placed == a->TotalRfdCount && a->RfdHeldList.Count == 0;
  NdisReleaseSpinLock(&a->AdapterLock);
  if (!allBack) Fail("an Rfd is lost or counted twice");
  if (a->OutstandingRefs != 1) Fail("a reference is left");
  kernel::Clock::Get().WaitDispatcherIdle();
  if (!kernel::Violations().empty()) Fail(kernel::DescribeViolations().c_str());
  return 0;
}
