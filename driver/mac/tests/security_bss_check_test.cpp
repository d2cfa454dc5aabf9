// A heard BSS's WPA or RSN element on the way to a join: the beacon parser
// keeps the element and its pre-authentication flag but never changes the
// group cipher, even while a join waits; the check before the join refuses
// what the configuration cannot use and hands the group cipher of an
// acceptable element to the connection. The elements are scapy's.
#include <gtest/gtest.h>

#include <memory>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/node/connection_state.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/tests/scapy_security_elements.h"
#include "driver/miniport/tests/started_card_fixture.h"

namespace miniport_testing {
namespace {

// A beacon carrying one security element (ID 0x30 for RSN, 0xDD for WPA).
Bytes BeaconWith(const Bytes& body, bool rsn) {
  Bytes frame = Hex("80 00 0000 ffffffffffff 020000000001 020000000001 0000");
  const Bytes fixed = Hex("0000000000000000 6400 1100 00 04 74657374 01 01 82 03 01 06");
  frame.insert(frame.end(), fixed.begin(), fixed.end());
  frame.push_back(rsn ? 0x30 : 0xDD);
  frame.push_back(static_cast<uint8_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

class BssSecurityCheckTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }

  // The descriptor the beacon parser makes of a beacon with the element.
  std::unique_ptr<BssDescriptor> Heard(const Bytes& body, bool rsn) {
    auto d = std::make_unique<BssDescriptor>();
    MacRebaseBssHolders(d.get());
    const Bytes frame = BeaconWith(body, rsn);
    Rfd record{};
    record.Data = const_cast<UCHAR*>(frame.data());
    EXPECT_TRUE(MacParseBeacon(Adapter(), frame.data(), static_cast<ULONG>(frame.size()), d.get(), &record));
    return d;
  }
};

TEST_F(BssSecurityCheckTest, TheParserKeepsTheElementAndTheCheckTakesItsGroupCipher) {
  const auto& elements = ScapySecurityElements();
  if (elements.empty()) GTEST_SKIP() << "scapy is not available to /usr/bin/python3";
  struct Case {
    const char* name;
    UCHAR wpa2;           // the own element's form
    ULONG pairwise;       // EncAlgorithm
    UCHAR linkUp;
    UCHAR kept;           // the parser keeps the element
    UCHAR preAuth;        // the descriptor's flag after the parse
    BOOLEAN accepted;
    ULONG groupAfter;     // the group cipher after the check (TKIP before)
  };
  const Case cases[] = {
      {"rsn_every_suite", 1, CipherCcmp, 0, 1, 1, TRUE, CipherCcmp},
      {"rsn_every_suite", 1, CipherCcmp, 1, 1, 1, TRUE, CipherTkip},  // linked: the group stays
      {"rsn_group_wep104", 1, CipherTkip, 0, 1, 0, TRUE, CipherWep},
      {"rsn_group_wrap", 1, CipherCcmp, 0, 1, 0, TRUE, CipherAesOcb},
      {"rsn_tkip_only", 1, CipherCcmp, 0, 1, 0, FALSE, CipherTkip},   // no CCMP pairwise suite
      {"rsn_akm_three", 1, CipherCcmp, 0, 0, 0, FALSE, CipherTkip},   // refused by the parser too
      {"rsn_every_suite", 0, CipherCcmp, 0, 1, 1, FALSE, CipherTkip},  // RSN body, WPA configured
      {"wpa_every_suite", 0, CipherAesOcb, 0, 1, 0, TRUE, CipherTkip},
      {"wpa_every_suite", 1, CipherTkip, 0, 1, 0, FALSE, CipherTkip},  // WPA body, RSN configured
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.wpa2 ? " with WPA2" : " with WPA")
                                    << (c.linkUp ? ", linked" : ""));
    ASSERT_EQ(elements.count(c.name), 1u);
    const Bytes& body = elements.at(c.name);
    AdapterContext* a = Adapter();
    a->WpaEnabled = 1;
    a->Wpa2Enabled = c.wpa2;
    a->EncAlgorithm = c.pairwise;
    a->GroupCipher = CipherTkip;
    a->LinkUp = c.linkUp;
    // A join waits: the parse of a heard beacon must still leave the group.
    a->MlmeState = kMlmeStateJoinWait;
    const auto d = Heard(body, c.name[0] == 'r');
    EXPECT_EQ(d->SecurityElementValid, c.kept);
    EXPECT_EQ(d->PreAuthentication, c.preAuth);
    EXPECT_EQ(a->GroupCipher, CipherTkip);
    EXPECT_EQ(MacCheckBssSecurity(a, d.get()), c.accepted);
    EXPECT_EQ(a->GroupCipher, c.groupAfter);
    a->LinkUp = 0;
  }
}

}  // namespace
}  // namespace miniport_testing
