// The EAP layer on hand-made packets: what it answers, what it refuses, and
// what it reports to the EAPOL layer.
#include "supplicant/eapol/eapol_context.h"
#include "supplicant/tests/test_entity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using Entity = tamsoguard_test::TestEntity;

int g_prompts = 0;
bool Prompt(std::atomic<uint32_t>*, std::string* user, std::string* password) {
  ++g_prompts;
  *user = "alice";
  *password = "secret";
  return true;
}
bool CancelPrompt(std::atomic<uint32_t>*, std::string*, std::string*) { return false; }

TEST(EapCore, RequestsAndTheirAnswers) {
  struct Case {
    const char* why;
    int configured;
    Bytes packet;
    int result;
    Bytes reply;
  } cases[] = {
      {"Identity answered with the user name", EAP_TYPE_MD5, {1, 7, 0, 5, 1}, EAP_RESULT_IDENTITY,
       {2, 7, 0, 10, 1, 'a', 'l', 'i', 'c', 'e'}},
      {"Notification answered with an empty Notification (RFC 3748 5.2)", EAP_TYPE_MD5, {1, 8, 0, 6, 2, 'x'},
       EAP_RESULT_REQUEST, {2, 8, 0, 5, 2}},
      {"TLS Start while MD5 is configured: Nak naming MD5", EAP_TYPE_MD5, {1, 9, 0, 6, 13, 0x20}, EAP_RESULT_REQUEST,
       {2, 9, 0, 6, 3, 4}},
      {"MD5 challenge while TLS is configured: Nak naming TLS", EAP_TYPE_TLS, {1, 9, 0, 7, 4, 1, 0xAA},
       EAP_RESULT_REQUEST, {2, 9, 0, 6, 3, 13}},
      {"unknown method: Nak", EAP_TYPE_MD5, {1, 3, 0, 5, 99}, EAP_RESULT_REQUEST, {2, 3, 0, 6, 3, 4}},
      {"a Nak request gets nothing", EAP_TYPE_MD5, {1, 3, 0, 5, 3}, EAP_RESULT_REQUEST, {}},
      {"Success before the method ran is not believed", EAP_TYPE_MD5, {3, 1, 0, 4}, -1, {}},
      {"Failure is taken", EAP_TYPE_MD5, {4, 1, 0, 4}, EAP_RESULT_FAILURE, {}},
      {"a Response is an error", EAP_TYPE_MD5, {2, 1, 0, 5, 1}, -1, {}},
      {"length field below the header", EAP_TYPE_MD5, {1, 1, 0, 3, 1}, -1, {}},
      {"length field beyond the bytes received", EAP_TYPE_MD5, {1, 1, 0, 9, 1}, -1, {}},
      {"MD5 value size beyond the packet", EAP_TYPE_MD5, {1, 1, 0, 8, 4, 16, 1, 2}, -1, {}},
      {"Request without a type", EAP_TYPE_MD5, {1, 1, 0, 4}, -1, {}},
      {"unknown code is ignored", EAP_TYPE_MD5, {9, 1, 0, 4}, EAP_RESULT_REQUEST, {}},
  };
  set_credentials_prompt(Prompt);
  for (const Case& c : cases) {
    Entity entity(c.configured);
    Bytes reply;
    EXPECT_EQ(entity.Decode(c.packet, &reply), c.result) << c.why;
    EXPECT_EQ(reply, c.reply) << c.why;
  }
  set_credentials_prompt(nullptr);
}

TEST(EapCore, PaddingAfterThePacketIsNotPartOfIt) {
  set_credentials_prompt(Prompt);
  Entity entity(EAP_TYPE_MD5);
  Bytes reply;
  ASSERT_EQ(entity.Decode({1, 7, 0, 5, 1, 0, 0, 0, 0, 0, 0}, &reply), EAP_RESULT_IDENTITY);
  EXPECT_EQ(reply, (Bytes{2, 7, 0, 10, 1, 'a', 'l', 'i', 'c', 'e'}));
  set_credentials_prompt(nullptr);
}

TEST(EapCore, ResentRequestGetsTheSameResponseWithoutPromptingAgain) {
  set_credentials_prompt(Prompt);
  g_prompts = 0;
  Entity entity(EAP_TYPE_MD5);
  Bytes first, second, next;
  ASSERT_EQ(entity.Decode({1, 7, 0, 5, 1}, &first), EAP_RESULT_IDENTITY);
  ASSERT_EQ(entity.Decode({1, 7, 0, 5, 1}, &second), EAP_RESULT_IDENTITY);
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_prompts, 1);
  // A new identifier is a new request (not authorised yet: prompted again).
  ASSERT_EQ(entity.Decode({1, 8, 0, 5, 1}, &next), EAP_RESULT_IDENTITY);
  EXPECT_EQ(g_prompts, 2);
  // Authorised: the stored user name without a prompt.
  entity.suppStatus = 1;
  ASSERT_EQ(entity.Decode({1, 9, 0, 5, 1}, &next), EAP_RESULT_IDENTITY);
  EXPECT_EQ(g_prompts, 2);
  set_credentials_prompt(nullptr);
}

// A prompt the user cancelled counts as an empty identity: no reply, result
// 1 (identity answered); only a stop of the supplicant gives result 5.
TEST(EapCore, CancelledCredentialsAnswerAnEmptyIdentityWithNothing) {
  set_credentials_prompt(CancelPrompt);
  for (const uint32_t stop : {0u, 1u}) {
    SCOPED_TRACE(stop);
    Entity entity(EAP_TYPE_MD5);
    entity.cancel = stop;
    Bytes reply;
    EXPECT_EQ(entity.Decode({1, 7, 0, 5, 1}, &reply), stop ? EAP_RESULT_CANCELLED : EAP_RESULT_IDENTITY);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(entity.receivedId, 7u);
  }
  set_credentials_prompt(nullptr);
}

TEST(EapCore, BuildEapWithoutTypeWritesAFourByteHeader) {
  uint8_t out[8];
  uint32_t n = 0;
  const uint8_t payload[] = {0xAB};
  build_eap(3, 5, 0, 1, payload, out, &n);
  EXPECT_EQ(Bytes(out, out + n), (Bytes{3, 5, 0, 5, 0xAB}));
}

TEST(ConfigFile, KeysAsTheScanReadsThem) {
  char path[] = "/tmp/tamsoguard-config-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string longKey(80, 'k');
  std::ofstream(path) << "net:id = alice\nglued:id=bob\nNET:id = carol\n" << longKey << " = x\nsplit:id =dave\n"
                      << "last:id = " << std::string(79, 'v') << "\n";
  close(fd);
  struct Case {
    const char* key;
    int result;
    std::string value;
  } cases[] = {
      {"net:id", 0, "alice"},
      {"glued:id", -1, ""},   // key, "=" and value without blanks do not match
      {"NET:id", 0, "carol"}, // case-sensitive: its own entry
      {"net:cert", -1, ""},
      {"split:id", 0, "dave"},
      {"last:id", 0, std::string(79, 'v')},
  };
  for (const Case& c : cases) {
    char value[80] = {};
    EXPECT_EQ(config_read_value(path, c.key, value), c.result) << c.key;
    if (c.result == 0) {
      EXPECT_EQ(std::string(value), c.value) << c.key;
    }
  }
  EXPECT_EQ(config_read_value(path, longKey.c_str(), nullptr), -1);
  std::remove(path);
}

TEST(EapolDecode, FramesTooShortOrMalformedAreDropped) {
  EapolContext context(nullptr);
  std::vector<uint8_t> out;
  std::vector<uint8_t> frame(17, 0);
  EXPECT_EQ(eapol_decode_packet(&context, frame.data(), 17, &out), 0);
  EXPECT_TRUE(out.empty());
  // An EAPOL-Key frame shorter than a key descriptor.
  std::vector<uint8_t> key(18 + 20, 0);
  key[14] = 1;
  key[15] = EAPOL_KEY;
  key[17] = 20;
  EXPECT_EQ(eapol_decode_packet(&context, key.data(), static_cast<uint32_t>(key.size()), &out), -1);
  EXPECT_EQ(context.rxKey, 0u);
  // A body length beyond the frame.
  std::vector<uint8_t> longer(18, 0);
  longer[17] = 10;
  EXPECT_EQ(eapol_decode_packet(&context, longer.data(), 18, &out), 0);
  EXPECT_EQ(context.reqAuth + context.reqId, 0u);
  // EAPOL-Start and Logoff from the authenticator are errors.
  for (uint8_t type : {EAPOL_START, EAPOL_LOGOFF}) {
    std::vector<uint8_t> f(18, 0);
    f[15] = type;
    EXPECT_EQ(eapol_decode_packet(&context, f.data(), 18, &out), -1);
  }
}

// The PAE actions run at every cycle while in the state, not only on entry:
// CONNECTING counts another start each cycle without limit, ACQUIRED and
// AUTHENTICATING take the received identifier each cycle, and EAP Success
// from CONNECTING or ACQUIRED goes straight to AUTHENTICATED.
TEST(EapolPae, ActionsRunAtEveryCycleWhileInTheState) {
  EapolContext c(nullptr);
  c.initialize = 1;
  const auto cycle = [&] {
    EXPECT_EQ(eapol_pae_do_state(&c), 0);
    EXPECT_EQ(eapol_pae_transition_state(&c), 0);
  };
  cycle();  // DISCONNECTED's action moves straight to CONNECTING
  EXPECT_EQ(c.paeState, PAE_CONNECTING);
  EXPECT_EQ(c.previousId, 256u);
  EXPECT_EQ(c.startCount, 0u);
  for (uint32_t n = 1; n <= 5; ++n) {
    cycle();
    EXPECT_EQ(c.paeState, PAE_CONNECTING);
    EXPECT_EQ(c.startCount, n);
    EXPECT_EQ(c.startWhen, c.startPeriod);
    EXPECT_TRUE(c.startDue);  // the worker sends another EAPOL-Start in this cycle
    c.startDue = false;       // as the worker does when it builds it
  }
  c.reqId = 1;  // a Request/Identity was decoded
  EXPECT_EQ(eapol_pae_transition_state(&c), 0);
  EXPECT_EQ(c.paeState, PAE_ACQUIRED);
  for (uint32_t id : {7u, 8u}) {
    c.receivedId = id;
    c.authWhile = 0;
    EXPECT_EQ(eapol_pae_do_state(&c), 0);
    EXPECT_EQ(c.previousId, id);
    EXPECT_EQ(c.authWhile, c.authPeriod);
    EXPECT_EQ(c.startCount, 0u);
  }
  c.reqAuth = 1;  // a method request
  EXPECT_EQ(eapol_pae_transition_state(&c), 0);
  EXPECT_EQ(c.paeState, PAE_AUTHENTICATING);
  c.eapFail = 1;  // after a failure the identifier is forgotten each cycle
  c.receivedId = 9;
  EXPECT_EQ(eapol_pae_do_state(&c), 0);
  EXPECT_EQ(c.previousId, 256u);
  EXPECT_EQ(c.paeState, PAE_AUTHENTICATING);
  for (uint32_t from : {uint32_t{PAE_CONNECTING}, uint32_t{PAE_ACQUIRED}}) {
    c.paeState = from;
    c.eapSuccess = 1;
    EXPECT_EQ(eapol_pae_transition_state(&c), 0);
    EXPECT_EQ(c.paeState, PAE_AUTHENTICATED) << from;
    EXPECT_EQ(eapol_pae_do_state(&c), 0);
    EXPECT_EQ(c.suppStatus.load(), 1u);
    EXPECT_EQ(c.eapSuccess, 0u);
  }
  c.paeState = 9;
  EXPECT_EQ(eapol_pae_do_state(&c), -1);
}

}  // namespace
