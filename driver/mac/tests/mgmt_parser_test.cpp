// Beacons and probe responses built by scapy (every element the parser
// reads, vendor elements, wrong lengths, repeats, truncation, overlong
// SSIDs, too many rates) parsed into a BssDescriptor; each field is
// compared with scapy's own dissection of the same bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/tests/beacon_table.h"
#include "driver/miniport/core/adapter.h"

namespace {

using beacon_table::Case;
using beacon_table::ToHex;

constexpr UCHAR kTunedChannel = 11;

std::vector<Case> LoadTable() { return beacon_table::LoadTable(TAMSO_BEACON_TABLE, std::to_string(kTunedChannel)); }

TEST(BeaconParser, ScapyFramesFillTheDescriptorAsScapyDissectsThem) {
  const std::vector<Case> cases = LoadTable();
  ASSERT_GE(cases.size(), 20u);
  auto adapter = std::make_unique<AdapterContext>();
  adapter->TunedChannel = kTunedChannel;
  adapter->CurrentWirelessMode = 4;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    adapter->OwnSecurityElementRsn = c.want.count("rsnfirst") ? 1 : 0;
    auto d = std::make_unique<BssDescriptor>();
    MacRebaseBssHolders(d.get());
    // What an absent SSID element must leave in place.
    NdisMoveMemory(d->Ssid, "prev", 4);
    d->SsidHolder.Length = 4;
    // A receive record whose signal byte is valid, or marked invalid (0x80).
    Rfd record{};
    const bool invalid = i % 2 == 1;
    record.Completed.Signal = (invalid ? 0x90u : 0x30u) << kRxSignalRssiShift;
    record.Data = const_cast<UCHAR*>(c.frame.data());
    EXPECT_TRUE(MacParseBeacon(adapter.get(), c.frame.data(), static_cast<ULONG>(c.frame.size()), d.get(), &record));

    beacon_table::ExpectDescriptor(*d, c, ToHex(reinterpret_cast<const UCHAR*>("prev"), 4));
    EXPECT_EQ(d->InvalidSignal, invalid ? 1 : 0);
  }
}

// In the 5 GHz mode every BSS is an OFDM one, whatever its rates; a
// security element no check accepts is not kept, nor copied to the adapter.
TEST(BeaconParser, FiveGigahertzModeAndRefusedSecurityElement) {
  const std::vector<Case> cases = LoadTable();
  auto adapter = std::make_unique<AdapterContext>();
  adapter->CurrentWirelessMode = 1;
  for (const Case& c : cases) {
    auto d = std::make_unique<BssDescriptor>();
    MacParseBeacon(adapter.get(), c.frame.data(), static_cast<ULONG>(c.frame.size()), d.get(), nullptr);
    EXPECT_EQ(d->Mode, 1) << c.name;
  }
  // A beacon whose RSN element carries a version no reader knows.
  std::vector<uint8_t> frame(36, 0);
  frame[0] = 0x80;
  const uint8_t rsn[] = {48, 4, 0x02, 0x00, 0x00, 0x0F};
  frame.insert(frame.end(), rsn, rsn + sizeof rsn);
  adapter->ApSecurityElementHolder = {adapter->ApSecurityElement, 3};
  auto d = std::make_unique<BssDescriptor>();
  MacParseBeacon(adapter.get(), frame.data(), static_cast<ULONG>(frame.size()), d.get(), nullptr);
  EXPECT_EQ(d->SecurityElementValid, 0);
  EXPECT_EQ(d->SecurityElementHolder.Length, 0);
  EXPECT_EQ(adapter->ApSecurityElementHolder.Length, 3);
}

}  // namespace
