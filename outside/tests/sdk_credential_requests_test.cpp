// The SDK's credential requests to a port, answered through the acCred
// calls as the library answers them: an answer counts only once the
// request is completed, only on the port and the kind it was put to, and a
// closed request takes no answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/sdk/acauth.h"
#include "outside/sdk/sdk_state.h"

namespace {

using acsdk::CredentialAnswer;

constexpr acPort kPort = 7, kOtherPort = 8;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SdkCredentialRequestsTest, AnAnswerCountsOnceCompletedAndOnlyOnItsPortAndKind) {
  acCredential identity = 0, password = 0;
  ASSERT_EQ(acIdentityCreate(&identity, "alice", 5), AC_OK);
  ASSERT_EQ(acPasswordCreate(&password, "secret", 6), AC_OK);

  const uint32_t asked = acsdk::PutCredentialRequest(kPort, acsdk::kCredRequestIdentity, 0, 0);
  CredentialAnswer answer;
  EXPECT_EQ(acCredDeferred(kPort, asked), AC_OK);
  EXPECT_EQ(acCredIdentity(kOtherPort, asked, identity), AC_ERR_NOT_FOUND) << "another port's request";
  EXPECT_EQ(acCredPassword(kPort, asked, password), AC_ERR_INVALID_ARGUMENT) << "a password for an identity";
  EXPECT_EQ(acCredIdentity(kPort, asked, 0x7FFFFFFF), AC_ERR_INVALID_ARGUMENT) << "no such object";
  EXPECT_EQ(acCredIdentity(kPort, asked, identity), AC_OK);
  EXPECT_FALSE(acsdk::TakeCredentialAnswer(kPort, asked, answer)) << "not completed yet";
  // The library may destroy the object as soon as it has answered.
  EXPECT_EQ(acIdentityDestroy(&identity), AC_OK);
  EXPECT_EQ(acCredComplete(kPort, asked), AC_OK);
  ASSERT_TRUE(acsdk::TakeCredentialAnswer(kPort, asked, answer));
  EXPECT_EQ(answer.identity, Bytes("alice"));
  EXPECT_TRUE(answer.password.empty());
  // Taken: the request is closed.
  EXPECT_EQ(acCredComplete(kPort, asked), AC_ERR_NOT_FOUND);
  EXPECT_FALSE(acsdk::TakeCredentialAnswer(kPort, asked, answer));

  const uint32_t methods = acsdk::PutCredentialRequest(kPort, acsdk::kCredRequestEapMethods, 0, 6);
  EXPECT_NE(methods, asked);
  int32_t proposal[2] = {-1, -1};
  EXPECT_EQ(acCredGetEapMethod(kPort, methods, proposal, 0), AC_OK);
  EXPECT_EQ(proposal[0], 0);
  EXPECT_EQ(proposal[1], 6);
  EXPECT_EQ(acCredGetEapMethod(kPort, methods, proposal, 1), AC_ERR_NOT_FOUND) << "no inner method";
  const int32_t md5[2] = {0, 4};
  EXPECT_EQ(acCredEapMethods(kPort, methods, md5, 0), AC_ERR_INVALID_ARGUMENT) << "no pair";
  EXPECT_EQ(acCredEapMethods(kPort, methods, md5, 1), AC_OK);
  EXPECT_EQ(acCredComplete(kPort, methods), AC_OK);
  ASSERT_TRUE(acsdk::TakeCredentialAnswer(kPort, methods, answer));
  EXPECT_TRUE(answer.methodGiven);
  EXPECT_EQ(answer.method[0], 0);
  EXPECT_EQ(answer.method[1], 4);

  // A request dropped (the exchange went on without it) takes no answer.
  const uint32_t dropped = acsdk::PutCredentialRequest(kPort, acsdk::kCredRequestPassword, 0, 0);
  acsdk::DropCredentialRequest(kPort, dropped);
  EXPECT_EQ(acCredPassword(kPort, dropped, password), AC_ERR_NOT_FOUND);
  EXPECT_EQ(acCredComplete(kPort, dropped), AC_ERR_NOT_FOUND);
  EXPECT_EQ(acPasswordDestroy(&password), AC_OK);
}

}  // namespace
