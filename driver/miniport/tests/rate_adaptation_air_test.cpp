// The transmit-rate adaptation and the contention-window tuning on a
// started card sending to an access point over a link whose loss the
// machine's air models by rate and signal (machine/air/link_loss.h: a rate
// is carried when the link's SNR exceeds what the rate needs). Under each
// link condition the data rate walks the 802.11g rates one step at a time
// (6, 9 and 12 Mb/s are skipped in this mode) and settles at the fastest
// rate the link carries; the contention-window timer holds the exponents
// and timing registers the tuning gives the access point's turbo grant.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_state.h"
#include "driver/hal/radio_seams.h"
#include "driver/mac/rate_adaptation.h"
#include "driver/miniport/tests/security_keys.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "platform/kernel/miniport_host.h"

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

}  // namespace
}  // namespace miniport_testing
