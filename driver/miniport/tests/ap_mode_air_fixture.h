// The card as an access point on the air: started with its SSID on channel
// 6 (and the registry settings a test adds), the vendor set that makes it
// an access point, the air captured; scripted client stations join it.
// The protocol above keeps the send completions and status indications.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/peers/client_station.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {

inline constexpr char kSoftApSsid[] = "tamso-softap";

// Keeps the send completions and status indications besides the packets.
class ApProtocol : public RecordingProtocol {
 public:
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override {
    std::lock_guard lock(mutex_);
    completions_.push_back({packet, status});
  }
  void Status(NDIS_STATUS status, const void*, UINT) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
  }
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> Completions() {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  std::vector<NDIS_STATUS> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> completions_;
  std::vector<NDIS_STATUS> statuses_;
};

class ApModeAirFixture : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    SetString("SSID", kSoftApSsid);
    SetDword("Channel", 6);
    for (const auto& [name, value] : Settings()) SetDword(name.c_str(), value);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    // The vendor set that makes the card an access point.
    ASSERT_EQ(Set(miniport_, OID_ZX_AP_MODE, {1, 0, 0, 0}).status, NDIS_STATUS_SUCCESS);
    Run(50);
    ASSERT_EQ(Adapter()->ActingAsAp, 1);
    const auto mhz = radio_->CentreMhz();
    ASSERT_TRUE(mhz.has_value());
    mhz_ = *mhz;
    std::copy(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6, bssid_.begin());
  }
  void TearDown() override {
    stations_.clear();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  // Registry settings a test adds before the start.
  virtual std::map<std::string, DWORD> Settings() const { return {}; }
  // Runs the machine for `ms` of virtual time in 10 ms steps, or until
  // `done` holds.
  bool Run(uint64_t ms, const std::function<bool()>& done = nullptr) {
    for (uint64_t t = 0; t < ms; t += 10) {
      kernel::Clock::Get().SleepFor(10 * kernel::Clock::kMillisecond);
      kernel::Clock::Get().WaitDispatcherIdle();
      kernel::WaitForInterruptsIdle();
      if (done && done()) return true;
    }
    return false;
  }
  machine::air::ClientStation& Join(const machine::air::MacAddress& address) {
    stations_.push_back(
        std::make_unique<machine::air::ClientStation>(medium_, "sta" + std::to_string(stations_.size()), address, mhz_));
    machine::air::ClientStation& s = *stations_.back();
    s.Join(bssid_, kSoftApSsid);
    EXPECT_TRUE(Run(500, [&] { return s.Associated(); })) << AddressText(address.data()) << " did not associate";
    return s;
  }
  std::string Card() const { return AddressText(bssid_.data()); }

  ApProtocol protocol_;
  std::string capture_;
  unsigned mhz_ = 0;
  machine::air::MacAddress bssid_{};
  std::vector<std::unique_ptr<machine::air::ClientStation>> stations_;
};

}  // namespace miniport_testing
