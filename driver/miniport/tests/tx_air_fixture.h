// Fixture of the tests that send through the driver onto the air: a real
// card brought up through the driver's initialise handler (with the
// registry settings the test gives first), the chip's transmit engine on a
// medium whose every frame is captured to the test's own pcap file, an
// access point that acknowledges what is sent to it, a protocol stand-in
// that records send completions, and the link state of a station
// associated to that access point.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/miniport/tests/rx_air_fixture.h"  // AddressText
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/air/peers/acking_peer.h"
#include "machine/air/medium/medium.h"
#include "machine/air/medium/rf_tuning.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/transmit/chip_transmitter.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/hardware/interrupt_host.h"

namespace miniport_testing {

class CompletionRecorder : public kernel::BoundProtocol {
 public:
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override {
    std::lock_guard lock(mutex_);
    completions_.emplace_back(packet, status);
  }
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> Completions() {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  // Each packet handed over was completed exactly once, with success, and
  // no other packet was completed.
  void ExpectEachCompletedOnce(const std::vector<PNDIS_PACKET>& sent) {
    std::map<PNDIS_PACKET, int> times;
    for (const auto& [packet, status] : Completions()) {
      times[packet] += 1;
      EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    }
    EXPECT_EQ(times.size(), sent.size());
    for (PNDIS_PACKET p : sent) EXPECT_EQ(times[p], 1);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> completions_;
};

class TxAirFixture : public StartedCardFixture {
 protected:
  static constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};

  // Registry settings of the test, written before the start.
  virtual std::map<std::string, DWORD> Settings() const { return {}; }

  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    // The link is forced and the peer sends no beacons: with the roaming
    // timer on, the card would take the BSS for gone and send its link
    // checks. A test's settings may turn it on.
    SetDword("Roaming", 0);
    for (const auto& [name, value] : Settings()) SetDword(name.c_str(), value);
    PlugCard();
    // For the same reason NDIS's periodic hang check is off: its link
    // supervision would take the beaconless BSS for lost. The tests of the
    // hang check make the calls themselves.
    StartOptions options;
    options.hangChecks = false;
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    auto mhz = machine::air::TunedCentreMhz(*card_->Rf());
    ASSERT_TRUE(mhz.has_value()) << "the card is not tuned after its start";
    ap_ = std::make_unique<machine::air::AckingPeer>(
        medium_, "ap", machine::air::MacAddress{kBssid[0], kBssid[1], kBssid[2], kBssid[3], kBssid[4], kBssid[5]},
        *mhz);

    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    NdisMoveMemory(a->CurrentBssid, kBssid, 6);
    a->LinkUp = 1;
    a->NoNetwork = 0;
    a->MacStarted = 1;
    a->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  void TearDown() override {
    Settle();
    ap_.reset();
    StartedCardFixture::TearDown();
  }

  // Lets the air, the interrupts and their deferred handler finish.
  void Settle(uint64_t us = 50000) {
    kernel::Clock::Get().SleepFor(us * kernel::Clock::kMicrosecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }

  // Sends `p` alone and lets the air settle. Virtual time stands still
  // until this thread waits, so nothing has been sent when the send
  // returns: only a packet the driver copied is completed by then. True
  // when the packet was completed, once.
  [[nodiscard]] bool SendOneAndSettle(PNDIS_PACKET p, bool copied) {
    const size_t before = protocol_.Completions().size();
    kernel::SendPackets(miniport_, &p, 1);
    EXPECT_EQ(protocol_.Completions().size(), before + (copied ? 1 : 0));
    Settle();
    EXPECT_EQ(protocol_.Completions().size(), before + 1);
    if (protocol_.Completions().size() != before + 1) return false;
    EXPECT_EQ(protocol_.Completions().back().first, p);
    return true;
  }

  ULONG FreeBuffers() {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    NdisAcquireSpinLock(&a->TxLock);
    ULONG n = 0;
    for (const CoalesceBuffer* b = a->CoalesceFreeList; b != nullptr; b = b->Next) ++n;
    NdisReleaseSpinLock(&a->TxLock);
    NdisReleaseSpinLock(&a->AdapterLock);
    return n;
  }

  std::string capture_;
  std::unique_ptr<machine::air::AckingPeer> ap_;
  CompletionRecorder protocol_;
};

}  // namespace miniport_testing
