// Beacons and probe responses built by scapy played into the air while a
// real card surveys: each frame goes out once on its channel's frequency
// while the card listens there. What the survey keeps is compared with
// scapy's own dissection of the same bytes (every element the parser
// reads, vendor elements, wrong lengths, repeats, truncation, overlong
// SSIDs, too many rates); frames a survey must not list (fixed fields cut
// short, a channel outside the survey's list) are not listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/hal/channel/channel_plans.h"
#include "driver/mac/tests/beacon_table.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/air/capture/pcap_playback.h"

namespace miniport_testing {
namespace {

using beacon_table::Case;
using beacon_table::ToHex;

// The channel the frames without a usable DS Parameter Set are played on.
constexpr unsigned kPlayChannel = 11;
// Frames of one channel go out this far apart, the first this long after
// the card is heard tuned there (well inside the dwell below).
constexpr uint64_t kFirstFrameUs = 10000;
constexpr uint64_t kFrameGapUs = 4000;

class BeaconAirTest : public ScriptedAirFixture {
 protected:
  // A dwell long enough for every frame of a channel.
  std::map<std::string, DWORD> Settings() const override { return {{"ScanMinChTime", 200}}; }
};

TEST_F(BeaconAirTest, ScapyFramesOnTheAirAreListedAsScapyDissectsThemOrRefused) {
  AdapterContext* a = Adapter();
  ASSERT_NE(a->CurrentWirelessMode, 1) << "a 2.4 GHz card is assumed";
  const std::vector<Case> cases =
      beacon_table::LoadTable(TAMSO_BEACON_TABLE, std::to_string(kPlayChannel) + " " + AddressText(a->CurrentAddress));
  ASSERT_GE(cases.size(), 24u);
  if (a->ScanChannelCount == 0) HalBuildScanChannelList(a, a->CurrentWirelessMode);
  const std::set<unsigned> plan(a->ScanChannelList, a->ScanChannelList + a->ScanChannelCount);
  ASSERT_TRUE(plan.count(kPlayChannel));

  // Each frame on the frequency of the channel it names, when the survey
  // visits that channel; else on the play channel, where the survey hears
  // it and must not keep it.
  std::map<unsigned, std::vector<machine::air::PcapRecord>> byMhz;
  std::vector<bool> refused;
  for (const Case& c : cases) {
    const bool cutShort = c.want.count("refused") != 0;
    const unsigned named = cutShort ? 0 : static_cast<unsigned>(std::stoul(c.want.at("channel")));
    const bool listed = !cutShort && plan.count(named) != 0;
    refused.push_back(!listed);
    machine::air::PcapRecord record;
    record.mpdu = c.frame;
    byMhz[ChannelMhz(listed ? named : kPlayChannel)].push_back(record);
  }

  ASSERT_EQ(std::count(refused.begin(), refused.end(), true), 2) << "the two frames made to be refused";
  ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(a->SurveyRunning);
  std::vector<std::unique_ptr<machine::air::PcapPlayer>> players;
  std::set<unsigned> played;
  for (int step = 0; step < 4000 && a->SurveyRunning; ++step) {
    Settle(5000);
    const auto mhz = radio_->CentreMhz();
    if (!mhz || played.count(*mhz) || !byMhz.count(*mhz)) continue;
    played.insert(*mhz);
    const uint64_t now = kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond;
    std::vector<uint64_t> times;
    for (size_t i = 0; i < byMhz[*mhz].size(); ++i) times.push_back(now + kFirstFrameUs + i * kFrameGapUs);
    players.push_back(std::make_unique<machine::air::PcapPlayer>(medium_, "scapy-" + std::to_string(*mhz), *mhz));
    players.back()->Play(byMhz[*mhz], 0, times);
  }
  UntilSurveyEnds();
  EXPECT_EQ(played.size(), byMhz.size()) << "a channel of the frames was not visited";
  for (const auto& p : players) EXPECT_GT(p->Played(), 0u);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const BssDescriptor* entry = nullptr;
    for (ULONG k = 0; k < a->ScanListCount; ++k) {
      if (ToHex(a->ScanList[k].Bssid, 6) == c.want.at("bssid")) entry = &a->ScanList[k];
    }
    if (refused[i]) {
      EXPECT_EQ(entry, nullptr) << "listed";
      continue;
    }
    ASSERT_NE(entry, nullptr) << "not listed";
    // An absent SSID element leaves the emptied entry's SSID empty.
    beacon_table::ExpectDescriptor(*entry, c, "");
  }
}

}  // namespace
}  // namespace miniport_testing
