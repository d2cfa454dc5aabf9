// The receive path's CKIP MIC check of a reassembled code-5 MSDU: the
// fragments taken together, the key of the IV's key id, the MIC field
// compared with the CMIC that the second implementation in Python
// (ckip_reference.py) computes for the same key, addresses and body; and
// no check while the CKIP MIC is switched off.
#include <gtest/gtest.h>

#include "driver/mac/security/security_frame.h"
#include "driver/mac/tests/ckip_reference.h"
#include "driver/miniport/rx/rx_ring.h"
#include "driver/miniport/tests/started_card_fixture.h"

namespace miniport_testing {
namespace {

const Bytes kKey = Hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
const Bytes kDa = Hex("020000000002");     // address 1 of a FromDS frame
const Bytes kBssid = Hex("020000000001");  // address 2
const Bytes kSa = Hex("0a0b0c0d0e0f");     // address 3

// The body from the CKIP SNAP header: SNAP, the MIC field, the sequence
// number, the EtherType and the data.
Bytes Body(const Bytes& snap, const Bytes& mic) {
  return Concat({snap, mic, Hex("00000006 0800"), Text("a payload that crosses a fragment edge")});
}

class CkipMicTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    NDIS_STATUS status;
    NdisAllocateBufferPool(&status, &pool_, 8);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  }
  void TearDown() override {
    for (PNDIS_BUFFER b : buffers_) NdisFreeBuffer(b);
    if (pool_ != nullptr) NdisFreeBufferPool(pool_);
    StartedCardFixture::TearDown();
  }
  // The frame (header, IV with `keyId`, body) held in Rfds cut at `cut`
  // (0: one Rfd); the result of the check.
  BOOLEAN Check(const Bytes& body, UCHAR keyId, size_t cut) {
    for (PNDIS_BUFFER b : buffers_) NdisFreeBuffer(b);
    buffers_.clear();
    frame_ = Concat({Hex("0802 0000"), kDa, kBssid, kSa, Hex("1000"), Hex("000102"),
                     Bytes{static_cast<uint8_t>(keyId << 6)}, body});
    const size_t first = cut == 0 ? frame_.size() : cut;
    Rfd* previous = nullptr;
    for (size_t at = 0, i = 0; at < frame_.size(); ++i) {
      const size_t length = i == 0 ? first : frame_.size() - at;
      Rfd& r = rfds_[i];
      r = Rfd{};
      NDIS_STATUS status;
      NdisAllocateBuffer(&status, &r.Buffer, pool_, frame_.data() + at, static_cast<UINT>(length));
      EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
      if (r.Buffer == nullptr) return FALSE;
      buffers_.push_back(r.Buffer);
      r.Data = frame_.data() + at;
      r.DataLength = static_cast<USHORT>(length);
      if (previous != nullptr) previous->ChainNext = &r;
      previous = &r;
      at += length;
    }
    rfds_[0].FrameLength = static_cast<ULONG>(frame_.size());
    return SecVerifyCkipMic(Adapter(), &rfds_[0]);
  }

  NDIS_HANDLE pool_ = nullptr;
  std::vector<PNDIS_BUFFER> buffers_;
  Bytes frame_;
  Rfd rfds_[2];
};

TEST_F(CkipMicTest, TheMicFieldIsCheckedAgainstTheSecondImplementation) {
  const Bytes ckipSnap = Hex("aaaa0300 40960002");
  const Bytes plainSnap = Hex("aaaa03000000 0000");
  const std::vector<std::string> answers = Reference({
      "mic " + HexText(kKey) + " " + HexText(kDa) + " " + HexText(kSa) + " " + HexText(Body(ckipSnap, Bytes(4))),
      "mic " + HexText(kKey) + " " + HexText(kDa) + " " + HexText(kSa) + " " + HexText(Body(plainSnap, Bytes(4))),
  });
  ASSERT_EQ(answers.size(), 2u) << "the Python implementation did not run";
  ASSERT_EQ(answers[1], "refused");
  const Bytes mic = Hex(answers[0]);
  const Bytes good = Body(ckipSnap, mic);
  Bytes changed = good;
  changed.back() ^= 0x01;

  AdapterContext* a = Adapter();
  for (KeyRecord& k : a->KeyRecords) k.Length = 0;
  std::copy(kKey.begin(), kKey.end(), a->KeyBuffers[1]);
  a->KeyRecords[1] = {a->KeyBuffers[1], 16};
  struct Case {
    const char* why;
    UCHAR micOn;
    const Bytes* body;
    UCHAR keyId;
    size_t cut;
    BOOLEAN verified;
  };
  const Case cases[] = {
      {"the right MIC", 1, &good, 1, 0, TRUE},
      {"the right MIC, the body in two fragments", 1, &good, 1, 50, TRUE},
      {"a data byte changed", 1, &changed, 1, 0, FALSE},
      {"a data byte changed, in two fragments", 1, &changed, 1, 50, FALSE},
      {"the key id of no key", 1, &good, 2, 0, FALSE},
      {"no CKIP SNAP header", 1, nullptr, 1, 0, FALSE},
      {"MIC switched off: no check", 0, &changed, 1, 0, TRUE},
  };
  const Bytes plain = Body(plainSnap, mic);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    a->CkipMicOn = c.micOn;
    SecResetRxCounters(a, 1);  // each case the first frame under the key: no replay
    EXPECT_EQ(Check(c.body != nullptr ? *c.body : plain, c.keyId, c.cut), c.verified);
  }
  a->CkipMicOn = 0;
}

}  // namespace
}  // namespace miniport_testing
