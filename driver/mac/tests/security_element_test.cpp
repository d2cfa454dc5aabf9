// The WPA and RSN elements: the own element as tshark dissects it inside a
// beacon (version, group, pairwise and AKM suites, pre-authentication), and
// peer elements built by scapy (every suite type, counts that lie, wrong
// OUIs, versions and types, every truncation) parsed or refused without a
// read past the element, which sits in a heap block of its exact size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/tests/cipher_test_support.h"
#include "driver/mac/tests/scapy_security_elements.h"
#include "driver/miniport/core/adapter.h"
#include "machine/air/testing/tshark_judge.h"

namespace {

using machine::air::testing::CapturePathForTest;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

// AuthentAlg values (the NDIS authentication modes).
constexpr UCHAR kWpa = 3, kWpaPsk = 4, kWpa2 = 6, kWpa2Psk = 7;

// The settings the element builder takes from the adapter. wpa2 picks the form of the element and
// so its ID. dataEncAlg matters here when group is CipherWep: 2 gives the WEP-40 suite (type 1), 3
// the WEP-104 suite (type 5), and 1 names no WEP key size, so no element can be built.
struct Settings {
  UCHAR authentAlg;
  UCHAR wpa2;
  ULONG pairwise;
  ULONG group;
  UCHAR dataEncAlg;
};

std::unique_ptr<AdapterContext> AdapterWith(const Settings& s) {
  auto adapter = std::make_unique<AdapterContext>();
  adapter->AuthentAlg = s.authentAlg;
  adapter->WpaEnabled = 1;
  adapter->Wpa2Enabled = s.wpa2;
  adapter->EncAlgorithm = s.pairwise;
  adapter->GroupCipher = s.group;
  adapter->DataEncAlg = s.dataEncAlg;
  return adapter;
}

// A pcap (link type 105, 802.11 with the FCS, by zlib) of beacons, one per
// element.
void WriteBeacons(const std::string& path, const std::vector<Bytes>& elements) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  // The words are written in host order. On a little-endian host 0x00040002 lands as major 2, then
  // minor 4, the pcap version; the magic number tells the reader the byte order.
  const uint32_t header[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 105};
  std::fwrite(header, sizeof header, 1, f);
  uint32_t second = 1;
  for (const Bytes& element : elements) {
    Bytes frame = Hex("80 00 0000 ffffffffffff 020000000001 020000000001 0000");
    const Bytes fixed = Hex("0000000000000000 6400 1100 00 04 74657374 01 01 82");
    frame.insert(frame.end(), fixed.begin(), fixed.end());
    frame.insert(frame.end(), element.begin(), element.end());
    // The checksum covers the header, the fixed fields and the element, so it is taken before its
    // own four bytes are appended. They go out low byte first, by shifts of 0, 8, 16 and 24.
    const uLong fcs = crc32(0, frame.data(), static_cast<uInt>(frame.size()));
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(fcs >> (8 * i)));
    // Both lengths include the four FCS bytes already in the frame.
    const uint32_t record[4] = {second++, 0, static_cast<uint32_t>(frame.size()),
                                static_cast<uint32_t>(frame.size())};
    std::fwrite(record, sizeof record, 1, f);
    std::fwrite(frame.data(), frame.size(), 1, f);
  }
  std::fclose(f);
}

TEST(OwnSecurityElement, TsharkDissectsTheSuitesBuilt) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  // Settings and the suite numbers they must turn into. The second case, for example, is
  // AuthentAlg 3 with CCMP over WEP and key size code 3: AKM 1 (802.1X), pairwise 4, group 5. The
  // PSK modes give AKM 2.
  struct Case {
    const char* why;
    Settings settings;
    const char* group;     // suite types as tshark names them in numbers
    const char* pairwise;
    const char* akm;
  };
  const Case cases[] = {
      {"WPA-PSK, TKIP both", {kWpaPsk, 0, CipherTkip, CipherTkip, 1}, "2", "2", "2"},
      {"WPA 802.1X, CCMP over a WEP-104 group", {kWpa, 0, CipherCcmp, CipherWep, 3}, "5", "4", "1"},
      {"WPA2-PSK, CCMP both", {kWpa2Psk, 1, CipherCcmp, CipherCcmp, 1}, "4", "4", "2"},
      {"WPA2 802.1X, CCMP over a TKIP group", {kWpa2, 1, CipherCcmp, CipherTkip, 1}, "2", "4", "1"},
      {"WPA2-PSK, WEP-40 group", {kWpa2Psk, 1, CipherTkip, CipherWep, 2}, "1", "2", "2"},
  };
  std::vector<Bytes> elements;
  for (const Case& c : cases) {
    auto adapter = AdapterWith(c.settings);
    Bytes body(kOwnElementBufferBytes);
    USHORT length = 0;
    // SecBuildWpaIe writes the body alone and reports its length; the ID and length bytes are put
    // in front below. The resize drops the unused end of the buffer, which would otherwise follow
    // the element as stray bytes.
    ASSERT_EQ(SecBuildWpaIe(adapter.get(), body.data(), &length), kSecElementOk) << c.why;
    body.resize(length);
    Bytes element{c.settings.wpa2 ? kRsnElementId : kWpaElementId, static_cast<uint8_t>(length)};
    element.insert(element.end(), body.begin(), body.end());
    elements.push_back(element);
  }
  const std::string pcap = CapturePathForTest();
  WriteBeacons(pcap, elements);
  EXPECT_TRUE(TsharkProblems(pcap).empty());
  const auto rsn = TsharkFields(pcap, {"wlan.rsn.version", "wlan.rsn.gcs.oui", "wlan.rsn.gcs.type",
                                       "wlan.rsn.pcs.count", "wlan.rsn.pcs.type", "wlan.rsn.akms.count",
                                       "wlan.rsn.akms.type", "wlan.rsn.capabilities.preauth"});
  const auto wpa = TsharkFields(pcap, {"wlan.wfa.ie.wpa.version", "wlan.wfa.ie.wpa.mcs.oui",
                                       "wlan.wfa.ie.wpa.mcs.type", "wlan.wfa.ie.wpa.ucs.count",
                                       "wlan.wfa.ie.wpa.ucs.type", "wlan.wfa.ie.wpa.akms.count",
                                       // tshark 4.0 names the WPA AKM type so
                                       "wlan.wfa.ie.wpa.type"});
  // A beacon without the element asked for must still give a row, with empty fields. If the counts
  // differed, the index below would pair a case with another beacon's fields.
  ASSERT_EQ(rsn.size(), std::size(cases));
  ASSERT_EQ(wpa.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.why);
    if (c.settings.wpa2) {
      // The OUI 00-0F-AC as tshark prints it (a number: 0x000fac = 4012).
      EXPECT_EQ(rsn[i], (std::vector<std::string>{"1", "4012", c.group, "1", c.pairwise, "1", c.akm,
                                                   "0"}));
      EXPECT_EQ(wpa[i][0], "");
    } else {
      // 20722 is 0x0050F2, the WPA OUI 00-50-F2 printed as a number. No pre-authentication field
      // is asked for in the WPA form, so this row is one value shorter than the RSN row.
      EXPECT_EQ(wpa[i], (std::vector<std::string>{"1", "20722", c.group, "1", c.pairwise, "1", c.akm}));
      EXPECT_EQ(rsn[i][0], "");
    }
  }
}

TEST(OwnSecurityElement, CodesWithoutASuiteBuildNoElement) {
  struct Case {
    const char* why;
    Settings settings;
  };
  // Each case spoils one setting and leaves the others usable, so a refusal has a single cause.
  const Case cases[] = {
      {"WEP with software Michael has no suite", {kWpaPsk, 0, CipherWepMichael, CipherTkip, 1}},
      {"WEP group without a WEP key size", {kWpa2Psk, 1, CipherCcmp, CipherWep, 1}},
      {"an authentication mode without an AKM suite", {0, 1, CipherCcmp, CipherCcmp, 1}},
  };
  for (const Case& c : cases) {
    auto adapter = AdapterWith(c.settings);
    Bytes body(kOwnElementBufferBytes);
    // Starting from 99 proves that a refusal writes the length back to 0; a zero here would hide a
    // builder that leaves it alone.
    USHORT length = 99;
    EXPECT_EQ(SecBuildWpaIe(adapter.get(), body.data(), &length), kSecElementNoSuite) << c.why;
    EXPECT_EQ(length, 0) << c.why;
  }
}

struct ParseResult {
  LONG status;
  SecurityElementInfo info;
};

// Runs the parser with EncAlgorithm alone set in the adapter; it names the pairwise suite to look
// for. strict turns a missing match into an error: a TKIP-only element under CCMP gives
// kSecElementNoPairwise when strict, and otherwise status 0 with PairwiseMatched false.
ParseResult Parse(const Bytes& body, bool rsn, bool strict, ULONG encAlgorithm) {
  AdapterContext adapter{};
  adapter.EncAlgorithm = encAlgorithm;
  ExactBlock block(body);
  ParseResult r{};
  r.status = SecParseWpaIe(&adapter, block.data.get(), static_cast<ULONG>(block.size), &r.info, rsn,
                           strict);
  return r;
}

TEST(PeerSecurityElement, ScapyElementsParsedOrRefused) {
  const auto& elements = ScapySecurityElements();
  if (elements.empty()) GTEST_SKIP() << "scapy is not available to /usr/bin/python3";
  struct Case {
    const char* name;
    bool rsn;
    bool strict;
    ULONG encAlgorithm;
    LONG status;
    // Expected when the status is 0: group type, matched pairwise type (0xFF
    // none), first AKM type, pre-authentication.
    UCHAR group = 0, pairwise = 0, akm = 0, preAuth = 0;
  };
  // The element with every suite shows the match following EncAlgorithm: CCMP finds type 4, TKIP
  // type 2 and AES-OCB type 3. An unknown group suite, a wrong version or a lying count is refused
  // even without strict, and so is a body read in the other form.
  const Case cases[] = {
      // Pre-authentication sits after the second AKM suite.
      {"rsn_every_suite", true, true, CipherCcmp, 0, 4, 4, 1, 1},
      {"rsn_every_suite", true, true, CipherTkip, 0, 4, 2, 1, 1},
      {"rsn_every_suite", false, false, CipherCcmp, kSecElementMalformed},
      {"wpa_every_suite", false, true, CipherTkip, 0, 2, 2, 2, 0},
      {"wpa_every_suite", false, true, CipherAesOcb, 0, 2, 3, 2, 0},
      {"wpa_every_suite", true, false, CipherTkip, kSecElementMalformed},
      {"rsn_tkip_only", true, true, CipherCcmp, kSecElementNoPairwise},
      {"rsn_tkip_only", true, false, CipherCcmp, 0, 2, 0xFF, 2, 0},
      {"rsn_group_wep40", true, true, CipherCcmp, 0, 1, 4, 1, 0},
      {"rsn_group_wrap", true, true, CipherCcmp, 0, 3, 4, 1, 0},
      {"rsn_group_wep104", true, true, CipherTkip, 0, 5, 2, 2, 0},
      {"rsn_group_six", true, false, CipherCcmp, kSecElementBadGroup},
      {"rsn_akm_three", true, true, CipherCcmp, kSecElementBadAkm},
      {"wpa_version_two", false, false, CipherTkip, kSecElementBadVersion},
      {"rsn_pairwise_wpa_oui", true, false, CipherCcmp, kSecElementMalformed},
      {"rsn_pairwise_count_five_of_one", true, false, CipherCcmp, kSecElementMalformed},
      {"rsn_pairwise_count_max", true, false, CipherCcmp, kSecElementMalformed},
      {"rsn_pairwise_count_zero", true, false, CipherCcmp, kSecElementMalformed},
      {"rsn_akm_count_four_of_one", true, false, CipherCcmp, kSecElementMalformed},
      {"rsn_akm_count_zero", true, false, CipherCcmp, kSecElementMalformed},
      {"wpa_pairwise_count_three_of_one", false, false, CipherTkip, kSecElementMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.rsn ? " as RSN" : " as WPA")
                                    << (c.strict ? ", strict" : ""));
    ASSERT_EQ(elements.count(c.name), 1u);
    const ParseResult r = Parse(elements.at(c.name), c.rsn, c.strict, c.encAlgorithm);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) continue;
    EXPECT_TRUE(r.info.HasGroupSuite);
    EXPECT_EQ(r.info.GroupSuiteType, c.group);
    EXPECT_EQ(r.info.PairwiseMatched, c.pairwise != 0xFF);
    // Without a match the flag is the whole answer, so the suite type is not compared.
    if (c.pairwise != 0xFF) {
      EXPECT_EQ(r.info.PairwiseSuiteType, c.pairwise);
    }
    EXPECT_TRUE(r.info.HasAkmSuite);
    EXPECT_EQ(r.info.AkmSuiteType, c.akm);
    EXPECT_EQ(r.info.PreAuthentication, c.preAuth);
  }
}

// Every prefix of a full element: refused inside the header or a suite list
// that its count says is longer, accepted where a field ends early.
TEST(PeerSecurityElement, EveryTruncationParsedOrRefusedInsideTheElement) {
  const auto& elements = ScapySecurityElements();
  if (elements.empty()) GTEST_SKIP() << "scapy is not available to /usr/bin/python3";
  struct Case {
    const char* name;
    bool rsn;
    size_t header;        // bytes before the group suite
    size_t pairwiseList;  // bytes of the pairwise suites
  };
  const Case cases[] = {
      {"rsn_every_suite", true, 2, 5 * 4},
      {"wpa_every_suite", false, 6, 5 * 4},
  };
  for (const Case& c : cases) {
    const Bytes& full = elements.at(c.name);
    // The group suite takes four bytes and the pairwise count two, so the list starts at 8 for RSN
    // and 12 for WPA. Five suites of four bytes end it at 28 and 32.
    const size_t listStart = c.header + 4 + 2;
    for (size_t length = 0; length < full.size(); ++length) {
      SCOPED_TRACE(testing::Message() << c.name << " cut to " << length);
      const Bytes cut(full.begin(), full.begin() + static_cast<long>(length));
      const ParseResult r = Parse(cut, c.rsn, false, CipherNone);
      // For RSN, lengths 0 and 1 lack a whole version and are refused; 12 to 27 hold at least one
      // whole suite but fewer than the count promises, and are refused too. The other lengths may
      // end either way here, but with no third status. For WPA the refused ranges are 0 to 5 and
      // 16 to 31.
      if (length < c.header)
        EXPECT_EQ(r.status, kSecElementMalformed);
      else if (length >= listStart + 4 && length < listStart + c.pairwiseList)
        EXPECT_EQ(r.status, kSecElementMalformed);
      else
        EXPECT_TRUE(r.status == 0 || r.status == kSecElementMalformed) << r.status;
      // A cut before or inside the group suite, lengths 2 to 5 for RSN and 6 to 9 for WPA, must be
      // accepted, because the version is complete by then.
      if (length >= c.header && length < c.header + 4) {
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

TEST(ReceiveCipher, ChosenByReceiverAddressAndSettings) {
  struct Case {
    const char* why;
    bool group;
    UCHAR wpa;
    UCHAR dataEncAlg;
    ULONG expected;
  };
  // EncAlgorithm 4 (CCMP) and group cipher 2 (TKIP) throughout.
  const Case cases[] = {
      {"unicast: the pairwise cipher", false, 1, 1, CipherCcmp},
      {"unicast without WPA: still the pairwise code", false, 0, 1, CipherCcmp},
      {"group with WPA: the group cipher", true, 1, 1, CipherTkip},
      {"group, WEP-40 without WPA", true, 0, 2, CipherWep},
      {"group, WEP-104 without WPA", true, 0, 3, CipherWep},
      {"group, no WEP key size and no WPA: none", true, 0, 1, CipherNone},
  };
  for (const Case& c : cases) {
    AdapterContext adapter{};
    adapter.EncAlgorithm = CipherCcmp;
    // Two different ciphers make the answer show which field was used. A group frame without WPA
    // must not get the TKIP set here: DataEncAlg 2 or 3 gives WEP, and 1 gives none.
    adapter.GroupCipher = CipherTkip;
    adapter.WpaEnabled = c.wpa;
    adapter.DataEncAlg = c.dataEncAlg;
    // Address 1 starts at offset 4 and is all zeros here. The lowest bit of its first byte is
    // clear, so the frame counts as unicast until that bit is set.
    Bytes header = Hex("0802 0000 000000000000 020000000001 020000000001 0000");
    if (c.group) header[4] = 0x01;  // 01:00:00:00:00:00, a group address
    EXPECT_EQ(SecGetRxCipher(&adapter, header.data()), c.expected) << c.why;
  }
}

}  // namespace
