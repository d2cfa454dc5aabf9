// The data exchange of the IBSS air tests: one 802.3 frame from a scripted
// IBSS station's host to the card's protocol and one from the card's send
// path to the station's host, each checked byte for byte where it lands.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/peers/ibss_station.h"

namespace miniport_testing {

// `settle` runs the machine long enough for a frame to cross the air.
inline void ExpectIbssDataBothWays(NDIS_HANDLE miniport, AdapterContext* a, machine::air::IbssStation& station,
                                   RecordingProtocol& protocol, machine::air::DistributionEndpoint& host,
                                   const std::function<void()>& settle) {
  const machine::air::MacAddress& peer = station.Script().address;
  protocol.Take();
  std::vector<uint8_t> toCard(a->CurrentAddress, a->CurrentAddress + 6);
  toCard.insert(toCard.end(), peer.begin(), peer.end());
  toCard.insert(toCard.end(), {0x88, 0xB5});
  for (int i = 0; i < 50; ++i) toCard.push_back(static_cast<uint8_t>(0x10 + i));
  ASSERT_TRUE(station.FromHost(toCard));
  settle();
  const auto got = protocol.Take();
  ASSERT_EQ(got.size(), 1u) << "the station's frame did not reach the card's protocol";
  EXPECT_EQ(Hex(got[0].bytes), Hex(toCard));

  PacketMaker packets;
  std::vector<UCHAR> payload;
  for (int i = 0; i < 70; ++i) payload.push_back(static_cast<UCHAR>(0xA0 + i));
  PNDIS_PACKET p = packets.Make(peer.data(), a->CurrentAddress, 0x88B5, payload);
  kernel::SendPackets(miniport, &p, 1);
  settle();
  const auto hosted = host.Take();
  ASSERT_EQ(hosted.size(), 1u) << "the card's frame did not reach the station's host";
  std::vector<uint8_t> fromCard(peer.begin(), peer.end());
  fromCard.insert(fromCard.end(), a->CurrentAddress, a->CurrentAddress + 6);
  fromCard.insert(fromCard.end(), {0x88, 0xB5});
  fromCard.insert(fromCard.end(), payload.begin(), payload.end());
  EXPECT_EQ(Hex(hosted[0]), Hex(fromCard));
}

}  // namespace miniport_testing
