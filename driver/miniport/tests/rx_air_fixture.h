// Fixture of the tests that put frames on the air for a real card: the
// card brought up through the driver's initialise handler, attached to a
// medium as a radio (its receive engine behind it), a protocol stand-in
// bound above the miniport that copies every indicated packet, and the
// link state of a station associated to an access point, set in the
// adapter record as the MAC layer would leave it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_state.h"
#include "driver/miniport/tests/air_packets.h"  // Hex, AddressText
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/air/medium/medium.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/card/card_radio.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/hardware/interrupt_host.h"

namespace miniport_testing {

// Copies every packet indicated to it; keeps those it is told to keep (the
// test returns them).
class RecordingProtocol : public kernel::BoundProtocol {
 public:
  struct Indication {
    std::vector<uint8_t> bytes;
    NDIS_STATUS status;
    PNDIS_PACKET packet;
  };
  bool Receive(PNDIS_PACKET packet) override {
    Indication i{{}, NDIS_GET_PACKET_STATUS(packet), packet};
    PNDIS_BUFFER buffer = nullptr;
    NdisQueryPacket(packet, nullptr, nullptr, &buffer, nullptr);
    while (buffer != nullptr) {
      PVOID data = nullptr;
      UINT length = 0;
      NdisQueryBuffer(buffer, &data, &length);
      const auto* p = static_cast<const uint8_t*>(data);
      i.bytes.insert(i.bytes.end(), p, p + length);
      NdisGetNextBuffer(buffer, &buffer);
    }
    std::lock_guard lock(mutex_);
    const bool keep = keep_ && i.status == NDIS_STATUS_SUCCESS;
    if (keep) kept_.push_back(packet);
    received_.push_back(std::move(i));
    return keep;
  }
  void Keep(bool keep) {
    std::lock_guard lock(mutex_);
    keep_ = keep;
  }
  std::vector<Indication> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(received_, {});
  }
  std::vector<PNDIS_PACKET> TakeKept() {
    std::lock_guard lock(mutex_);
    return std::exchange(kept_, {});
  }

 private:
  std::mutex mutex_;
  bool keep_ = false;
  std::vector<Indication> received_;
  std::vector<PNDIS_PACKET> kept_;
};

class RxAirFixture : public StartedCardFixture {
 protected:
  static constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};

  // Registry settings of the test, written before the start.
  virtual std::map<std::string, DWORD> Settings() const { return {}; }

  void SetUp() override {
    StartedCardFixture::SetUp();
    // The link is forced and no BSS beacons: with the roaming timer on, the
    // card would take the BSS for gone and send its link checks. A test's
    // settings may turn it on.
    SetDword("Roaming", 0);
    for (const auto& [name, value] : Settings()) SetDword(name.c_str(), value);
    PlugCard();
    // For the same reason NDIS's periodic hang check is off: its link
    // supervision would take the beaconless BSS for lost.
    StartOptions options;
    options.hangChecks = false;
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
    binding_ = kernel::BindProtocol(miniport_, &protocol_);
    cardPort_ = radio_->Port();
    auto mhz = radio_->CentreMhz();
    ASSERT_TRUE(mhz.has_value()) << "the card is not tuned after its start";
    centreMhz_ = *mhz;
    player_ = std::make_unique<machine::air::PcapPlayer>(medium_, "outside", centreMhz_);

    // Associated to the access point kBssid, media connected.
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    NdisMoveMemory(a->CurrentBssid, kBssid, 6);
    a->LinkUp = 1;
    a->NoNetwork = 0;
    a->MacStarted = 1;
    a->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
    MpSetPeerState(a, kBssid, 2);
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  void TearDown() override {
    player_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  // Plays the records (at their own offsets from now + 1 ms) and waits
  // until the air, the interrupt and its deferred handler are done.
  void Play(const std::vector<machine::air::PcapRecord>& records) {
    const uint64_t now = kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond;
    player_->Play(records, now + 1000);
    uint64_t last = 0;
    for (const auto& r : records) last = std::max(last, r.offsetUs);
    kernel::Clock::Get().SleepFor((last + 20000) * kernel::Clock::kMicrosecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }

  RxCounters Stats() {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    RxCounters c = a->RxStats;
    NdisReleaseSpinLock(&a->AdapterLock);
    return c;
  }

  machine::air::Medium::Port cardPort_ = 0;
  unsigned centreMhz_ = 0;
  std::unique_ptr<machine::air::PcapPlayer> player_;
  RecordingProtocol protocol_;
  NDIS_HANDLE binding_ = nullptr;  // the protocol's binding above the miniport
};

}  // namespace miniport_testing
