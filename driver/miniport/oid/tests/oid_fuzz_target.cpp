// Fuzz target of both OID handlers on a card brought up once by the
// initialise handler: each input picks query or set, an OID (mostly one
// the driver knows, else any code), the buffer's length and its bytes.
// The buffer is allocated at exactly its length, so the address sanitizer
// sees any read or write outside it; the counts must stay within it and
// the kernel's checking mode must record nothing.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/oid/oid_supported_list.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/tests/started_card.h"
#include "machine/card/adapter_card.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/registry/registry.h"

namespace {

// Codes the set and query cases know beyond the supported list.
constexpr NDIS_OID kMoreOids[] = {
    OID_GEN_TRANSPORT_HEADER_OFFSET, OID_GEN_MACHINE_NAME, OID_GEN_MEDIA_CAPABILITIES,
    OID_GEN_DIRECTED_BYTES_XMIT,     OID_GEN_BROADCAST_FRAMES_RCV, OID_ZX_EVENT_LOG,
    OID_ZX_SECURITY_MODE,            OID_ZX_TIMED_FLAG_ON,
    // Diagnostics answers written straight into the buffer or sized like
    // the counters, and the register selection (which only stores).
    OID_ZX_PCI_IDENTITY,             OID_ZX_STAT_SNAPSHOT,         OID_ZX_INT_0400_COUNT,
    OID_ZX_DIAG_STAT_1,              OID_ZX_TRAFFIC_BYTE_COUNT,    OID_ZX_REG_SELECT,
    OID_ZX_VENDOR_IE,                OID_ZX_CHANNEL_SWITCH,        OID_ZX_DESIRED_RATES,
    OID_ZX_WIRELESS_MODE,            OID_ZX_ADHOC_WIRELESS_MODE,   OID_ZX_MONITOR_MODE,
    OID_ZX_CHANNEL_LIST,             OID_ZX_AP_STATION_TABLE,      OID_ZX_AP_MODE,
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "oid fuzz: %s\n", what);
  std::abort();
}

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("oid fuzz") {}
  ~Card() { Stop(); }
};

uint32_t Take32(const uint8_t*& data, size_t& size) {
  uint32_t v = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Card* card = miniport_testing::CardOfTheRun<Card>();
  if (size == 0) return 0;
  const uint8_t mode = *data++;
  --size;
  const bool query = (mode & 1) != 0;
  const uint32_t selector = Take32(data, size);
  NDIS_OID oid = selector;
  if ((mode & 6) != 0) {
    const uint32_t known = kSupportedOidCount + std::size(kMoreOids);
    const uint32_t index = selector % known;
    oid = index < kSupportedOidCount ? kSupportedOids[index] : kMoreOids[index - kSupportedOidCount];
  }
  // Mostly the bytes given; now and then a length beyond them (a set then
  // reads zeros, a query writes into room it was given).
  uint32_t length = static_cast<uint32_t>(size);
  if ((mode & 8) != 0) length = Take32(data, size) % 1024;
  std::unique_ptr<uint8_t[]> buffer(length != 0 ? new uint8_t[length]() : nullptr);
  if (buffer) std::memcpy(buffer.get(), data, size < length ? size : length);
  // A null buffer with a length that claims bytes.
  void* pointer = (mode & 0x30) == 0x30 ? nullptr : buffer.get();

  ULONG done = 0xFFFFFFFF;
  ULONG needed = 0xFFFFFFFF;
  if (query) {
    (void)kernel::QueryInformation(card->miniport, oid, pointer, length, &done, &needed);
  } else {
    (void)kernel::SetInformation(card->miniport, oid, pointer, length, &done, &needed);
  }
  if (done > length) Fail("the count is beyond the buffer");
  if (pointer == nullptr && query && done != 0) Fail("written into no buffer");
  kernel::Clock::Get().WaitDispatcherIdle();
  if (!kernel::Violations().empty()) Fail(kernel::DescribeViolations().c_str());
  // Keep the card present and powered for the next input.
  auto* adapter = static_cast<AdapterContext*>(kernel::MiniportContext(card->miniport));
  adapter->SurpriseRemoved = 0;
  adapter->DevicePowerState = NdisDeviceStateD0;
  return 0;
}
