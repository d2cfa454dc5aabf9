// A real card doing 802.11h on the machine's air, with
// the registry's SpectrumManagement on, judged by tshark: the card follows
// the Channel Switch Announcement its access point counts down in its
// beacons and is with it on the new channel afterwards; it answers the
// access point's TPC and measurement requests with reports whose fields
// are the requests' as tshark reads both; the vendor OID's generated
// announcement holds data traffic and moves the card after the count; a
// table of short and malformed elements and action frames changes nothing
// and sends nothing but the reports due.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/hal/signal/signal_stats.h"
#include "driver/mac/mgmt/mgmt_dispatch.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/chip/chip_timer.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::AccessPoint;
using machine::air::PeerScript;
using machine::air::SpectrumRequest;
using machine::air::SpectrumRequestKind;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0x11, 0x01};
constexpr UCHAR kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5A};
constexpr char kSsid[] = "dot11h-net";
constexpr ULONG OID_ZX_CHANNEL_SWITCH_CODE = 0xFF010400;
// ESS with the Spectrum Management bit.
constexpr uint16_t kSpectrumCapability = 0x0101;

uint64_t NowUs() { return kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond; }

PeerScript Script(unsigned channel) {
  PeerScript s;
  s.ssid = kSsid;
  std::copy(kAp, kAp + 6, s.address.begin());
  s.channel = channel;
  s.capability = kSpectrumCapability;
  return s;
}

// The rows tshark gives, keyed by their first field.
std::map<std::string, std::vector<std::string>> ByFirst(const std::vector<std::vector<std::string>>& rows) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& r : rows) {
    if (!r.empty()) out[r[0]] = r;
  }
  return out;
}

// A pcap file of raw 802.11 frames (link type 105), each with its FCS
// (zlib's CRC-32) as the judge checks it.
void WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t header[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 105};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  uint32_t second = 1;
  for (std::vector<uint8_t> f : frames) {
    const uint32_t fcs = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), f.data(), static_cast<uInt>(f.size())));
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(fcs >> (8 * i)));
    const uint32_t record[4] = {second++, 0, static_cast<uint32_t>(f.size()), static_cast<uint32_t>(f.size())};
    out.write(reinterpret_cast<const char*>(record), sizeof record);
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  }
}

class SpectrumAirTest : public ScriptedAirFixture {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"SpectrumManagement", 1}}; }
  void SetUp() override {
    ScriptedAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The chip's TSF and timer compare on the machine clock, as the host
    // has them: the measurements start on the timer interrupt.
    timer_ = std::make_unique<machine::ChipTimer>(*card_);
  }
  void TearDown() override {
    timer_.reset();
    ScriptedAirFixture::TearDown();
  }

  static bool Connected(AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }
  void ConnectTo(const PeerScript& script) {
    AddAp(script);
    ScanByOid();
    ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(RunUntil(6000, [](AdapterContext* a) {
      return Connected(a) && std::equal(kAp, kAp + 6, a->CurrentBssid);
    })) << "the card did not connect";
    cardText_ = AddressText(Adapter()->CurrentAddress);
  }
  // A data frame from the card to a host behind the access point.
  void SendData(UCHAR tag) {
    std::vector<UCHAR> payload(40, tag);
    PNDIS_PACKET p = packets_.Make(kWired, Adapter()->CurrentAddress, 0x88B5, payload);
    kernel::SendPackets(miniport_, &p, 1);
  }
  // The card's first transmissions matching the filter.
  std::vector<std::vector<std::string>> CardFrames(const std::vector<std::string>& fields, const std::string& filter) {
    return TsharkFields(capture_, fields, "wlan.ta == " + cardText_ + " && wlan.fc.retry == 0 && " + filter);
  }

  std::string cardText_;
  PacketMaker packets_;
  std::unique_ptr<machine::ChipTimer> timer_;
};

TEST_F(SpectrumAirTest, TheCardFollowsTheChannelSwitchItsAccessPointAnnouncesAndKeepsItsLink) {
  PeerScript s = Script(1);
  const uint64_t announceFromUs = NowUs() + 4'000'000;
  s.channelSwitch = machine::air::ChannelSwitchPlan{announceFromUs, 6, 5, 1, false};
  ConnectTo(s);
  ASSERT_LT(NowUs(), announceFromUs) << "the connection took too long for the script";
  EXPECT_EQ(Adapter()->HomeChannel, 1);

  // The first announcement makes the switch pending; data traffic is held.
  ASSERT_TRUE(RunUntil(5000, [](AdapterContext* a) { return a->ChannelSwitchPending != 0; }))
      << "the announcement was not taken";
  EXPECT_EQ(Adapter()->ChannelSwitchTarget, 6);
  SendData(0x11);
  Settle(20000);

  // After the count the card is with its access point on channel 6.
  ASSERT_TRUE(RunUntil(20000, [](AdapterContext* a) {
    return Connected(a) && a->HomeChannel == 6 && a->ChannelSwitchPending == 0 &&
           std::equal(kAp, kAp + 6, a->CurrentBssid);
  })) << "the card is not with the access point on channel 6";
  EXPECT_EQ(radio_->CentreMhz().value_or(0), ChannelMhz(6));
  SendData(0x22);
  Settle(200000);

  // The access point's beacons counted 5 down to 1 on channel 1, naming
  // channel 6.
  const auto beacons = TsharkFields(capture_, {"wlan.csa.channel_switch.count", "wlan.csa.new_channel_number",
                                               "wlan.csa.channel_switch_mode", "wlan_radio.channel"},
                                    "wlan.fc.type_subtype == 0x0008 && wlan.csa.new_channel_number");
  std::vector<std::string> counts;
  for (const auto& b : beacons) {
    ASSERT_EQ(b.size(), 4u);
    counts.push_back(b[0]);
    EXPECT_EQ(b[1], "6");
    EXPECT_EQ(b[2], "1");
    EXPECT_EQ(b[3], "1");
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"5", "4", "3", "2", "1"}));

  // The held packet never went on the air; the one sent after the switch
  // went on channel 6, with the card associated there by then.
  const auto data = CardFrames({"frame.time_epoch", "wlan_radio.channel", "data.data"}, "wlan.fc.type == 2 && llc");
  std::vector<std::string> channels;
  for (const auto& d : data) {
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2].find("11111111"), std::string::npos) << "the held packet was sent";
    if (d[2].find("22222222") != std::string::npos) channels.push_back(d[1]);
  }
  EXPECT_EQ(channels, (std::vector<std::string>{"6"}));
  const auto assoc = CardFrames({"wlan.fc.type_subtype"}, "(wlan.fc.type_subtype == 0x0000 || wlan.fc.type_subtype == "
                                                          "0x0002) && wlan_radio.channel == 6");
  EXPECT_FALSE(assoc.empty()) << "the card did not (re)associate on channel 6";
  EXPECT_TRUE(TsharkProblems(capture_).empty());
}

TEST_F(SpectrumAirTest, RequestsAreAnsweredWithReportsOfTheirFields) {
  PeerScript s = Script(11);
  s.quiet = machine::air::QuietPlan{3, 7, 20, 9};
  const uint64_t t = NowUs() + 3'000'000;
  auto measure = [](uint64_t at, uint8_t dialog, uint8_t token, uint8_t type, int64_t startOffsetUs,
                    uint16_t duration) {
    SpectrumRequest r;
    r.atUs = at;
    r.kind = SpectrumRequestKind::kMeasurement;
    r.dialogToken = dialog;
    r.measurementToken = token;
    r.measurementType = type;
    r.startOffsetUs = startOffsetUs;
    r.durationTu = duration;
    return r;
  };
  SpectrumRequest tpc;
  tpc.atUs = t;
  tpc.kind = SpectrumRequestKind::kTpc;
  tpc.dialogToken = 11;
  s.spectrumRequests = {
      tpc,
      // Basic, CCA and RPI measurements whose start has come: kept and
      // reported after their duration.
      measure(t + 200'000, 21, 5, 0, -1000, 2000),
      measure(t + 400'000, 22, 6, 1, 0, 3000),
      measure(t + 600'000, 23, 7, 2, -50, 2500),
      // A start 5 s ahead: refused at once.
      measure(t + 800'000, 24, 8, 1, 5'000'000, 1000),
      // A long one, and another while it runs: the second finds the card
      // incapable.
      measure(t + 1'000'000, 25, 9, 0, 0, 50000),
      measure(t + 1'010'000, 26, 10, 0, 0, 1000),
  };
  ConnectTo(s);
  ASSERT_LT(NowUs(), t) << "the connection took too long for the script";
  ASSERT_TRUE(RunUntil(3000, [&](AdapterContext*) { return NowUs() > t + 1'200'000; }));
  EXPECT_TRUE(TsharkProblems(capture_).empty());

  // The Quiet element of the beacons is kept as tshark reads it.
  const auto quiet = TsharkFields(capture_, {"wlan.quiet.count", "wlan.quiet.period", "wlan.quiet.duration",
                                             "wlan.quiet.offset"},
                                  "wlan.fc.type_subtype == 0x0008 && wlan.quiet.count");
  ASSERT_FALSE(quiet.empty());
  {
    AdapterContext* a = Adapter();
    EXPECT_EQ(a->QuietElementSeen, 1);
    EXPECT_EQ(std::to_string(a->QuietElement.Count), quiet[0][0]);
    EXPECT_EQ(std::to_string(a->QuietElement.Period), quiet[0][1]);
    EXPECT_EQ(std::to_string(a->QuietElement.Duration), quiet[0][2]);
    EXPECT_EQ(std::to_string(a->QuietElement.Offset), quiet[0][3]);
  }

  // The requests as tshark reads them, by dialog token.
  const auto requests = ByFirst(TsharkFields(
      capture_,
      {"wlan.fixed.dialog_token", "wlan.fixed.action_code", "wlan.measure.req.token", "wlan.measure.req.reqtype",
       "wlan.measure.req.channelnumber", "wlan.measure.req.starttime", "wlan.measure.req.duration"},
      "wlan.sa == " + MacText(s.address) + " && wlan.fixed.category_code == 0 && wlan.fc.retry == 0"));
  ASSERT_EQ(requests.size(), 7u);

  // TPC: a report with the request's token.
  const auto tpcReports = CardFrames({"wlan.fixed.dialog_token", "wlan.tcprep.trsmt_pow", "wlan.tcprep.link_mrg"},
                                     "wlan.fixed.category_code == 0 && wlan.fixed.action_code == 3");
  ASSERT_EQ(tpcReports.size(), 1u);
  EXPECT_EQ(tpcReports[0][0], requests.at("0x0b")[0]);
  EXPECT_FALSE(tpcReports[0][1].empty());
  EXPECT_FALSE(tpcReports[0][2].empty());

  // Measurement reports: dialog token, measurement token, the refusal
  // bits, the type and (for a measurement made) channel, start and
  // duration as requested.
  const auto reports = ByFirst(CardFrames(
      {"wlan.fixed.dialog_token", "wlan.measure.req.token", "wlan.measure.rep.repmode.late",
       "wlan.measure.rep.repmode.incapable", "wlan.measure.rep.repmode.refused", "wlan.measure.rep.repmode.reserved",
       "wlan.measure.rep.reptype", "wlan.measure.rep.channelnumber", "wlan.measure.rep.starttime",
       "wlan.measure.rep.duration", "wlan.measure.rep.repmode.mapfield.unmeasured", "wlan.measure.rep.ccabusy",
       "wlan.measure.rep.rpi.rpi7density"},
      "wlan.fixed.category_code == 0 && wlan.fixed.action_code == 1"));
  struct Case {
    const char* why;
    const char* dialog;
    const char* incapable;
    const char* refused;
    bool measured;
    const char* result;  // the field the type's result shows in, and its value
  };
  const Case cases[] = {
      {"basic, started: the map says unmeasured", "0x15", "0", "0", true, "unmeasured=1"},
      {"CCA, started: busy fraction 0", "0x16", "0", "0", true, "cca=0x00"},
      {"RPI, started: densities 0", "0x17", "0", "0", true, "rpi7=0x00"},
      {"a start ahead is refused", "0x18", "1", "1", false, ""},
      {"the long one is measured", "0x19", "0", "0", true, "unmeasured=1"},
      {"a request while one runs finds the card incapable", "0x1a", "1", "0", false, ""},
  };
  ASSERT_EQ(reports.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(reports.count(c.dialog)) << "no report";
    const auto& r = reports.at(c.dialog);
    const auto& q = requests.at(c.dialog);
    EXPECT_EQ(r[1], q[2]) << "measurement token";
    EXPECT_EQ(r[2], "0") << "late";
    EXPECT_EQ(r[3], c.incapable);
    EXPECT_EQ(r[4], c.refused);
    EXPECT_EQ(r[5], "0x00") << "reserved bits";
    EXPECT_EQ(r[6], q[3]) << "type";
    if (!c.measured) {
      EXPECT_EQ(r[7], "") << "a refusal carries no result";
      continue;
    }
    EXPECT_EQ(r[7], q[4]) << "channel";
    EXPECT_EQ(r[8], q[5]) << "start";
    // The duration kept and reported: whole thousands, at least 1,000.
    const unsigned long asked = std::stoul(q[6], nullptr, 16);
    char kept[24];
    std::snprintf(kept, sizeof kept, "0x%04lx", std::max(1000ul, asked / 1000 * 1000));
    EXPECT_EQ(r[9], kept) << "duration";
    const std::string result = std::string(c.result);
    if (result == "unmeasured=1") {
      EXPECT_EQ(r[10], "1");
    } else if (result == "cca=0x00") {
      EXPECT_EQ(r[11], "0x00");
    } else {
      EXPECT_EQ(r[12], "0x00");
    }
  }
}

TEST_F(SpectrumAirTest, TheVendorOidsAnnouncementHoldsDataAndMovesTheCardAfterItsCount) {
  // The access point stays on channel 1: the card reconnects to it there.
  PeerScript s = Script(1);
  ConnectTo(s);
  AdapterContext* a = Adapter();
  const std::vector<UCHAR> request = {6, 4};
  ASSERT_EQ(Set(miniport_, OID_ZX_CHANNEL_SWITCH_CODE, request).status, NDIS_STATUS_SUCCESS);
  const uint64_t setAtUs = NowUs();
  EXPECT_EQ(a->ChannelSwitchPending, 1);
  EXPECT_EQ(a->ChannelSwitchTarget, 6);

  // The generated frame, as tshark reads it.
  const std::string generated = capture_ + ".generated.pcap";
  WritePcap(generated, {std::vector<uint8_t>(a->TestSpectrumFrame, a->TestSpectrumFrame + a->TestSpectrumFrameLength)});
  const auto fields = TsharkFields(generated, {"wlan.fixed.category_code", "wlan.fixed.action_code", "wlan.da",
                                               "wlan.sa", "wlan.bssid", "wlan.csa.channel_switch_mode",
                                               "wlan.csa.new_channel_number", "wlan.csa.channel_switch.count"});
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0], (std::vector<std::string>{"0", "4", "ff:ff:ff:ff:ff:ff", MacText(s.address),
                                                 MacText(s.address), "1", "6", "4"}));
  EXPECT_TRUE(TsharkProblems(generated).empty());

  // Data is held while the switch is pending.
  SendData(0x33);
  // Four beacon intervals of 100 ms on: the reconnect survey's probes.
  ASSERT_TRUE(RunUntil(3000, [](AdapterContext* ad) { return ad->SurveyRunning != 0; }));
  Settle(3'000'000);
  ASSERT_TRUE(RunUntil(10000, [](AdapterContext* ad) { return Connected(ad); }));
  const auto probes = CardFrames({"frame.time_epoch"}, "wlan.fc.type_subtype == 0x0004");
  double firstProbe = 0;
  for (const auto& p : probes) {
    const double at = std::stod(p[0]);
    if (at * 1e6 > double(setAtUs) && (firstProbe == 0 || at < firstProbe)) firstProbe = at;
  }
  ASSERT_NE(firstProbe, 0) << "no survey after the switch";
  const double delayMs = firstProbe * 1e3 - double(setAtUs) / 1e3;
  EXPECT_GE(delayMs, 400.0);
  EXPECT_LT(delayMs, 500.0);
  const auto data = CardFrames({"data.data"}, "wlan.fc.type == 2 && llc && data.data contains 33:33:33:33");
  EXPECT_TRUE(data.empty()) << "the held packet was sent";
  EXPECT_TRUE(TsharkProblems(capture_).empty());
}

// The TPC Report's figures worked out by hand: a request heard at signal
// strength 60 is a level of ((60 + 1) >> 1) - 95 = -65 dBm, 7 dB above the
// -72 dBm the 54 Mb/s rate needs.
TEST_F(SpectrumAirTest, ATpcRequestHeardAtStrength60At54MbsReportsMinus65AndAMarginOf7) {
  ConnectTo(Script(1));
  AdapterContext* a = Adapter();
  std::vector<UCHAR> f = {0xD0, 0, 0, 0};
  f.insert(f.end(), a->CurrentAddress, a->CurrentAddress + 6);
  f.insert(f.end(), kAp, kAp + 6);
  f.insert(f.end(), kAp, kAp + 6);
  f.insert(f.end(), {0, 0, 0, 2, 0x41, 34, 0});
  // A descriptor signal word at the 54 Mb/s rate index (11) that the radio
  // layer reads as strength 60.
  Rfd record{};
  record.Data = f.data();
  record.FrameLength = static_cast<ULONG>(f.size());
  bool found = false;
  for (ULONG agc = 0; agc < 256 && !found; ++agc) {
    for (ULONG rssi = 0; rssi < 256 && !found; ++rssi) {
      record.Completed.Signal = 11u << kRxSignalRateShift | agc << kRxSignalAgcShift | rssi << kRxSignalRssiShift;
      RxFrameRecord r = HalFrameRecord(&record);
      found = HalComputeSignalStrength(a, &r) == 60;
    }
  }
  ASSERT_TRUE(found) << "no signal word gives strength 60 on this RF chip";
  NdisAcquireSpinLock(&a->AdapterLock);
  MacReceiveActionFrame(a, f.data(), static_cast<ULONG>(f.size()), &record);
  // Elements no spectrum action carries, and an absent body, send nothing.
  const UCHAR body[2] = {1, 2};
  const BOOLEAN other = MacSendSpectrumAction(a, kAp, kSpectrumCategory, 0x42, 33, body, 2);
  const BOOLEAN absent = MacSendSpectrumAction(a, kAp, kSpectrumCategory, 0x43, 35, nullptr, 2);
  NdisReleaseSpinLock(&a->AdapterLock);
  EXPECT_FALSE(other);
  EXPECT_FALSE(absent);
  Settle(50000);
  const auto reports = CardFrames({"wlan.fixed.dialog_token", "wlan.fixed.action_code", "wlan.tcprep.trsmt_pow",
                                   "wlan.tcprep.link_mrg"},
                                  "wlan.fixed.category_code == 0");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::vector<std::string>{"0x41", "3", "-65", "7"}));
  EXPECT_TRUE(TsharkProblems(capture_).empty());
}

// Crafted frames straight into the receivers, as the receive DPC hands
// them over (AdapterLock held): every length short of what a field needs,
// and the announcements the card must not follow, leave the state alone
// and send nothing; the requests that are whole are answered.
TEST_F(SpectrumAirTest, ShortAndMalformedElementsAndActionFramesChangeNothing) {
  ConnectTo(Script(1));
  AdapterContext* a = Adapter();
  auto action = [&](std::vector<UCHAR> body) {
    std::vector<UCHAR> f = {0xD0, 0, 0, 0};
    f.insert(f.end(), a->CurrentAddress, a->CurrentAddress + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), body.begin(), body.end());
    return f;
  };
  auto beacon = [&](std::vector<UCHAR> elements) {
    std::vector<UCHAR> f = {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0x01, 0x01, 0, 0});
    f.insert(f.end(), elements.begin(), elements.end());
    return f;
  };
  const std::vector<UCHAR> request14 = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03};
  auto withElement = [](std::vector<UCHAR> head, UCHAR id, std::vector<UCHAR> body, int lengthDelta = 0) {
    head.push_back(id);
    head.push_back(static_cast<UCHAR>(static_cast<int>(body.size()) + lengthDelta));
    head.insert(head.end(), body.begin(), body.end());
    return head;
  };
  struct Case {
    const char* why;
    std::vector<UCHAR> frame;
    bool beacon;
    bool reportDue;  // a report with the frame's dialog token goes out
  };
  const Case cases[] = {
      {"category only", action({0}), false, false},
      {"CSA action without its element", action({0, 4}), false, false},
      {"CSA element of two bytes", action(withElement({0, 4}, 37, {1, 6})), false, false},
      {"CSA element longer than the frame", action(withElement({0, 4}, 37, {1, 6, 3}, 4)), false, false},
      {"CSA to channel 0", action(withElement({0, 4}, 37, {1, 0, 3})), false, false},
      {"CSA to a channel outside the list", action(withElement({0, 4}, 37, {1, 200, 3})), false, false},
      {"CSA element in a beacon cut short", beacon(withElement({}, 37, {1, 6})), true, false},
      {"TPC request ending at its dialog token", action({0, 2, 0x31}), false, false},
      {"TPC request ending before its dialog token", action({0, 2}), false, false},
      {"TPC request element past the end", action(withElement({0, 2, 0x32}, 34, {}, 1)), false, false},
      {"measurement request of 13 bytes", action(withElement({0, 0, 0x33}, 38, std::vector<UCHAR>(13, 0))), false,
       false},
      {"measurement request ending at its dialog token", action({0, 0, 0x34}), false, false},
      {"measurement request of an unknown type: refused",
       action(withElement({0, 0, 0x35}, 38, {1, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03})), false, true},
      {"whole TPC request: answered", action(withElement({0, 2, 0x36}, 34, {})), false, true},
      {"another category", action(withElement({5, 2, 0x37}, 34, {})), false, false},
      {"an unknown spectrum action", action(withElement({0, 9, 0x38}, 34, {})), false, false},
      {"Quiet element of five bytes", beacon(withElement({}, 40, {1, 2, 3, 4, 5})), true, false},
  };
  std::vector<std::string> due;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Rfd record{};
    record.Data = const_cast<UCHAR*>(c.frame.data());
    record.FrameLength = static_cast<ULONG>(c.frame.size());
    std::vector<UCHAR> exact(c.frame);  // an exact-size copy: a read past it is caught by the sanitizer
    NdisAcquireSpinLock(&a->AdapterLock);
    if (c.beacon) {
      MacReceiveChannelSwitch(a, exact.data(), static_cast<ULONG>(exact.size()));
      MacRecordQuietElement(a, exact.data(), static_cast<ULONG>(exact.size()));
    } else {
      MacReceiveActionFrame(a, exact.data(), static_cast<ULONG>(exact.size()), &record);
    }
    const UCHAR pending = a->ChannelSwitchPending;
    const UCHAR quietSeen = a->QuietElementSeen;
    const UCHAR stored = a->MeasurementStored;
    NdisReleaseSpinLock(&a->AdapterLock);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(quietSeen, 0);
    EXPECT_EQ(stored, 0);
    if (c.reportDue) {
      char token[8];
      std::snprintf(token, sizeof token, "0x%02x", c.frame[26]);
      due.push_back(token);
    }
    Settle(20000);
  }
  // The reports sent are the ones due.
  std::vector<std::string> sent;
  for (const auto& r : CardFrames({"wlan.fixed.dialog_token"}, "wlan.fixed.category_code == 0")) sent.push_back(r[0]);
  EXPECT_EQ(sent, due);
  EXPECT_TRUE(TsharkProblems(capture_).empty());
}

}  // namespace
}  // namespace miniport_testing
