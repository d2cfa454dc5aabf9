// The SDK's supplicant against the scripted access point's authenticator,
// two implementations written apart: the 4-way handshake (and WPA's
// group-key handshake) ends with the same keys on both sides, from the
// published pre-shared key of "password" and "IEEE"; a wrong key, a
// replayed or altered message, and the MIC-failure report are each seen
// as such by the other side.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/air/access_point/ap_authenticator.h"
#include "outside/sdk/sdk_handshake.h"

namespace {

using machine::air::ApAuthenticator;
using machine::air::PeerCipher;
using machine::air::PeerScript;
using machine::air::PskHandshake;

// IEEE 802.11i H.4: PBKDF2 of "password" with the SSID "IEEE".
std::vector<uint8_t> PublishedPsk() {
  const std::string hex = "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e";
  std::vector<uint8_t> key;
  for (size_t i = 0; i < hex.size(); i += 2) key.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return key;
}

struct Case {
  const char* name;
  PskHandshake handshake;
  PeerCipher cipher;
  std::vector<uint8_t> element;  // the station's, whole
  size_t pairwiseBytes;
};

const Case kCases[] = {
    {"wpa-tkip", PskHandshake::kWpa, PeerCipher::kTkip,
     {0xDD, 0x16, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00,
      0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02},
     32},
    {"wpa2-ccmp", PskHandshake::kWpa2, PeerCipher::kCcmp,
     {0x30, 0x14, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F,
      0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00},
     16},
};

const machine::air::MacAddress kAp = {0x02, 0x00, 0x00, 0x00, 0x50, 0x05};
const acsdk::Address kStation = {0x02, 0x54, 0x4D, 0x53, 0x00, 0x01};

PeerScript ScriptOf(const Case& c, const std::string& passPhrase) {
  PeerScript s;
  s.ssid = "IEEE";
  s.address = kAp;
  s.handshake = c.handshake;
  s.cipher = c.cipher;
  s.passPhrase = passPhrase;
  s.groupKeyIndex = 2;
  if (c.handshake == PskHandshake::kWpa2) s.rsn.assign(c.element.begin() + 2, c.element.end());
  else s.wpa.assign(c.element.begin() + 2, c.element.end());
  return s;
}

class SdkHandshakeTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    script_ = ScriptOf(GetParam(), "password");
    ap_ = std::make_unique<ApAuthenticator>(script_, [n = uint64_t(7)]() mutable { return n = n * 6364136223846793005u + 1; });
    supplicant_ = std::make_unique<acsdk::KeyHandshake>(PublishedPsk(), kStation, kAp, GetParam().element);
  }
  // Plays the messages between both sides until neither has more to say;
  // keeps what each side handed over.
  void Exchange(std::vector<uint8_t> fromAp) {
    std::vector<std::vector<uint8_t>> pending = {std::move(fromAp)};
    while (!pending.empty()) {
      const std::vector<uint8_t> message = pending.front();
      pending.erase(pending.begin());
      sent_.push_back(message);
      acsdk::KeyHandshake::Step step = supplicant_->Receive(message);
      for (acsdk::HandshakeKey& k : step.keys) installed_.push_back(k);
      if (!step.reply) continue;
      ApAuthenticator::Step answer = ap_->Receive(kStation, *step.reply);
      if (answer.pairwiseKey) apPairwise_ = *answer.pairwiseKey;
      for (auto& p : answer.send) pending.push_back(p);
    }
  }

  PeerScript script_;
  std::unique_ptr<ApAuthenticator> ap_;
  std::unique_ptr<acsdk::KeyHandshake> supplicant_;
  std::vector<std::vector<uint8_t>> sent_;  // the access point's messages
  std::vector<acsdk::HandshakeKey> installed_;
  std::vector<uint8_t> apPairwise_;
};

TEST_P(SdkHandshakeTest, BothSidesEndWithTheSameKeys) {
  Exchange(ap_->Start(kStation, GetParam().element));
  EXPECT_EQ(ap_->Counts().completed, 1u);
  EXPECT_EQ(ap_->Counts().micMismatches, 0u);
  EXPECT_FALSE(ap_->Awaiting(kStation));
  EXPECT_TRUE(supplicant_->Completed());
  ASSERT_EQ(installed_.size(), 2u);
  EXPECT_TRUE(installed_[0].pairwise);
  EXPECT_EQ(installed_[0].material.size(), GetParam().pairwiseBytes);
  EXPECT_EQ(installed_[0].material, apPairwise_);
  EXPECT_FALSE(installed_[1].pairwise);
  EXPECT_EQ(installed_[1].index, 2u);
  EXPECT_EQ(installed_[1].material, ap_->GroupKey());

  // The driver's MIC failure: the access point hears the report.
  const auto report = supplicant_->MicFailureReport(true);
  ASSERT_TRUE(report);
  ap_->Receive(kStation, *report);
  EXPECT_EQ(ap_->Counts().micFailureReports, 1u);

  // A message the access point sent before is not taken again.
  for (const auto& old : sent_) EXPECT_FALSE(supplicant_->Receive(old).reply);
}

TEST_P(SdkHandshakeTest, AWrongPassPhraseIsRefusedAtMessageTwo) {
  script_ = ScriptOf(GetParam(), "not the password");
  ap_ = std::make_unique<ApAuthenticator>(script_, [n = uint64_t(3)]() mutable { return ++n; });
  Exchange(ap_->Start(kStation, GetParam().element));
  EXPECT_EQ(ap_->Counts().micMismatches, 1u);
  EXPECT_EQ(ap_->Counts().completed, 0u);
  EXPECT_TRUE(installed_.empty());
  EXPECT_FALSE(supplicant_->Completed());
  // Message 1 goes again until the tries are used up; then the handshake ends.
  unsigned tries = 1;
  while (ap_->Resend(kStation)) ++tries;
  EXPECT_EQ(tries, ApAuthenticator::kTries);
  EXPECT_EQ(ap_->Counts().timeouts, 1u);
}

TEST_P(SdkHandshakeTest, AnAlteredOrForeignMessageIsDropped) {
  const std::vector<uint8_t> first = ap_->Start(kStation, GetParam().element);
  const auto step = supplicant_->Receive(first);
  ASSERT_TRUE(step.reply);
  // Message 2 with another element than the association request's.
  std::vector<uint8_t> otherElement = *step.reply;
  otherElement.back() ^= 0x01;
  EXPECT_TRUE(ap_->Receive(kStation, otherElement).send.empty());
  ApAuthenticator::Step third = ap_->Receive(kStation, *step.reply);
  ASSERT_EQ(third.send.size(), 1u);
  // Message 3 with one bit of its key data changed: the MIC fails.
  std::vector<uint8_t> altered = third.send[0];
  altered.back() ^= 0x80;
  EXPECT_FALSE(supplicant_->Receive(altered).reply);
  EXPECT_EQ(supplicant_->MicMismatches(), 1u);
  EXPECT_TRUE(supplicant_->Receive(third.send[0]).reply);
  // Cut short, or not a key frame: nothing.
  EXPECT_FALSE(supplicant_->Receive(std::vector<uint8_t>(first.begin(), first.begin() + 60)).reply);
  std::vector<uint8_t> notKey = first;
  notKey[1] = 0;
  EXPECT_FALSE(supplicant_->Receive(notKey).reply);
}

// The station's answer to message 3 comes late, after the access point has
// sent message 3 again (the station was away from the channel, its answer
// queued): it carries the first message's counter and is taken. A counter
// of no message of the stage is not.
TEST_P(SdkHandshakeTest, ALateAnswerToAMessageSentAgainIsTaken) {
  const auto second = supplicant_->Receive(ap_->Start(kStation, GetParam().element));
  ASSERT_TRUE(second.reply);
  const ApAuthenticator::Step third = ap_->Receive(kStation, *second.reply);
  ASSERT_EQ(third.send.size(), 1u);
  const auto fourth = supplicant_->Receive(third.send[0]);
  ASSERT_TRUE(fourth.reply);
  ASSERT_TRUE(ap_->Resend(kStation));  // message 3 again, the answer not yet heard
  constexpr size_t kReplayAt = 9;      // the descriptor's replay counter, big-endian
  auto withCounter = [&](uint8_t last) {
    std::vector<uint8_t> m = *fourth.reply;
    std::fill(m.begin() + kReplayAt, m.begin() + kReplayAt + 7, 0);
    m[kReplayAt + 7] = last;
    return m;
  };
  // Counters: 1 message 1's (the stage before), 4 one not sent yet.
  for (const uint8_t counter : {1, 4}) {
    SCOPED_TRACE(int(counter));
    const uint64_t stale = ap_->Counts().stale;
    EXPECT_FALSE(ap_->Receive(kStation, withCounter(counter)).pairwiseKey);
    EXPECT_EQ(ap_->Counts().stale, stale + 1);
  }
  ASSERT_EQ(withCounter(2), *fourth.reply) << "the answer carries the first message 3's counter";
  const ApAuthenticator::Step taken = ap_->Receive(kStation, *fourth.reply);
  ASSERT_TRUE(taken.pairwiseKey);
  ASSERT_FALSE(fourth.keys.empty());
  EXPECT_EQ(*taken.pairwiseKey, fourth.keys[0].material);
  EXPECT_EQ(ap_->Counts().micMismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, SdkHandshakeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
