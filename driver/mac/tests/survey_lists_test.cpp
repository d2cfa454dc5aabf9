// The survey's lists: frames heard while scanning fill the ScanList (new
// BSS, known BSS, hidden SSID learned from a probe response, the full
// list), the merge into the AgedBssList with its ageing, and the BSSID-list
// query answering from the ReportedBssList in both entry formats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/bssid_list.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

using Bytes = std::vector<UCHAR>;

// A beacon (0x80) or probe response (0x50) of BSSID 02:00:00:00:00:<id>.
Bytes Frame(UCHAR fc, UCHAR id, const std::string& ssid, UCHAR channel, USHORT cap = 0x0001) {
  Bytes f(36, 0);
  f[0] = fc;
  const UCHAR bssid[6] = {2, 0, 0, 0, 0, id};
  std::copy(bssid, bssid + 6, f.begin() + 10);
  std::copy(bssid, bssid + 6, f.begin() + 16);
  f[32] = 100;
  f[34] = static_cast<UCHAR>(cap);
  f[35] = static_cast<UCHAR>(cap >> 8);
  f.push_back(0);
  f.push_back(static_cast<UCHAR>(ssid.size()));
  f.insert(f.end(), ssid.begin(), ssid.end());
  const UCHAR rest[] = {1, 4, 0x82, 0x84, 0x0B, 0x16, 3, 1, channel};
  f.insert(f.end(), rest, rest + sizeof rest);
  return f;
}

class SurveyLists : public testing::Test {
 protected:
  void SetUp() override {
    a_ = std::make_unique<AdapterContext>();
    a_->MlmeState = kMlmeStateActiveScan;
    a_->CurrentWirelessMode = 4;
    a_->TunedChannel = 1;
    a_->IndicateHiddenAP = 1;
    for (UCHAR c = 1; c <= 11; ++c) a_->Survey.VisitOrder[c - 1] = c;
    a_->Survey.ChannelCount = 11;
  }
  BOOLEAN Hear(const Bytes& f) {
    Rfd record{};
    record.Data = const_cast<UCHAR*>(f.data());
    return MacUpdateScanList(a_.get(), f.data(), static_cast<ULONG>(f.size()), &record);
  }
  // One survey's end: what was heard merged, the lists copied.
  void Merge() {
    MacMergeAgedBssList(a_.get(), a_->ScanList, a_->ScanListCount);
    a_->ReportedBssListCount = static_cast<UCHAR>(MacCopyBssList(a_->ReportedBssList, a_->AgedBssList, a_->AgedBssListCount));
    a_->ScanListCount = 0;
  }
  std::string Aged() {
    std::string out;
    for (ULONG i = 0; i < a_->AgedBssListCount; ++i) {
      out += std::to_string(a_->AgedBssList[i].Bssid[5]) + ":" + std::to_string(a_->AgedBssAge[i]) + " ";
    }
    return out;
  }
  std::unique_ptr<AdapterContext> a_;
};

TEST_F(SurveyLists, FramesHeardWhileScanningFillTheScanList) {
  EXPECT_TRUE(Hear(Frame(0x80, 1, "alpha", 1)));
  EXPECT_TRUE(Hear(Frame(0x80, 1, "alpha", 1))) << "the same BSS again";
  EXPECT_TRUE(Hear(Frame(0x80, 1, "alpha", 6))) << "the same BSSID on another channel";
  EXPECT_FALSE(Hear(Frame(0x80, 2, "far", 40))) << "a channel outside the survey's list";
  EXPECT_EQ(a_->ScanListCount, 2);

  // A hidden AP: its beacon has an empty SSID, its probe response the name.
  EXPECT_TRUE(Hear(Frame(0x80, 3, "", 11)));
  EXPECT_EQ(a_->ScanList[2].SsidHolder.Length, 0);
  EXPECT_TRUE(Hear(Frame(0x50, 3, "hidden-net", 11)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a_->ScanList[2].Ssid), a_->ScanList[2].SsidHolder.Length), "hidden-net");
  EXPECT_EQ(a_->ScanList[2].HiddenSsid, 0);
  EXPECT_TRUE(Hear(Frame(0x80, 3, "", 11))) << "its next beacon keeps the learned name";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a_->ScanList[2].Ssid), a_->ScanList[2].SsidHolder.Length), "hidden-net");

  // Outside a scanning state nothing is added.
  a_->MlmeState = kMlmeStateIdle;
  EXPECT_TRUE(Hear(Frame(0x80, 4, "late", 1)));
  EXPECT_EQ(a_->ScanListCount, 3);
  a_->MlmeState = kMlmeStateActiveScan;

  // With FilterHiddenAP a beacon without a name is dropped.
  a_->FilterHiddenAP = 1;
  EXPECT_FALSE(Hear(Frame(0x80, 5, " ", 1)));
  a_->FilterHiddenAP = 0;

  // The hundred-and-first BSS is not listed.
  for (UCHAR id = 10; a_->ScanListCount < kBssListEntries; ++id) ASSERT_TRUE(Hear(Frame(0x80, id, "n", 2)));
  EXPECT_FALSE(Hear(Frame(0x80, 250, "one-too-many", 2)));
  EXPECT_EQ(a_->ScanListCount, kBssListEntries);
  // A frame too short for its fixed fields is not an entry.
  EXPECT_FALSE(Hear(Bytes(30, 0x80)));
}

TEST_F(SurveyLists, EntriesNotHeardAgeOutAtTheFourthSurvey) {
  Hear(Frame(0x80, 1, "one", 1));
  Hear(Frame(0x80, 2, "two", 6));
  Merge();
  EXPECT_EQ(Aged(), "1:4 2:4 ");
  Hear(Frame(0x80, 2, "two", 11));  // heard again, on another channel
  Merge();
  EXPECT_EQ(Aged(), "2:4 1:2 ") << "heard first, then the older entries at half their age";
  Merge();
  EXPECT_EQ(Aged(), "2:2 1:1 ");
  Merge();
  EXPECT_EQ(Aged(), "2:1 1:0 ");
  Merge();
  EXPECT_EQ(Aged(), "2:0 ") << "not heard in four surveys: gone";
  EXPECT_EQ(a_->ReportedBssListCount, 1);
  Merge();
  EXPECT_EQ(Aged(), "");
  // The hang check's halving keeps entries.
  Hear(Frame(0x80, 7, "seven", 1));
  Merge();
  MacHalveBssAges(a_.get());
  MacHalveBssAges(a_.get());
  MacHalveBssAges(a_.get());
  EXPECT_EQ(Aged(), "7:0 ");
}

struct ListAnswer {
  NDIS_STATUS status;
  ULONG written, needed;
  Bytes bytes;
};

ListAnswer QueryList(AdapterContext* a, ULONG length) {
  ListAnswer r{};
  r.bytes.assign(length, 0xEE);
  r.status = MpQueryInformation(a, OID_802_11_BSSID_LIST, length ? r.bytes.data() : nullptr, length, &r.written,
                                &r.needed);
  return r;
}

ULONG U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<ULONG>(b[at + 3]) << 24; }

TEST_F(SurveyLists, BssidListInBothEntryFormats) {
  Hear(Frame(0x80, 1, "alpha", 6, 0x0011));
  Hear(Frame(0x80, 2, " ", 11, 0x0002));
  Merge();
  ASSERT_EQ(a_->ReportedBssListCount, 2);

  // 104-byte entries: room for one more than listed.
  EXPECT_EQ(QueryList(a_.get(), 315).status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(QueryList(a_.get(), 315).needed, 316u);
  ListAnswer r = QueryList(a_.get(), 316);
  ASSERT_EQ(r.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(r.written, 316u);
  EXPECT_EQ(U32(r.bytes, 0), 2u);
  const size_t e0 = 4, e1 = 4 + 104;
  EXPECT_EQ(U32(r.bytes, e0), 104u);
  EXPECT_EQ(Bytes(r.bytes.begin() + e0 + 4, r.bytes.begin() + e0 + 10), (Bytes{2, 0, 0, 0, 0, 1}));
  EXPECT_EQ(U32(r.bytes, e0 + 12), 5u);
  EXPECT_EQ(std::string(r.bytes.begin() + e0 + 16, r.bytes.begin() + e0 + 21), "alpha");
  EXPECT_EQ(U32(r.bytes, e0 + 48), 1u) << "privacy";
  EXPECT_EQ(U32(r.bytes, e0 + 60), 32u);
  EXPECT_EQ(U32(r.bytes, e0 + 64), 100u) << "beacon period";
  EXPECT_EQ(U32(r.bytes, e0 + 72), 2437000u) << "channel 6 in kHz";
  EXPECT_EQ(U32(r.bytes, e0 + 92), 1u) << "infrastructure";
  EXPECT_EQ(Bytes(r.bytes.begin() + e0 + 96, r.bytes.begin() + e0 + 100), (Bytes{0x82, 0x84, 0x0B, 0x16}));
  // The hidden IBSS: SSID length 1, one zero byte, ad hoc.
  EXPECT_EQ(U32(r.bytes, e1 + 12), 1u);
  EXPECT_EQ(r.bytes[e1 + 16], 0);
  EXPECT_EQ(U32(r.bytes, e1 + 72), 2462000u);
  EXPECT_EQ(U32(r.bytes, e1 + 92), 0u);

  a_->IndicateHiddenAP = 0;
  r = QueryList(a_.get(), 316);
  EXPECT_EQ(U32(r.bytes, 0), 1u) << "the hidden network left out";
  EXPECT_EQ(r.written, 212u);
  a_->IndicateHiddenAP = 1;

  a_->WirelessMode4ScanList = 4;  // 802.11b/g networks only: none here
  EXPECT_EQ(U32(QueryList(a_.get(), 316).bytes, 0), 0u);
  a_->WirelessMode4ScanList = 2;
  EXPECT_EQ(U32(QueryList(a_.get(), 316).bytes, 0), 2u);
  a_->WirelessMode4ScanList = 8;
  EXPECT_EQ(U32(QueryList(a_.get(), 316).bytes, 0), 0u);
  a_->WirelessMode4ScanList = 0;

  // Extended entries: each carries the frame body as its elements.
  a_->BssidListExFormat = 1;
  const ULONG body0 = a_->ReportedBssList[0].FrameBodyHolder.Length;
  const ULONG body1 = a_->ReportedBssList[1].FrameBodyHolder.Length;
  const ULONG needed = 4 + 120 * 3 + body0 + body1;
  EXPECT_EQ(QueryList(a_.get(), needed - 1).needed, needed);
  r = QueryList(a_.get(), needed);
  ASSERT_EQ(r.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(U32(r.bytes, 0), 2u);
  const ULONG len0 = U32(r.bytes, 4);
  EXPECT_EQ(len0 % 4, 0u);
  EXPECT_GE(len0, 116 + body0);
  EXPECT_EQ(U32(r.bytes, 4 + 56), 1u) << "802.11b: DS";
  EXPECT_EQ(U32(r.bytes, 4 + 112), body0);
  // The element block is the frame from its timestamp on: the beacon
  // interval 8 bytes in, the SSID element behind the fixed fields.
  EXPECT_EQ(r.bytes[4 + 116 + 8], 100);
  EXPECT_EQ(std::string(r.bytes.begin() + 4 + 116 + 14, r.bytes.begin() + 4 + 116 + 19), "alpha");
  EXPECT_EQ(r.written, 4 + len0 + U32(r.bytes, 4 + len0));

  a_->DisassociatedByRequest = 1;
  r = QueryList(a_.get(), needed);
  EXPECT_EQ(U32(r.bytes, 0), 0u);
  EXPECT_EQ(r.written, 4u);
}

TEST(SignalScale, RssiPercentAndChannelFrequencies) {
  auto a = std::make_unique<AdapterContext>();
  const std::pair<ULONG, ULONG> percent[] = {{94, 100}, {93, 93}, {70, 76}, {4, 24}, {2, 15}, {200, 100}};
  for (auto [s, p] : percent) EXPECT_EQ(MpSignalToRssiPercent(a.get(), s), p) << s;
  // IEEE 802.11 channel centre frequencies.
  const std::pair<ULONG, ULONG> mhz[] = {{1, 2412}, {6, 2437}, {13, 2472}, {14, 2484}, {36, 5180}, {165, 5825}, {184, 4920}};
  for (auto [c, f] : mhz) EXPECT_EQ(MpChannelToMhz(a.get(), c), f) << c;
}

}  // namespace
