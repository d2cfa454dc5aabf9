// The receive replay check under TKIP and CCMP, as a table of frames in
// arrival order: a frame is accepted when its TSC or PN counts above the
// last one accepted under the same key (the IV's key id) and the same
// priority (the TID of a QoS data frame, whose IV follows the QoS control
// field; frames without QoS control have a priority of their own);
// anything else is a replay, dropped and counted. A key's receive
// sequence counter, when the key comes with one, is where its counters
// start.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/security/security_frame.h"
#include "driver/miniport/core/adapter.h"

namespace {

struct Arrival {
  const char* why;
  bool group;     // address 1 a group address (the group key's frames)
  int tid;        // -1: a data frame without QoS control
  UCHAR keyId;
  ULONGLONG counter;
  bool accepted;
};

// A protected FromDS data frame's header and IV: the counter in the
// extended IV as TKIP (TSC1, seed byte, TSC0, key id, TSC2-5) or CCMP
// (PN0, PN1, 0, key id, PN2-5) writes it.
std::vector<UCHAR> Frame(ULONG Cipher, const Arrival& f) {
  std::vector<UCHAR> m = {static_cast<UCHAR>(f.tid < 0 ? 0x08 : 0x88), 0x42, 0, 0};
  const UCHAR card[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  const UCHAR ap[6] = {0x02, 0xAA, 0x00, 0x00, 0x00, 0x01};
  for (int i = 0; i < 6; ++i) m.push_back(f.group ? 0xFF : card[i]);
  m.insert(m.end(), ap, ap + 6);
  m.insert(m.end(), ap, ap + 6);
  m.insert(m.end(), {0x10, 0x00});
  if (f.tid >= 0) m.insert(m.end(), {static_cast<UCHAR>(f.tid), 0x00});
  const ULONGLONG c = f.counter;
  const UCHAR key = static_cast<UCHAR>(f.keyId << 6 | 0x20);
  const UCHAR high[4] = {static_cast<UCHAR>(c >> 16), static_cast<UCHAR>(c >> 24), static_cast<UCHAR>(c >> 32),
                         static_cast<UCHAR>(c >> 40)};
  if (Cipher == CipherTkip) {
    const UCHAR tsc1 = static_cast<UCHAR>(c >> 8);
    m.insert(m.end(), {tsc1, static_cast<UCHAR>((tsc1 | 0x20) & 0x7F), static_cast<UCHAR>(c), key});
  } else {
    m.insert(m.end(), {static_cast<UCHAR>(c), static_cast<UCHAR>(c >> 8), 0x00, key});
  }
  m.insert(m.end(), high, high + 4);
  m.resize(m.size() + 32, 0x5A);  // a body
  return m;
}

std::unique_ptr<AdapterContext> Card(ULONG Cipher) {
  auto a = std::make_unique<AdapterContext>();
  a->WpaEnabled = 1;
  a->EncAlgorithm = Cipher;
  a->GroupCipher = Cipher;
  a->DataEncAlg = 1;
  return a;
}

void Play(AdapterContext* a, ULONG Cipher, const std::vector<Arrival>& arrivals) {
  ULONG replays = 0;
  for (const Arrival& f : arrivals) {
    SCOPED_TRACE(f.why);
    const std::vector<UCHAR> m = Frame(Cipher, f);
    EXPECT_EQ(SecRxCounterAccept(a, m.data()) != FALSE, f.accepted);
    if (!f.accepted) ++replays;
    EXPECT_EQ(a->RxReplaysDropped, replays);
  }
}

TEST(SecurityReplayTest, CountersArePerKeyAndPriority) {
  const std::vector<Arrival> arrivals = {
      {"the first pairwise frame", false, -1, 0, 0x010000, true},
      {"the same counter again", false, -1, 0, 0x010000, false},
      {"an older counter", false, -1, 0, 0x00FFFF, false},
      {"TID 3 counts on its own", false, 3, 0, 0x000005, true},
      {"TID 3 again", false, 3, 0, 0x000005, false},
      {"TID 4 below TID 3", false, 4, 0, 0x000001, true},
      {"TID 3 above its last", false, 3, 0, 0x000006, true},
      {"the group key counts on its own", true, -1, 1, 0x000002, true},
      {"the group key's older counter", true, -1, 1, 0x000001, false},
      {"a counter above 32 bits", false, -1, 0, 0x0000A0000000ULL, true},
      {"the pairwise key's next", false, -1, 0, 0x0000A0000001ULL, true},
  };
  for (ULONG cipher : {ULONG{CipherTkip}, ULONG{CipherCcmp}}) {
    SCOPED_TRACE(cipher == CipherTkip ? "TKIP" : "CCMP");
    auto a = Card(cipher);
    Play(a.get(), cipher, arrivals);
  }
}

TEST(SecurityReplayTest, ANewKeyStartsAfreshOrFromItsReceiveSequenceCounter) {
  for (ULONG cipher : {ULONG{CipherTkip}, ULONG{CipherCcmp}}) {
    SCOPED_TRACE(cipher == CipherTkip ? "TKIP" : "CCMP");
    auto a = Card(cipher);
    Play(a.get(), cipher, {{"before the new key", true, -1, 2, 0x000900, true}});
    SecResetRxCounters(a.get(), 2);
    SecSeedRxCounters(a.get(), 1, 0x000000000500ULL);
    Play(a.get(), cipher, {
                              {"a new key: anything counts", true, -1, 2, 0x000001, true},
                              {"at the key's RSC", true, -1, 1, 0x000500, false},
                              {"below the key's RSC", true, 3, 1, 0x0004FF, false},
                              {"above the key's RSC", true, -1, 1, 0x000501, true},
                              {"above it under a TID", true, 5, 1, 0x000501, true},
                          });
  }
}

}  // namespace
