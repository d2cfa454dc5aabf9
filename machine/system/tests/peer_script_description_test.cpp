// The keys of a scripted access point in the machine description: each
// fills its part of the peer's script as written, the peer's own keys
// (SSID, channel, address, WEP key) reach the script, and a bad value
// stops with file and line. A machine built from a description puts the
// access point on its air.
#include <gtest/gtest.h>

#include "machine/system/machine.h"
#include "machine/system/machine_description.h"
#include "platform/kernel/clock/clock.h"

namespace machine {
namespace {

// Feeds literal description text to ParseMachineDescription and compares the resulting
// air::PeerScript field by field, or the error string where the text is bad. The tests share no
// state beyond this path, which is passed beside the text and is expected back at the front of an
// error message. An empty error is the sign of success, so each test that reads a description
// asserts it first. The last test carries a parsed description on into Machine::Build and counts
// the frames sent under the process-wide virtual clock.
const std::filesystem::path kFile = "/descriptions/lab/aps.machine";

// Three peers are parsed from one text, so the test also shows that a section starts from the
// defaults: nothing set for "office" may turn up in "plain" or "wpa".
TEST(PeerScriptDescription, KeysFillTheScript) {
  const char* text =
      "[peer]\n"
      "name office\n"
      "role access-point\n"
      "ssid Office\n"
      "channel 11\n"
      "address 02:00:00:00:01:0b\n"
      "security shared\n"
      "key-index 2\n"
      "key 0102030405\n"
      "hide-ssid zeros\n"
      "answer-wildcard yes\n"
      "beacon-interval 250\n"
      "capability 0x0431\n"
      "rates 1* 2* 5.5 11 6* 9 12 18 24 36 48 54\n"
      "dtim-period 3\n"
      "erp 0x04\n"
      "country DE 1 13 20\n"
      "wpa-element 00 50 f2 01 01 00\n"
      "rsn-element 01 00 00 0f ac 04\n"
      "elements dd 04 02 7a 5c 02 2d 00\n"
      "tsf-offset -5000\n"
      "path-loss 70\n"
      "tx-power 10\n"
      "auth refuse 13\n"
      "assoc refuse 17\n"
      "first-aid 5\n"
      "disassoc-after 1500 8\n"
      "leave-at 4000\n"
      "on-air no\n"
      "weaken 2500 4\n"
      "[peer]\n"
      "name plain\n"
      "role access-point\n"
      "channel 1\n"
      "[peer]\n"
      "name wpa\n"
      "role access-point\n"
      "channel 6\n"
      "cipher tkip\n"
      "pairwise-key 00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210\n"
      "group-key a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf\n"
      "group-key-index 2\n";
  const DescriptionResult r = ParseMachineDescription(text, kFile);
  ASSERT_EQ(r.error, "");
  // Asserted rather than expected, because the indexing below would run past the vector if a
  // section were lost.
  ASSERT_EQ(r.description.peers.size(), 3u);
  const air::PeerScript& s = r.description.peers[0].script;
  EXPECT_EQ(s.ssid, "Office");
  EXPECT_EQ(s.channel, 11u);
  EXPECT_EQ(s.address, (air::MacAddress{2, 0, 0, 0, 1, 0x0B}));
  // One line, "security shared", has to set two fields: shared key authentication and WEP itself.
  EXPECT_TRUE(s.sharedKeyAuth);
  EXPECT_TRUE(s.wep);
  EXPECT_EQ(s.wepTxKey, 2u);
  // The key lands in the slot named by key-index, and the other slots stay empty.
  EXPECT_EQ(s.wepKeys[2], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(s.wepKeys[0].empty());
  EXPECT_EQ(s.hiding, air::SsidHiding::kZeros);
  EXPECT_EQ(s.answerWildcardProbes, true);
  EXPECT_EQ(s.beaconIntervalTu, 250);
  EXPECT_EQ(s.capability, 0x0431);
  // Rates are held in units of 500 kb/s, with 0x80 added for a starred one: 5.5 becomes 11, 54
  // becomes 108, and 6* becomes 12 + 0x80 = 0x8C.
  EXPECT_EQ(s.rates, (std::vector<uint8_t>{0x82, 0x84, 11, 22, 0x8C, 18, 24, 36, 48, 72, 96, 108}));
  EXPECT_EQ(s.dtimPeriod, 3);
  EXPECT_EQ(s.erp, 0x04);
  // The two letters are padded with a space to a three-byte country string, and the three numbers
  // follow as single bytes.
  EXPECT_EQ(s.country, (std::vector<uint8_t>{'D', 'E', ' ', 1, 13, 20}));
  EXPECT_EQ(s.wpa, (std::vector<uint8_t>{0x00, 0x50, 0xF2, 0x01, 0x01, 0x00}));
  EXPECT_EQ(s.rsn, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04}));
  // Two whole elements in a row: id dd with length 4 and its four bytes, then id 2d with length 0.
  // An element without a body is accepted.
  EXPECT_EQ(s.extraElements, (std::vector<uint8_t>{0xDD, 4, 0x02, 0x7A, 0x5C, 0x02, 0x2D, 0}));
  EXPECT_EQ(s.tsfOffsetUs, -5000);
  EXPECT_EQ(s.pathLossDb, 70.0);
  EXPECT_EQ(s.txPowerDbm, 10);
  EXPECT_EQ(s.auth, air::Answer::kRefuse);
  EXPECT_EQ(s.authStatus, 13);
  EXPECT_EQ(s.assoc, air::Answer::kRefuse);
  EXPECT_EQ(s.assocStatus, 17);
  EXPECT_EQ(s.firstAid, 5);
  ASSERT_TRUE(s.dropAfter);
  // The description counts in milliseconds and the script in microseconds, so 1500 becomes
  // 1500000; leave-at is scaled the same way.
  EXPECT_EQ(s.dropAfter->afterUs, 1500000u);
  EXPECT_EQ(s.dropAfter->reason, 8);
  // disassoc-after and deauth-after share dropAfter, and this flag tells them apart. That is why a
  // peer can have only one of the two.
  EXPECT_FALSE(s.dropAfter->deauthenticate);
  EXPECT_EQ(s.leaveAtUs, 4000000u);
  // The sense is inverted between key and field: "on-air no" sets offAirAtStart.
  EXPECT_TRUE(s.offAirAtStart);
  ASSERT_TRUE(s.weaken);
  // 10 dBm until 2.5 s, then 4 dB weaker each second.
  EXPECT_EQ(air::TxPowerAt(s, 2500000), 10);
  // 1.5 s past the start at 4 dB per second is 6 dB, which leaves 4 of the 10 dBm.
  EXPECT_EQ(air::TxPowerAt(s, 4000000), 4);
  // After ten minutes the plain sum would be far below zero (10 - 4 * 597.5 = -2380 dBm), so the
  // result has to stop at the floor.
  EXPECT_EQ(air::TxPowerAt(s, 600000000), air::Weakening::kWeakestDbm);

  // Nothing given: an open BSS with the defaults, an address of its own.
  const air::PeerScript& p = r.description.peers[1].script;
  EXPECT_FALSE(p.wep);
  EXPECT_EQ(p.hiding, air::SsidHiding::kShown);
  EXPECT_EQ(p.beaconIntervalTu, 100);
  EXPECT_TRUE(p.rates.empty());
  EXPECT_EQ(p.auth, air::Answer::kAccept);
  EXPECT_NE(p.address, s.address);
  EXPECT_EQ(p.cipher, air::PeerCipher::kNone);
  EXPECT_FALSE(p.offAirAtStart);

  // WPA data ciphers with the keys given.
  const air::PeerScript& w = r.description.peers[2].script;
  EXPECT_EQ(w.cipher, air::PeerCipher::kTkip);
  ASSERT_EQ(w.pairwiseKey.size(), 32u);
  EXPECT_EQ(w.pairwiseKey[1], 0x11);
  // The first and last parts of the 64 hex digits are checked, so a key cut short or read in the
  // wrong order shows up.
  EXPECT_EQ(w.pairwiseKey[31], 0x10);
  ASSERT_EQ(w.groupKey.size(), 32u);
  EXPECT_EQ(w.groupKey[0], 0xA0);
  EXPECT_EQ(w.groupKeyIndex, 2u);
  // The privacy bit has to follow from the cipher alone, as this peer has no security or WEP key
  // line.
  EXPECT_NE(air::BssCapability(w, false) & air::capability::kPrivacy, 0);
}

// Covers the keys whose values are positional lists, where a swapped pair of fields would still
// parse. The numbers within a list therefore differ from each other.
TEST(PeerScriptDescription, SpectrumKeysFillTheScript) {
  const char* text =
      "[peer]\n"
      "name h\n"
      "role access-point\n"
      "channel 52\n"
      "channel-switch 2500 60 5 0 action\n"
      "quiet 3 7 20 9\n"
      "spectrum-requests tpc 3000 11; measure 3200 21 5 2 -1000 2000 56 ;measure 3400 22 6 0 5000 1000\n";
  const DescriptionResult r = ParseMachineDescription(text, kFile);
  ASSERT_EQ(r.error, "");
  const air::PeerScript& s = r.description.peers.at(0).script;
  ASSERT_TRUE(s.channelSwitch);
  EXPECT_EQ(s.channelSwitch->fromUs, 2'500'000u);
  EXPECT_EQ(s.channelSwitch->newChannel, 60u);
  EXPECT_EQ(s.channelSwitch->count, 5);
  EXPECT_EQ(s.channelSwitch->mode, 0);
  EXPECT_TRUE(s.channelSwitch->action);
  ASSERT_TRUE(s.quiet);
  EXPECT_EQ(s.quiet->count, 3);
  EXPECT_EQ(s.quiet->period, 7);
  EXPECT_EQ(s.quiet->durationTu, 20);
  EXPECT_EQ(s.quiet->offsetTu, 9);
  // Requests are split at ';' with or without spaces around it; the text has both "; measure" and
  // " ;measure".
  ASSERT_EQ(s.spectrumRequests.size(), 3u);
  EXPECT_EQ(s.spectrumRequests[0].kind, air::SpectrumRequestKind::kTpc);
  EXPECT_EQ(s.spectrumRequests[0].atUs, 3'000'000u);
  EXPECT_EQ(s.spectrumRequests[0].dialogToken, 11);
  const air::SpectrumRequest& m = s.spectrumRequests[1];
  EXPECT_EQ(m.kind, air::SpectrumRequestKind::kMeasurement);
  EXPECT_EQ(m.atUs, 3'200'000u);
  EXPECT_EQ(m.dialogToken, 21);
  EXPECT_EQ(m.measurementToken, 5);
  EXPECT_EQ(m.measurementType, 2);
  // The start offset is signed, so a measurement may be asked for with a start before its
  // reference time.
  EXPECT_EQ(m.startOffsetUs, -1000);
  EXPECT_EQ(m.durationTu, 2000);
  EXPECT_EQ(m.measurementChannel, 56u);
  // The channel is the optional last number of a measure request, and 0 stands for one left out.
  EXPECT_EQ(s.spectrumRequests[2].measurementChannel, 0u);
  EXPECT_EQ(s.spectrumRequests[2].startOffsetUs, 5000);
  // Without the options: mode 1, no action frame.
  const DescriptionResult plain =
      ParseMachineDescription("[peer]\nname p\nrole access-point\nchannel 1\nchannel-switch 10 6 2\n", kFile);
  ASSERT_EQ(plain.error, "");
  EXPECT_EQ(plain.description.peers.at(0).script.channelSwitch->mode, 1);
  EXPECT_FALSE(plain.description.peers.at(0).script.channelSwitch->action);
}

// Each row is a valid peer plus one fault. Several sit just past a limit: "rates 64" would be 128
// half-megabit units, which is 0x80, the bit that marks a starred rate; 2.25 is no whole number of
// units; a quiet period of 256 does not fit a byte; and a duration of 70000 does not fit 16 bits.
TEST(PeerScriptDescription, BadValuesNameFileAndLine) {
  const std::string head = "[peer]\nname a\nrole access-point\nchannel 6\n";
  const struct {
    // May hold two lines where the fault depends on an earlier key, as with a cipher whose group
    // key never comes.
    std::string line;
    // Only a fragment of the message, looked for anywhere in it, so the rest of the wording can
    // change freely.
    const char* error;
  } cases[] = {
      {"hide-ssid maybe", "\"hide-ssid\" wants no, empty or zeros"},
      {"beacon-interval 0", "\"beacon-interval\" wants TU from 1 to 65535"},
      {"rates 1* 2 2.25", "\"rates\" wants rates in Mb/s"},
      {"rates 64", "\"rates\" wants rates in Mb/s"},
      {"country D 1 13 20", "\"country\" wants a two-letter country"},
      {"country DE 1 13", "\"country\" wants a two-letter country"},
      {"rsn-element 01 0", "\"rsn-element\" wants 1-255 hex bytes"},
      {"elements dd 05 02 7a 5c 02", "\"elements\" wants whole elements"},
      {"auth refuse", "\"auth\" wants accept, silent or refuse"},
      {"assoc refuse 0", "\"assoc\" wants accept, silent or refuse"},
      {"first-aid 2008", "\"first-aid\" wants 1-2007"},
      {"deauth-after soon", "\"deauth-after\" wants milliseconds"},
      {"tsf-offset 1.5", "\"tsf-offset\" wants microseconds"},
      {"key-index 4", "\"key-index\" wants 0-3"},
      {"security wep\nkey abc", "\"key\" wants a WEP key"},
      {"cipher wep", "\"cipher\" wants tkip, ccmp or none"},
      {"pairwise-key 00112233", "\"pairwise-key\" wants 16 bytes (CCMP) or 32 bytes (TKIP)"},
      {"group-key-index 0", "\"group-key-index\" wants 1-3"},
      {"cipher ccmp\npairwise-key c0c1c2c3c4c5c6c7c8c9cacbcccdcecf",
       "\"cipher\" ccmp wants a pairwise-key and a group-key of 16 bytes"},
      {"distribution-tap ds:0", "\"distribution-tap\" wants an interface name"},
      {"weaken 1000", "\"weaken\" wants milliseconds and dB per second"},
      {"weaken 1000 0", "\"weaken\" wants milliseconds and dB per second"},
      {"channel-switch 1000 6", "\"channel-switch\" wants milliseconds, a channel, a count"},
      {"channel-switch 1000 15 3", "\"channel-switch\" wants milliseconds, a channel, a count"},
      {"channel-switch 1000 6 0", "\"channel-switch\" wants milliseconds, a channel, a count"},
      {"channel-switch 1000 6 3 2", "\"channel-switch\" wants milliseconds, a channel, a count"},
      {"quiet 1 2 3", "\"quiet\" wants count and period"},
      {"quiet 1 256 3 4", "\"quiet\" wants count and period"},
      {"spectrum-requests tpc 100", "\"spectrum-requests\" wants requests apart by ';'"},
      {"spectrum-requests measure 100 1 2 3 0 1000", "\"spectrum-requests\" wants requests apart by ';'"},
      {"spectrum-requests tpc 100 1;;tpc 200 2", "\"spectrum-requests\" wants requests apart by ';'"},
      {"spectrum-requests measure 100 1 2 0 -5 70000", "\"spectrum-requests\" wants requests apart by ';'"},
      {"colour red", "unknown key \"colour\" in [peer]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const DescriptionResult r = ParseMachineDescription(head + c.line + "\n", kFile);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // rfind from position 0 matches only at the very start, so this checks that the message begins
    // with the path and a colon.
    EXPECT_EQ(r.error.rfind(kFile.string() + ":", 0), 0u) << r.error;
  }
  EXPECT_NE(ParseMachineDescription("[peer]\nname a\nrole access-point\n", kFile)
                .error.find(":1: [peer] a without a channel"),
            std::string::npos);
  EXPECT_NE(ParseMachineDescription(head + "deauth-after 10\ndisassoc-after 10\n", kFile)
                .error.find(":6: \"deauth-after\" and \"disassoc-after\" exclude each other"),
            std::string::npos);
}

// Runs in virtual time, so the half second of beacons does not depend on the speed of the host.
// Timers left by earlier tests are cancelled first, as the clock is shared by the whole process.
TEST(PeerScriptDescription, TheMachineBeaconsForItsAccessPoints) {
  kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
  kernel::Clock::Get().CancelAll();
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/tamso-ap-machine-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  DescriptionResult r = ParseMachineDescription(
      "root " + root + "/root\n[card]\nslot 2\n[peer]\nname home\nrole access-point\nssid Home\n"
      "channel 6\nbeacon-interval 50\npath-loss 95\n",
      kFile);
  ASSERT_EQ(r.error, "");
  std::string error;
  // Build takes the description over, so r.description is not to be read after this. A null result
  // comes with its reason in error.
  std::unique_ptr<Machine> m = Machine::Build(std::move(r.description), error);
  ASSERT_NE(m, nullptr) << error;
  air::AccessPoint* ap = m->AccessPointNamed("home");
  ASSERT_NE(ap, nullptr);
  EXPECT_EQ(m->AccessPointNamed("away"), nullptr);
  EXPECT_EQ(ap->Script().ssid, "Home");
  kernel::Clock::Get().SleepFor(500 * kernel::Clock::kMillisecond);
  // Lets callbacks that are already due finish before the frames are counted.
  kernel::Clock::Get().WaitDispatcherIdle();
  // Beacons every 51.2 ms.
  EXPECT_GE(m->Air().FramesSent(ap->Port()), 9u);
  // 500 ms / 51.2 ms is about 9.8, so 9 or 10 beacons fit, depending on where the first one falls.
  EXPECT_LE(m->Air().FramesSent(ap->Port()), 10u);
  // The machine goes before the folder that holds its root is deleted.
  m.reset();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace machine
