// The dual-band card moves between its bands by running the band's
// register script: asked by the operating system for a network on the
// other band, it calibrates the RF chip for that band, selects it and joins
// there. The machine's RF model, which takes the scripts' calibration
// frames and band latch by its own rules, says which band the chip has
// selected and which channel it is tuned to; the card's association
// requests, read by tshark, go out on that band's channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/ap_script.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/eeprom/default_image.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::RfBand;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kTwoAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x06};
constexpr UCHAR kFiveAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x24};

class BandSwitchAirTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    PlugCard(machine::DefaultBoardData(machine::board_data::RfZpx6B02));
    card_->Rf()->SetTrace([this](const machine::RfTraceEvent& e) {
      if (e.kind != machine::RfTraceEvent::Kind::kRejected) return;
      std::lock_guard lock(mutex_);
      rejected_.push_back(std::string(machine::RfFaultName(e.fault)));
    });
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    aps_.push_back(std::make_unique<machine::air::AccessPoint>(medium_, "two", ApScript("two-net", kTwoAp, 6)));
    aps_.push_back(std::make_unique<machine::air::AccessPoint>(medium_, "five", ApScript("five-net", kFiveAp, 36)));
    StartOptions options;
    options.hangChecks = false;  // the joins below are the operating system's
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
  }
  void TearDown() override {
    aps_.clear();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    StartedCardFixture::TearDown();
  }

  void Settle(uint64_t ms) {
    kernel::Clock::Get().SleepFor(ms * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }
  // The operating system's SSID set, then the machine run until the card
  // is joined to that access point (at most 10 s of its time).
  bool Join(const std::string& ssid, const UCHAR* bssid) {
    std::vector<UCHAR> record(36, 0);
    const ULONG length = static_cast<ULONG>(ssid.size());
    std::memcpy(record.data(), &length, 4);
    std::memcpy(record.data() + 4, ssid.data(), ssid.size());
    EXPECT_EQ(Set(miniport_, OID_802_11_SSID, record).status, NDIS_STATUS_SUCCESS);
    for (int t = 0; t < 200; ++t) {
      Settle(50);
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      const bool joined = a->LinkUp && std::equal(bssid, bssid + 6, a->CurrentBssid);
      NdisReleaseSpinLock(&a->AdapterLock);
      if (joined) return true;
    }
    return false;
  }
  machine::RfModel& Rf() { return *card_->Rf(); }

  std::string capture_;
  std::vector<std::unique_ptr<machine::air::AccessPoint>> aps_;
  std::mutex mutex_;
  std::vector<std::string> rejected_;
};

TEST_F(BandSwitchAirTest, TheCardSelectsEachBandByItsScriptAndJoinsThere) {
  // The start programs the band of its mode: b/g for channel 1.
  EXPECT_EQ(Rf().SelectedBand(), RfBand::k24GHz);

  struct Leg {
    const char* ssid;
    const UCHAR* bssid;
    RfBand band;
    unsigned channel;
    const char* mhz;
  };
  for (const Leg& leg : {Leg{"five-net", kFiveAp, RfBand::k5GHz, 36, "5180"},
                         Leg{"two-net", kTwoAp, RfBand::k24GHz, 6, "2437"},
                         Leg{"five-net", kFiveAp, RfBand::k5GHz, 36, "5180"}}) {
    SCOPED_TRACE(leg.ssid);
    ASSERT_TRUE(Join(leg.ssid, leg.bssid)) << "not joined";
    EXPECT_EQ(Rf().SelectedBand(), leg.band);
    EXPECT_EQ(Rf().TunedChannel(), leg.channel);
  }
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(rejected_, std::vector<std::string>{}) << "the RF chip refused part of a band script";
  }

  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  // Each association request on the channel of its access point's band.
  const std::string card = AddressText(Adapter()->CurrentAddress);
  const auto requests = TsharkFields(capture_, {"wlan.ra", "wlan_radio.frequency"},
                                     "wlan.fc.type_subtype == 0x0000 && wlan.fc.retry == 0 && wlan.ta == " + card);
  std::vector<std::vector<std::string>> expected = {{AddressText(kFiveAp), "5180"},
                                                    {AddressText(kTwoAp), "2437"},
                                                    {AddressText(kFiveAp), "5180"}};
  EXPECT_EQ(requests, expected);
}

}  // namespace
}  // namespace miniport_testing
