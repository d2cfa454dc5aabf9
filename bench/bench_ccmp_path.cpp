// The driver's software CCMP path per 1,500-byte frame: a card brought up
// by the initialise handler, associated to an access point, its pairwise
// AES-CCMP key installed through the key OIDs and the SwEncrypt and
// SwDecrypt settings on, so the driver itself encrypts every frame it
// sends and decrypts every frame it receives.
//   transmit: 1,500-byte packets through the send handler (classification,
//     headers, the copy into the coalesce buffer, CCMP with the next PN,
//     the descriptors and the kick) and the completion's ring walk, as the
//     transmit path benchmark;
//   receive: CCMP frames of the access point (1,500 bytes of payload,
//     FromDS, LLC/SNAP, a PN one above the last, encrypted ahead outside
//     the timing) through the receive ring walk: the replay check, the
//     decryption and the MIC, the conversion to 802.3 and the indication.
// The chip's part (finishing descriptors, writing received frames into the
// ring) runs inside the timing, as in the clear benchmarks. Before the runs
// the setup checks that a sent frame, read back from its descriptors'
// buffers, is protected and opens under the key, and that a received frame
// reaches the protocol decrypted; the runs check every packet completed and
// every frame indicated.
// Reported after the runs: the CPU time per frame as a share of the
// frame's air time at 54 Mb/s (CCMP's 16 bytes included).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/air_share_reporter.h"
#include "bench/associated_card.h"
#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/tests/oid_request.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/memory/physical_memory.h"

namespace {

using bench::kBssid;
using bench::kPayload;
constexpr UCHAR kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
constexpr UCHAR kKey[16] = {0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7,
                            0xc8, 0xc9, 0xca, 0xcb, 0xcc, 0xcd, 0xce, 0xcf};
constexpr size_t kHeader = 24;
constexpr size_t kSnap = 8;
constexpr size_t kMpdu = kHeader + kCcmpHeaderLength + kSnap + kPayload + kCcmpMicLength;
constexpr unsigned kPackets = 8;
// OID_802_11_AUTHENTICATION_MODE WPA2-PSK, OID_802_11_WEP_STATUS AES enabled.
constexpr ULONG kWpa2Psk = 7;
constexpr ULONG kAesEnabled = 6;

std::vector<UCHAR> Ulong(ULONG v) {
  std::vector<UCHAR> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

class Protocol : public kernel::BoundProtocol {
 public:
  void SendComplete(PNDIS_PACKET, NDIS_STATUS status) override {
    ++completed;
    if (status != NDIS_STATUS_SUCCESS) ++failed;
  }
  bool Receive(PNDIS_PACKET packet) override {
    ++received;
    if (!checkNext) return false;
    checkNext = false;
    std::vector<UCHAR> bytes;
    PNDIS_BUFFER buffer = nullptr;
    NdisQueryPacket(packet, nullptr, nullptr, &buffer, nullptr);
    for (; buffer != nullptr; NdisGetNextBuffer(buffer, &buffer)) {
      PVOID data = nullptr;
      UINT n = 0;
      NdisQueryBufferSafe(buffer, &data, &n, 0);
      bytes.insert(bytes.end(), static_cast<UCHAR*>(data), static_cast<UCHAR*>(data) + n);
    }
    lastIndicated = bytes;
    return false;
  }
  uint64_t completed = 0, failed = 0, received = 0;
  bool checkNext = false;
  std::vector<UCHAR> lastIndicated;
};

struct Card : bench::AssociatedCard {
  Card() : AssociatedCard("CCMP benchmark") {
    Associate(&protocol);
    using miniport_testing::Set;
    if (Set(miniport, OID_802_11_AUTHENTICATION_MODE, Ulong(kWpa2Psk)).status != NDIS_STATUS_SUCCESS ||
        Set(miniport, OID_802_11_WEP_STATUS, Ulong(kAesEnabled)).status != NDIS_STATUS_SUCCESS)
      Fail("the cipher modes were refused");
    // NDIS_802_11_KEY: length, index (transmit, pairwise), key length,
    // BSSID, the receive counter, the key.
    std::vector<UCHAR> record(32 + sizeof kKey, 0);
    const ULONG fields[3] = {static_cast<ULONG>(record.size()), 0xC0000000, sizeof kKey};
    std::memcpy(record.data(), fields, sizeof fields);
    std::memcpy(record.data() + 12, kBssid, 6);
    std::memcpy(record.data() + 32, kKey, sizeof kKey);
    if (Set(miniport, OID_802_11_ADD_KEY, record).status != NDIS_STATUS_SUCCESS) Fail("the key was refused");

    // The software settings, as a card whose key table cannot serve.
    NdisAcquireSpinLock(&adapter->AdapterLock);
    adapter->SwEncrypt = 1;
    adapter->SwDecrypt = 1;
    MpInstallDefaultKeys(adapter);
    NdisReleaseSpinLock(&adapter->AdapterLock);
    if (!SecAesExpandKey(kKey, 128, &aes)) Fail("no key schedule");
    MakePackets(kWired, kPayload, kPackets);
  }

  // The LLC/SNAP header and payload both directions carry.
  std::vector<UCHAR> Body() const {
    std::vector<UCHAR> b = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};
    b.insert(b.end(), ethernetFrame.begin() + bench::kEthernetHeader, ethernetFrame.end());
    return b;
  }

  // One packet sent and read back from its descriptors' buffers as the
  // chip would send it; true when it opens under the key into the body.
  bool SentFrameOpens() {
    TxQueue& ring = adapter->TxLowQueue;
    Tcb* t = ring.NextToUse;
    kernel::SendPackets(miniport, &packets[0], 1);
    std::vector<UCHAR> mpdu;
    for (USHORT k = 0; k < t->DescriptorCount; ++k) {
      const TxDescriptor& d = ring.Start[(t->FirstDescriptor + k) % ring.NumDescriptors];
      std::vector<UCHAR> piece(d.BufferLength & 0xFFF);
      if (!kernel::HostPhysicalMemory().Read(d.BufferAddress, piece.data(), static_cast<uint32_t>(piece.size())))
        return false;
      mpdu.insert(mpdu.end(), piece.begin(), piece.end());
    }
    FinishTransmits();
    CompleteTransmits();
    kernel::Clock::Get().WaitDispatcherIdle();
    if (mpdu.size() < kHeader + kCcmpHeaderLength + kCcmpMicLength || (mpdu[1] & 0x40) == 0) return false;
    std::vector<UCHAR> plain(mpdu.size() - kHeader - kCcmpHeaderLength - kCcmpMicLength);
    return SecCcmpDecrypt(&aes, mpdu.data(), kHeader, mpdu.size(), plain.data()) && plain == Body();
  }

  // The access point's next frame to the card: FromDS, Protected, a fresh
  // sequence number and a PN one above the last, encrypted under the key.
  void MakeReceived(UCHAR* f) {
    static const std::vector<UCHAR> body = Body();
    const UCHAR header[kHeader] = {0x08, 0x42, 0x00, 0x00};
    std::memcpy(f, header, 4);
    std::memcpy(f + 4, adapter->CurrentAddress, 6);
    std::memcpy(f + 10, kBssid, 6);
    std::memcpy(f + 16, kWired, 6);
    f[22] = static_cast<UCHAR>(sequence << 4);
    f[23] = static_cast<UCHAR>(sequence >> 4);
    sequence = (sequence + 1) & 0xFFF;
    SecCcmpWriteHeader(f + kHeader, ++pn, 0);
    std::memcpy(f + kHeader + kCcmpHeaderLength, body.data(), body.size());
    if (!SecCcmpEncrypt(&aes, f, kHeader, kMpdu - kCcmpMicLength, pn)) Fail("frame not encrypted");
  }

  // The chip's part: the next `count` frames made ahead, copied into the
  // ring.
  unsigned Fill(unsigned count) {
    return FillReceive(count, kMpdu, [this](UCHAR* f) {
      if (nextReady == ready.size()) MakeReady(1);
      std::memcpy(f, ready[nextReady++].data(), kMpdu);
    });
  }

  // The access point's encryption is not the card's work: its frames are
  // made ahead, `count` of them, and the ring gets copies.
  size_t ReadyLeft() const { return ready.size() - nextReady; }
  void MakeReady(size_t count) {
    ready.assign(count, std::vector<UCHAR>(kMpdu));
    for (auto& f : ready) MakeReceived(f.data());
    nextReady = 0;
  }

  // One frame received; true when the protocol got its payload decrypted.
  bool ReceivedFrameOpens() {
    protocol.checkNext = true;
    if (Fill(1) != 1) return false;
    WalkReceiveRing();
    std::vector<UCHAR> expected(adapter->CurrentAddress, adapter->CurrentAddress + 6);
    expected.insert(expected.end(), kWired, kWired + 6);
    expected.push_back(0x08);
    expected.push_back(0x00);
    expected.insert(expected.end(), ethernetFrame.begin() + bench::kEthernetHeader, ethernetFrame.end());
    return !protocol.checkNext && protocol.lastIndicated == expected;
  }

  Protocol protocol;
  AesContext aes;
  std::vector<std::vector<UCHAR>> ready;
  size_t nextReady = 0;
  unsigned sequence = 0;
  uint64_t pn = 0;
};

Card* TheCard() {
  static Card* card = [] {
    auto* c = new Card;  // one card for the run
    if (!c->SentFrameOpens()) c->Fail("a sent frame did not open under the key");
    if (!c->ReceivedFrameOpens()) c->Fail("a received frame did not reach the protocol decrypted");
    return c;
  }();
  return card;
}

double AirUs() { return bench::AirUs54M(kMpdu); }

void BM_CcmpTransmit1500(benchmark::State& state) {
  Card* card = TheCard();
  const unsigned batch = static_cast<unsigned>(state.range(0));
  const uint64_t before = card->protocol.completed;
  uint64_t sent = 0;
  for (auto _ : state) {
    kernel::SendPackets(card->miniport, card->packets.data(), batch);
    if (card->FinishTransmits() == 0) state.SkipWithError("nothing reached the ring");
    card->CompleteTransmits();
    sent += batch;
  }
  kernel::Clock::Get().WaitDispatcherIdle();
  if (card->protocol.completed - before != sent) state.SkipWithError("a packet was not completed once");
  if (card->protocol.failed != 0) state.SkipWithError("a packet failed");
  state.SetBytesProcessed(static_cast<int64_t>(sent * kPayload));
  state.counters["frames_per_iteration"] = batch;
  state.counters["air_us_54M"] = AirUs();
}
BENCHMARK(BM_CcmpTransmit1500)->Arg(1)->Arg(kPackets)->Unit(benchmark::kMicrosecond);

void BM_CcmpReceive1500(benchmark::State& state) {
  Card* card = TheCard();
  const unsigned batch = static_cast<unsigned>(state.range(0));
  const uint64_t before = card->protocol.received;
  uint64_t frames = 0;
  constexpr size_t kAhead = 4096;
  for (auto _ : state) {
    if (card->ReadyLeft() < batch) {
      state.PauseTiming();
      card->MakeReady(kAhead);
      state.ResumeTiming();
    }
    frames += card->Fill(batch);
    card->WalkReceiveRing();
  }
  if (card->protocol.received - before != frames) state.SkipWithError("a frame was not indicated");
  state.SetBytesProcessed(static_cast<int64_t>(frames * kPayload));
  state.counters["frames_per_iteration"] = batch;
  state.counters["air_us_54M"] = AirUs();
}
BENCHMARK(BM_CcmpReceive1500)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::AirShareReporter reporter("frames_per_iteration");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
