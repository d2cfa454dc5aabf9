// The SDK's EAP identity and EAP-MD5 exchange as logic: the authenticator's
// requests are built here byte by byte in the RFC 3748 layout; the
// responses are read back field by field, and the MD5 response is the
// RFC 1994 value OpenSSL computes here over the identifier, the password
// and the challenge. Malformed, short, oversized and out-of-place packets
// are refused.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "outside/sdk/sdk_eap.h"

namespace {

using acsdk::EapExchange;
using Bytes = std::vector<uint8_t>;
using Need = EapExchange::Need;
using Outcome = EapExchange::Outcome;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An EAPOL packet of the given type around `body`.
Bytes Eapol(uint8_t type, const Bytes& body, uint8_t version = 2) {
  Bytes p = {version, type, uint8_t(body.size() >> 8), uint8_t(body.size())};
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// An EAP packet: code, identifier, length, then the type and its data
// (none for Success and Failure).
Bytes Eap(uint8_t code, uint8_t id, const Bytes& typeAndData) {
  const size_t length = 4 + typeAndData.size();
  Bytes e = {code, id, uint8_t(length >> 8), uint8_t(length)};
  e.insert(e.end(), typeAndData.begin(), typeAndData.end());
  return e;
}

Bytes Request(uint8_t id, uint8_t type, const Bytes& data = {}) {
  Bytes typeAndData = {type};
  typeAndData.insert(typeAndData.end(), data.begin(), data.end());
  return Eapol(0, Eap(1, id, typeAndData));
}

// An MD5-Challenge request: Value-Size, the challenge, the name.
Bytes Challenge(uint8_t id, const Bytes& challenge, const std::string& name = "hostapd") {
  Bytes data = {uint8_t(challenge.size())};
  data.insert(data.end(), challenge.begin(), challenge.end());
  data.insert(data.end(), name.begin(), name.end());
  return Request(id, 4, data);
}

Bytes Success(uint8_t id) { return Eapol(0, Eap(3, id, {})); }
Bytes Failure(uint8_t id) { return Eapol(0, Eap(4, id, {})); }

Bytes Md5(uint8_t id, const std::string& password, const Bytes& challenge) {
  Bytes input = {id};
  input.insert(input.end(), password.begin(), password.end());
  input.insert(input.end(), challenge.begin(), challenge.end());
  Bytes digest(16);
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_md5(), nullptr), 1);
  return digest;
}

// A response as sent: its EAPOL header and its EAP fields.
struct Response {
  uint8_t eapolType = 0xFF;
  uint8_t code = 0, id = 0, type = 0;
  Bytes data;  // after the type
};

Response Read(const std::optional<Bytes>& packet) {
  Response r;
  if (!packet) {
    ADD_FAILURE() << "no reply";
    return r;
  }
  const Bytes& p = *packet;
  EXPECT_GE(p.size(), 9u);
  if (p.size() < 9) return r;
  EXPECT_EQ(p[0], 1) << "EAPOL version";
  r.eapolType = p[1];
  const size_t body = size_t(p[2] << 8 | p[3]);
  EXPECT_EQ(body, p.size() - 4) << "the EAPOL body length is the packet's";
  const size_t length = size_t(p[6] << 8 | p[7]);
  EXPECT_EQ(length, body) << "the EAP length is the body's";
  r.code = p[4];
  r.id = p[5];
  r.type = p[8];
  r.data.assign(p.begin() + 9, p.end());
  return r;
}

TEST(SdkEapTest, StartIsAnEmptyEapolStart) {
  EXPECT_EQ(EapExchange::StartPacket(), (Bytes{1, 1, 0, 0}));
}

// The whole exchange, for challenges and passwords that matter: a zero
// identifier and challenge byte, an empty password, a long challenge.
TEST(SdkEapTest, IdentityThenMd5ResponseThenSuccess) {
  struct Case {
    const char* name;
    uint8_t identityId, challengeId;
    std::string identity, password;
    Bytes challenge;
  } const cases[] = {
      {"typical", 1, 2, "alice", "secret", {0x3a, 0x91, 0x00, 0x7f, 0xee, 0x10, 0x22, 0x8c, 0x51, 0x03, 0xde, 0xad,
                                             0xbe, 0xef, 0x45, 0x67}},
      {"zero identifier and challenge", 255, 0, "bob", "p", {0x00}},
      {"empty password", 7, 8, "carol", "", {0x01, 0x02, 0x03, 0x04, 0x05}},
      {"long challenge", 10, 11, "dave@example.org", "correct horse", Bytes(255, 0xA5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EapExchange eap;
    EapExchange::Step step = eap.Receive(Request(c.identityId, 1));
    EXPECT_FALSE(step.reply);
    ASSERT_EQ(step.need, Need::kIdentity);
    EXPECT_TRUE(eap.Started());
    Response identity = Read(eap.Identity(Text(c.identity)).reply);
    EXPECT_EQ(identity.eapolType, 0);
    EXPECT_EQ(identity.code, 2);
    EXPECT_EQ(identity.id, c.identityId);
    EXPECT_EQ(identity.type, 1);
    EXPECT_EQ(identity.data, Text(c.identity));

    step = eap.Receive(Challenge(c.challengeId, c.challenge));
    ASSERT_EQ(step.need, Need::kMethod);
    EXPECT_EQ(step.proposedType, 4);
    step = eap.Method(0, 4);
    EXPECT_FALSE(step.reply);
    ASSERT_EQ(step.need, Need::kPassword);
    Response md5 = Read(eap.Password(Text(c.password)).reply);
    EXPECT_EQ(md5.code, 2);
    EXPECT_EQ(md5.id, c.challengeId);
    EXPECT_EQ(md5.type, 4);
    // Value-Size 16, the value, then the name: the identity.
    Bytes expected = {16};
    const Bytes value = Md5(c.challengeId, c.password, c.challenge);
    expected.insert(expected.end(), value.begin(), value.end());
    expected.insert(expected.end(), c.identity.begin(), c.identity.end());
    EXPECT_EQ(md5.data, expected);

    step = eap.Receive(Success(c.challengeId));
    EXPECT_EQ(step.outcome, Outcome::kSucceeded);
    EXPECT_FALSE(step.reply);
    EXPECT_TRUE(eap.Ended());
    EXPECT_EQ(eap.Dropped(), 0u);
  }
}

TEST(SdkEapTest, FailureAfterTheResponseFailsTheExchange) {
  EapExchange eap;
  eap.Receive(Request(1, 1));
  eap.Identity(Text("alice"));
  eap.Receive(Challenge(2, {1, 2, 3, 4}));
  eap.Method(0, 4);
  eap.Password(Text("wrong"));
  EXPECT_EQ(eap.Receive(Failure(2)).outcome, Outcome::kFailed);
  EXPECT_TRUE(eap.Ended());
  // A Success after the end changes nothing.
  EXPECT_EQ(eap.Receive(Success(2)).outcome, Outcome::kNone);
}

// Success and Failure count only with the last Response's identifier, and
// Success only after the MD5 response: a forged one ends nothing.
TEST(SdkEapTest, OutOfPlaceSuccessAndFailureAreDropped) {
  EapExchange eap;
  EXPECT_EQ(eap.Receive(Success(0)).outcome, Outcome::kNone) << "before any request";
  EXPECT_EQ(eap.Receive(Failure(0)).outcome, Outcome::kNone) << "before any request";
  eap.Receive(Request(5, 1));
  eap.Identity(Text("alice"));
  EXPECT_EQ(eap.Receive(Success(5)).outcome, Outcome::kNone) << "before the MD5 response";
  eap.Receive(Challenge(6, {9, 9, 9}));
  eap.Method(0, 4);
  eap.Password(Text("secret"));
  EXPECT_EQ(eap.Receive(Success(7)).outcome, Outcome::kNone) << "another identifier";
  EXPECT_EQ(eap.Receive(Failure(5)).outcome, Outcome::kNone) << "an earlier identifier";
  EXPECT_EQ(eap.Dropped(), 5u);
  EXPECT_FALSE(eap.Ended());
  EXPECT_EQ(eap.Receive(Success(6)).outcome, Outcome::kSucceeded);
}

// The server asks for another method than the library takes: the Nak
// asks for the library's method when the exchange runs it (MD5, EAP-TLS,
// PEAP), and for none otherwise.
TEST(SdkEapTest, OtherMethodsAreAnsweredWithANak) {
  struct Case {
    const char* name;
    Bytes request;
    int32_t vendor, type;  // the library's choice
    uint8_t desired;
  } const cases[] = {
      {"GTC, library MD5", Request(3, 6, Text("Password: ")), 0, 4, 4},
      {"EAP-TLS start, library MD5", Request(3, 13, {0x20}), 0, 4, 4},
      {"PEAP, library TTLS", Request(3, 25, {0x21}), 0, 21, 0},
      {"MD5, library TLS", Challenge(3, {1, 2, 3}), 0, 13, 13},
      {"EAP-TLS start, library PEAP", Request(3, 13, {0x20}), 0, 25, 25},
      {"MD5, another vendor's type 4", Challenge(3, {1, 2, 3}), 9, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EapExchange eap;
    eap.Receive(Request(2, 1));
    eap.Identity(Text("alice"));
    const EapExchange::Step asked = eap.Receive(c.request);
    ASSERT_EQ(asked.need, Need::kMethod);
    EXPECT_EQ(asked.proposedType, c.request[8]);
    const Response nak = Read(eap.Method(c.vendor, c.type).reply);
    EXPECT_EQ(nak.code, 2);
    EXPECT_EQ(nak.id, 3);
    EXPECT_EQ(nak.type, 3);
    EXPECT_EQ(nak.data, Bytes{c.desired});
  }
}

// The authenticator sends a request again (its answer was lost): the same
// answer goes again, and the library is not asked again.
TEST(SdkEapTest, ARepeatedRequestGetsTheSameAnswer) {
  EapExchange eap;
  eap.Receive(Request(1, 1));
  const std::optional<Bytes> first = eap.Identity(Text("alice")).reply;
  ASSERT_TRUE(first);
  const EapExchange::Step again = eap.Receive(Request(1, 1));
  EXPECT_EQ(again.need, Need::kNothing);
  EXPECT_EQ(again.reply, first);
  // While the library's answer is awaited, the request repeated is no new one.
  eap.Receive(Challenge(2, {4, 4}));
  EXPECT_EQ(eap.Receive(Challenge(2, {4, 4})).need, Need::kNothing);
  EXPECT_EQ(eap.Method(0, 4).need, Need::kPassword);
}

TEST(SdkEapTest, NotificationIsAcknowledgedAndAnswersWithoutAWaitAreIgnored) {
  EapExchange eap;
  const Response notification = Read(eap.Receive(Request(4, 2, Text("Welcome"))).reply);
  EXPECT_EQ(notification.code, 2);
  EXPECT_EQ(notification.id, 4);
  EXPECT_EQ(notification.type, 2);
  EXPECT_TRUE(notification.data.empty());
  // Nothing asked for them.
  EXPECT_FALSE(eap.Identity(Text("alice")).reply);
  EXPECT_FALSE(eap.Method(0, 4).reply);
  EXPECT_FALSE(eap.Password(Text("secret")).reply);
}

TEST(SdkEapTest, AnOversizedIdentityFailsRatherThanGoOut) {
  EapExchange eap;
  eap.Receive(Request(1, 1));
  const EapExchange::Step step = eap.Identity(Bytes(254, 'a'));
  EXPECT_FALSE(step.reply);
  EXPECT_EQ(step.outcome, Outcome::kFailed);
  // 253 bytes is the most an identity is.
  EapExchange longest;
  longest.Receive(Request(1, 1));
  EXPECT_EQ(Read(longest.Identity(Bytes(253, 'a')).reply).data.size(), 253u);
}

TEST(SdkEapTest, ANewIdentityRequestAfterSuccessStartsAgain) {
  EapExchange eap;
  eap.Receive(Request(1, 1));
  eap.Identity(Text("alice"));
  eap.Receive(Challenge(2, {1}));
  eap.Method(0, 4);
  eap.Password(Text("secret"));
  ASSERT_EQ(eap.Receive(Success(2)).outcome, Outcome::kSucceeded);
  EXPECT_EQ(eap.Receive(Challenge(3, {1})).need, Need::kNothing) << "no method request after the end";
  EXPECT_EQ(eap.Receive(Request(9, 1)).need, Need::kIdentity);
  EXPECT_FALSE(eap.Ended());
}

// Malformed, short and oversized packets: each dropped, nothing asked,
// nothing sent. The identity request is waiting, so a packet taken would
// show as a new need or a reply.
TEST(SdkEapTest, MalformedPacketsAreRefused) {
  const Bytes identity = Request(1, 1);
  Bytes truncatedBody = identity;
  truncatedBody.pop_back();
  Bytes eapLongerThanBody = Eapol(0, Eap(1, 2, {4, 1, 0xAB}));
  eapLongerThanBody[7] += 1;
  Bytes eapShorterThanHeader = Eapol(0, Eap(1, 2, {4, 1, 0xAB}));
  eapShorterThanHeader[7] = 3;
  struct Case {
    const char* name;
    Bytes packet;
  } const cases[] = {
      {"no EAPOL header", {1, 0, 0}},
      {"body longer than the packet", truncatedBody},
      {"body shorter than an EAP header", Eapol(0, {1, 2, 0})},
      {"EAP length beyond the body", eapLongerThanBody},
      {"EAP length below its header", eapShorterThanHeader},
      {"request without a type", Eapol(0, Eap(1, 2, {}))},
      {"MD5 request without a value size", Eapol(0, Eap(1, 2, {4}))},
      {"MD5 challenge of no bytes", Challenge(2, {})},
      {"MD5 challenge beyond the packet", Eapol(0, Eap(1, 2, {4, 9, 1, 2, 3}))},
      {"a Nak as a request", Request(2, 3, {4})},
      {"an expanded type", Request(2, 254, {0, 0, 0, 0, 0, 0, 0, 4})},
      {"a response", Eapol(0, Eap(2, 2, {1, 'x'}))},
      {"an unknown code", Eapol(0, Eap(9, 2, {1}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EapExchange eap;
    ASSERT_EQ(eap.Receive(Request(1, 1)).need, Need::kIdentity);
    const EapExchange::Step step = eap.Receive(c.packet);
    EXPECT_EQ(step.need, Need::kNothing);
    EXPECT_FALSE(step.reply);
    EXPECT_EQ(step.outcome, Outcome::kNone);
    EXPECT_EQ(eap.Dropped(), 1u);
  }
}

// An Ethernet frame's padding behind the body is not the packet's: the
// request is taken; an EAPOL-Key packet is not this exchange's.
TEST(SdkEapTest, PaddingIsIgnoredAndKeyPacketsAreNotTaken) {
  EapExchange eap;
  Bytes padded = Request(1, 1);
  padded.resize(46, 0);
  EXPECT_EQ(eap.Receive(padded).need, Need::kIdentity);
  EapExchange keys;
  const EapExchange::Step step = keys.Receive(Eapol(3, Bytes(95, 0)));
  EXPECT_FALSE(step.reply);
  EXPECT_EQ(step.need, Need::kNothing);
  EXPECT_FALSE(keys.Started());
}

}  // namespace
