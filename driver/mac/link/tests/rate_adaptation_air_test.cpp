// The transmit-rate adaptation and the contention-window tuning on a
// started card sending to an access point over a link whose loss the
// machine's air models by rate and signal (machine/air/medium/link_loss.h: a rate
// is carried when the link's SNR exceeds what the rate needs). Under each
// link condition the data rate walks the 802.11g rates one step at a time
// (6, 9 and 12 Mb/s are skipped in this mode) and settles at the fastest
// rate the link carries; the contention-window timer holds the exponents
// and timing registers the tuning gives the access point's turbo grant.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_state.h"
#include "driver/hal/radio_seams.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/miniport/tests/security_keys.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace miniport_testing {
namespace {

const UCHAR kDestination[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// What the card's frames are heard at by the access point: the chip
// transmitter's 15 dBm less the link's 50 dB path loss.
constexpr int kSignalAtApDbm = 15 - 50;

class RateAdaptationAirTest : public TxAirFixture {
 protected:
  void TearDown() override {
    Settle();
    packets_.reset();
    TxAirFixture::TearDown();
  }

  // The link from the card to the access point with this SNR.
  void SetSnr(int snrDb) {
    machine::air::LinkSettings link;
    link.noiseFloorDbm = kSignalAtApDbm - snrDb;
    medium_.SetLink(radio_->Port(), ap_->Port(), link);
  }
  // The 802.11g rate set as the BSS's, the data rate at `startRate`, and
  // the first observation period started.
  void StartAt(UCHAR startRate) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    ASSERT_EQ(a->CurrentWirelessMode, kWirelessModeG);
    MacBuildRateSet(a, kWirelessModeG, 1);
    ASSERT_EQ(a->RateAdapt.TopIndex, kTopRateIndex) << "the card offers all twelve rates";
    a->RateAdapt.CurrentIndex = HalRateToHwIndex(startRate);
    a->DataRate = startRate;
    a->CurrentTxRate = startRate;
    MacRestartRateProbation(a);
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  UCHAR DataRate() {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const UCHAR rate = static_cast<UCHAR>(a->DataRate);
    NdisReleaseSpinLock(&a->AdapterLock);
    return rate;
  }
  // One packet every 20 ms for `ms` of machine time; the distinct data
  // rates seen between packets, in order.
  std::vector<UCHAR> Traffic(unsigned ms) {
    std::vector<UCHAR> path = {DataRate()};
    for (UCHAR i = static_cast<UCHAR>(pool_.size()); i < 8; ++i) {
      pool_.push_back(packets_->Make(kDestination, Adapter()->CurrentAddress, 0x88B5, std::vector<UCHAR>(200, i)));
    }
    for (unsigned t = 0, n = 0; t < ms; t += 20, ++n) {
      PNDIS_PACKET p = pool_[n % pool_.size()];
      kernel::SendPackets(miniport_, &p, 1);
      Settle(20000);
      const UCHAR rate = DataRate();
      if (rate != path.back()) path.push_back(rate);
    }
    return path;
  }

  std::unique_ptr<PacketMaker> packets_ = std::make_unique<PacketMaker>();
  std::vector<PNDIS_PACKET> pool_;  // sent again and again, each once completed
};

TEST_F(RateAdaptationAirTest, TheDataRateStepsThroughTheRatesAndSettlesWhereTheLinkCarriesIt) {
  struct Case {
    const char* name;
    int snrDb;  // 2 dB or more above what the settling rate needs, below the next one's
    UCHAR start;
    std::vector<UCHAR> path;  // 500 kb/s units
  };
  const Case cases[] = {
      {"clear link: up to 54 Mb/s", 30, 2, {2, 4, 11, 22, 36, 48, 72, 96, 108}},
      {"fair link: up to 36 Mb/s, 48 Mb/s is lost", 22, 2, {2, 4, 11, 22, 36, 48, 72}},
      {"poor link: 11 Mb/s, 18 Mb/s is lost", 12, 2, {2, 4, 11, 22}},
      {"from 54 Mb/s down to 24 Mb/s", 18, 108, {108, 96, 72, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSnr(c.snrDb);
    StartAt(c.start);
    EXPECT_EQ(Traffic(14000), c.path);
    // Settled: a further stretch leaves the rate where it is.
    EXPECT_EQ(Traffic(3000), std::vector<UCHAR>{c.path.back()});
  }
}

TEST_F(RateAdaptationAirTest, TheContentionWindowTimerHoldsTheExponentsOfTheTurboGrant) {
  struct Case {
    const char* name;
    UCHAR turboState;  // as the access point's beacons set it
    UCHAR cwValues;    // RegCwValues: CWmax << 4 | CWmin
  };
  const Case cases[] = {
      {"no turbo from the access point", 0x00, 0x73},
      {"turbo refused", 0x10, 0x73},
      {"turbo granted", 0x11, 0x31},
  };
  machine::ChipModel& chip = card_->Chip();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->TurboState = c.turboState;
    NdisReleaseSpinLock(&a->AdapterLock);
    Settle(2100000);  // one tick of the 2 s timer at least
    EXPECT_EQ(chip.StoredOnPage(0, RegCwValues) & 0xFF, c.cwValues);
    EXPECT_EQ(chip.StoredOnPage(0, RegSlotLength) & 0xFF, 14u);
    EXPECT_EQ(chip.StoredOnPage(0, RegEifs) & 0xFF, 79u);
  }
}

// The traffic path of the contention-window tuning (TurboMode 1, the
// access point without a turbo grant): each tick measures the bytes of the
// last two seconds, and at the fastest rate with no other station active a
// throughput above 20 Mb/s tries the turbo timing, one-way traffic with its
// own set; the trial is kept only when it carries more than before, and a
// throughput below 18 Mb/s ends turbo at once. Below the fastest rate
// there is no turbo.
class ContentionWindowTrafficTest : public TxAirFixture {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"TurboMode", 1}}; }
  void SetUp() override {
    TxAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The ticks are run one at a time by the test.
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(MpTimer(Adapter(), TimerId::ContentionWindow), &cancelled);
    Settle();
  }
  // One run of the timer after `tx` bytes sent and `rx` received since
  // the last, at the rate index.
  void Tick(ULONGLONG tx, ULONGLONG rx, USHORT rateIndex) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->TxCompletion.Bytes += tx;
    a->RxStats.Bytes += rx;
    a->RateAdapt.CurrentIndex = rateIndex;
    NdisReleaseSpinLock(&a->AdapterLock);
    NdisMSetTimer(MpTimer(a, TimerId::ContentionWindow), 1);
    Settle(10000);
  }
  // The turbo bookkeeping is the driver's, shared by its adapters: one
  // tick on the traffic path without the link takes the byte totals of
  // this card and touches no timing, one with TurboMode 0 clears the
  // countdown, the flags and the throughputs.
  void FreshTurboState() {
    AdapterContext* a = Adapter();
    SetLinkUp(0);
    Tick(0, 0, kTopRateIndex);
    SetLinkUp(1);
    a->TurboMode = 0;
    Tick(0, 0, kTopRateIndex);
    a->TurboMode = 1;
  }
  void SetLinkUp(UCHAR up) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->LinkUp = up;
    NdisReleaseSpinLock(&a->AdapterLock);
  }
};

TEST_F(ContentionWindowTrafficTest, TurboIsTriedAtTheFastestRateAndKeptOnlyWhileItCarriesMore) {
  struct Step {
    ULONGLONG tx, rx;
    USHORT rateIndex;
    UCHAR cwValues;  // CWmax << 4 | CWmin
    UCHAR slotB5;    // I/O 0xB5; 0: the ordinary value of the mode's slot time
    UCHAR eifs;
  };
  struct Case {
    const char* name;
    std::vector<Step> ticks;
  };
  constexpr USHORT kTop = kTopRateIndex, kBelowTop = kTopRateIndex - 1;
  const Case cases[] = {
      {"one-way 24 Mb/s, then 30 Mb/s with turbo, then 4 Mb/s",
       {{6000000, 100000, kTop, 0xA0, 8, 14}, {7500000, 100000, kTop, 0xA0, 8, 14},
        {1000000, 100000, kTop, 0x73, 0, 79}}},
      {"two-way 24 Mb/s, the same again with turbo",
       {{3000000, 3000000, kTop, 0x33, 14, 79}, {3000000, 3000000, kTop, 0x73, 0, 79}}},
      {"one-way 24 Mb/s below the fastest rate", {{6000000, 100000, kBelowTop, 0x73, 0, 79}}},
      {"one-way 20 Mb/s", {{5000000, 100000, kTop, 0x73, 0, 79}}},
  };
  AdapterContext* a = Adapter();
  ASSERT_EQ(a->CurrentWirelessMode, kWirelessModeG);
  // The ordinary value follows the mode's slot time: 14 with 9 us slots,
  // else 36.
  const UCHAR ordinarySlot = HalModeTimingRecord(a, kWirelessModeG)[3] == 9 ? 14 : 36;
  machine::ChipModel& chip = card_->Chip();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshTurboState();
    int n = 0;
    for (const Step& s : c.ticks) {
      SCOPED_TRACE(++n);
      Tick(s.tx, s.rx, s.rateIndex);
      EXPECT_EQ(chip.StoredOnPage(0, RegCwValues) & 0xFF, s.cwValues);
      EXPECT_EQ(chip.StoredOnPage(0, RegSlotLength) & 0xFF, static_cast<unsigned>(s.slotB5 != 0 ? s.slotB5 : ordinarySlot));
      EXPECT_EQ(chip.StoredOnPage(0, RegEifs) & 0xFF, s.eifs);
      // In the 2.4 GHz OFDM mode bit 20 of the transmit configuration
      // stays clear.
      EXPECT_EQ(chip.StoredOnPage(0, RegTxConfig) & 0x00100000u, 0u);
    }
  }
}

}  // namespace
}  // namespace miniport_testing
