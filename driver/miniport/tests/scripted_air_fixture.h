// Fixture of the tests where a real card meets the machine's scripted
// access points: the card brought up through the driver's initialise
// handler with no link, attached to a medium (captured for tshark) as a
// radio, a protocol bound above the miniport that records the status
// indications, access points made from scripts, and the OID requests that
// drive the card (SSID, scan, BSSID list) with the list's entries decoded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/oid/bssid_list.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/medium/medium.h"
#include "machine/air/peers/peer_script.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/card/card_radio.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {

// Keeps the status indications the miniport makes besides the packets,
// each with the machine time (microseconds) it came at.
class StatusProtocol : public RecordingProtocol {
 public:
  void Status(NDIS_STATUS status, const void*, UINT) override {
    const uint64_t us = kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond;
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
    times_.push_back(us);
  }
  std::vector<NDIS_STATUS> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  std::vector<uint64_t> StatusTimesUs() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  std::vector<NDIS_STATUS> statuses_;
  std::vector<uint64_t> times_;
};

// One entry of the BSSID list, in either format, as the caller reads it.
struct ListedBss {
  std::string bssid;  // aa:bb:...
  std::string ssid;
  ULONG privacy = 0;
  LONG rssi = 0;
  ULONG networkType = 0;
  ULONG beaconPeriod = 0;
  ULONG dsConfigKhz = 0;
  ULONG infrastructureMode = 0;
  std::vector<UCHAR> rates;     // up to the first zero byte
  std::vector<UCHAR> elements;  // the Ex format's IEs (fixed fields first)
};

// IEEE 802.11 channel centre frequencies of the 2.4 GHz band.
inline unsigned ChannelMhz(unsigned channel) { return channel == 14 ? 2484 : 2407 + 5 * channel; }

inline std::string MacText(const machine::air::MacAddress& a) { return AddressText(a.data()); }

class ScriptedAirFixture : public StartedCardFixture {
 protected:
  // Registry settings of the test, written before the start.
  virtual std::map<std::string, DWORD> Settings() const { return {}; }
  // The board's data in its EEPROM and its straps (its type, LEDs, radio
  // switch).
  virtual machine::BoardData Board() const { return machine::DefaultBoardData(); }
  virtual machine::ChipStraps Straps() const { return {}; }
  // NDIS's periodic hang check runs; a test that makes the calls itself
  // turns it off.
  virtual bool PeriodicHangChecks() const { return true; }

  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    for (const auto& [name, value] : Settings()) SetDword(name.c_str(), value);
    PlugCard(Board(), machine::kDefaultCardIdentity, Straps());
    StartOptions options;
    options.hangChecks = PeriodicHangChecks();
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    ASSERT_TRUE(radio_->CentreMhz().has_value()) << "the card is not tuned after its start";
  }
  void TearDown() override {
    aps_.clear();
    radio_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  // An access point on the air; its path loss, when scripted, holds both
  // ways between it and the card (as the machine sets it up).
  machine::air::AccessPoint& AddAp(const machine::air::PeerScript& script) {
    aps_.push_back(std::make_unique<machine::air::AccessPoint>(medium_, "ap" + std::to_string(aps_.size()), script));
    if (script.pathLossDb) {
      const machine::air::LinkSettings link{*script.pathLossDb, 0.0};
      medium_.SetLink(aps_.back()->Port(), radio_->Port(), link);
      medium_.SetLink(radio_->Port(), aps_.back()->Port(), link);
    }
    return *aps_.back();
  }

  // Lets the air, the timers, the interrupts and their deferred handler run.
  void Settle(uint64_t us = 50000) {
    kernel::Clock::Get().SleepFor(us * kernel::Clock::kMicrosecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }
  // Runs the machine for at most `ms` of virtual time in 50 ms steps,
  // until `done` holds (checked under AdapterLock after each step).
  bool RunUntil(uint64_t ms, const std::function<bool(AdapterContext*)>& done) {
    for (uint64_t t = 0; t < ms; t += 50) {
      Settle();
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      const bool met = done(a);
      NdisReleaseSpinLock(&a->AdapterLock);
      if (met) return true;
    }
    return false;
  }
  // Runs the machine until no survey runs (at most 10 s of its time).
  void UntilSurveyEnds() {
    for (int i = 0; i < 200 && Adapter()->SurveyRunning; ++i) Settle();
    ASSERT_FALSE(Adapter()->SurveyRunning) << "the survey did not end";
    Settle();
  }
  // The operating system's scan request, run to its end.
  void ScanByOid() {
    ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(Adapter()->SurveyRunning) << "the scan request started no survey";
    UntilSurveyEnds();
  }

  OidAnswer SetSsid(const std::string& ssid) {
    std::vector<UCHAR> record(36, 0);
    const ULONG length = static_cast<ULONG>(ssid.size());
    std::memcpy(record.data(), &length, 4);
    std::memcpy(record.data() + 4, ssid.data(), ssid.size());
    return Set(miniport_, OID_802_11_SSID, record);
  }

  // The BSSID list query answered in the format the adapter uses now.
  std::vector<ListedBss> BssidList() {
    OidAnswer a = Query(miniport_, OID_802_11_BSSID_LIST, 4);
    if (a.status == NDIS_STATUS_BUFFER_TOO_SHORT) a = Query(miniport_, OID_802_11_BSSID_LIST, a.bytesNeeded);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(a.guardIntact);
    std::vector<ListedBss> list;
    if (a.status != NDIS_STATUS_SUCCESS || a.bytesDone < 4) return list;
    const ULONG items = a.Ulong(0);
    const bool ex = Adapter()->BssidListExFormat != 0;
    size_t at = 4;
    for (ULONG i = 0; i < items; ++i) {
      const size_t fixed = ex ? sizeof(NdisWlanBssidEx) : sizeof(NdisWlanBssid);
      if (at + fixed > a.bytesDone) {
        ADD_FAILURE() << "entry " << i << " runs past the answer";
        break;
      }
      NdisWlanBssidEx e{};
      std::memcpy(&e, a.bytes.data() + at, fixed);
      ListedBss b;
      b.bssid = AddressText(e.MacAddress);
      b.ssid.assign(reinterpret_cast<const char*>(e.Ssid.Ssid), e.Ssid.SsidLength <= 32 ? e.Ssid.SsidLength : 0);
      b.privacy = e.Privacy;
      b.rssi = e.Rssi;
      b.networkType = e.NetworkTypeInUse;
      b.beaconPeriod = e.Configuration.BeaconPeriod;
      b.dsConfigKhz = e.Configuration.DSConfig;
      b.infrastructureMode = e.InfrastructureMode;
      const size_t rateRoom = ex ? 16 : 8;
      for (size_t r = 0; r < rateRoom && e.SupportedRates[r] != 0; ++r) b.rates.push_back(e.SupportedRates[r]);
      if (ex) {
        EXPECT_LE(at + fixed + e.IELength, a.bytesDone) << "entry " << i << "'s elements run past the answer";
        const UCHAR* ies = a.bytes.data() + at + fixed;
        b.elements.assign(ies, ies + std::min<size_t>(e.IELength, a.bytesDone - at - fixed));
      }
      EXPECT_EQ(e.Length % 4, 0u) << "entry " << i << " is not 4-byte aligned";
      at += ex ? e.Length : kBssidEntryBytes;
      list.push_back(std::move(b));
    }
    return list;
  }
  // The entry of that BSSID in a list the caller keeps (null when absent).
  static const ListedBss* Find(const std::vector<ListedBss>& list, const std::string& bssid) {
    for (const ListedBss& b : list) {
      if (b.bssid == bssid) return &b;
    }
    return nullptr;
  }
  static const ListedBss* Find(std::vector<ListedBss>&& list, const std::string& bssid) = delete;
  bool Listed(const std::string& bssid) {
    const std::vector<ListedBss> list = BssidList();
    return Find(list, bssid) != nullptr;
  }

  std::string capture_;
  std::vector<std::unique_ptr<machine::air::AccessPoint>> aps_;
  StatusProtocol protocol_;
};

}  // namespace miniport_testing
