// The element search by frame kind, the header writer and appender, and
// the SSID and address predicates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"

namespace {

using Bytes = std::vector<UCHAR>;

// A frame of the kind: header, `fixed` bytes of fixed fields, then the elements.
Bytes Frame(UCHAR fc, const Bytes& fixed, const Bytes& elements) {
  // The 24 header bytes stay zero apart from the first frame control byte, which is how the rows
  // tell one frame kind from another.
  Bytes f(24, 0);
  f[0] = fc;
  f.insert(f.end(), fixed.begin(), fixed.end());
  f.insert(f.end(), elements.begin(), elements.end());
  return f;
}

// Gives the body's offset from the start of the frame, or -1 when Body is null. The body lies two
// bytes past its element's id: a beacon's first element starts at 24 + 12 = 36, so its body is at
// 38.
LONG FoundAt(const Bytes& f, UCHAR id, ULONG kind = kVendorAny) {
  const InfoElement e = MacFindInfoElement(f.data(), static_cast<ULONG>(f.size()), id, kind);
  return e.Body == nullptr ? -1 : static_cast<LONG>(e.Body - f.data());
}

TEST(InfoElementSearch, ElementsBeginWhereEachFrameKindsFixedFieldsEnd) {
  // Id 0 also matches zeroed fixed fields. A search that began too early, at byte 24 of a beacon,
  // would take two zero bytes for an empty element and report 26 instead of 38.
  const Bytes ssid = {0, 2, 'a', 'b'};
  struct Row {
    const char* why;
    UCHAR fc;
    Bytes fixed;
    LONG bodyAt;  // -1: nothing found
  } rows[] = {
      {"beacon: 12 fixed bytes, first element at 36", 0x80, Bytes(12), 38},
      {"probe response like a beacon", 0x50, Bytes(12), 38},
      {"probe request: elements right behind the header", 0x40, {}, 26},
      {"association request: capability, listen interval", 0x00, Bytes(4), 30},
      {"reassociation request: plus the current AP", 0x20, Bytes(10), 36},
      {"association response: capability, status, AID", 0x10, Bytes(6), 32},
      {"reassociation response", 0x30, Bytes(6), 32},
      {"authentication: algorithm, sequence, status", 0xB0, Bytes(6), 32},
      {"version bits are ignored", 0x81, Bytes(12), 38},
      {"channel switch action: category, action", 0xD0, {0, 4}, 28},
      {"TPC request action: category, action, token", 0xD0, {0, 2, 9}, 29},
      {"action of another category is not searched", 0xD0, {3, 4, 0}, -1},
      {"deauthentication has no elements", 0xC0, {0, 0}, -1},
      {"disassociation has no elements", 0xA0, {0, 0}, -1},
      {"data frames have no elements", 0x08, {}, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FoundAt(Frame(r.fc, r.fixed, ssid), 0), r.bodyAt) << r.why;
  }
  EXPECT_EQ(MacFindInfoElement(nullptr, 0, 0, kVendorAny).Length, 0u) << "an empty frame";
}

TEST(InfoElementSearch, VendorKindsMalformedListsAndTruncation) {
  // Eight bytes with id and length, so the element after it starts at 36 + 8 = 44 and has its body
  // at 46.
  const Bytes wpa = {221, 6, 0x00, 0x50, 0xF2, 0x01, 1, 0};
  const Bytes maker2 = {221, 4, 0x02, 0x7A, 0x5C, 0x02};
  Bytes elements = wpa;
  elements.insert(elements.end(), maker2.begin(), maker2.end());
  const Bytes f = Frame(0x80, Bytes(12), elements);
  EXPECT_EQ(FoundAt(f, 221, kVendorChipMaker2), 36 + 8 + 2) << "the WPA element before it is skipped";
  EXPECT_EQ(FoundAt(f, 221, kVendorWpa), 38);
  // With no particular kind asked for, the first vendor element wins; the kind after it finds no
  // match in either element.
  EXPECT_EQ(FoundAt(f, 221, kVendorAny), 38);
  EXPECT_EQ(FoundAt(f, 221, kVendorStored), -1);
  EXPECT_EQ(FoundAt(Frame(0x80, Bytes(12), {221, 2, 0x00, 0x50}), 221, kVendorWpa), -1)
      << "a body shorter than the pattern";

  // The elements start at 36. In the first row {1, 1, 2} fills 36 to 38, so id 3 is at 39 and its
  // body at 41. An element with an empty body still has a non-null Body, which tells it from an
  // absent one.
  struct Row {
    const char* why;
    Bytes elements;
    UCHAR id;
    LONG bodyAt;
  } rows[] = {
      {"an element wholly inside is found", {1, 1, 2, 3, 1, 6}, 3, 41},
      {"the body runs past the end", {1, 1, 2, 3, 2, 6}, 3, -1},
      {"the length byte is the frame's last byte", {1, 1, 2, 3}, 3, -1},
      {"a malformed length ends the walk", {1, 9, 2, 3, 1, 6}, 3, -1},
      {"the first of repeated elements", {3, 1, 5, 3, 1, 9}, 3, 38},
      {"an empty body is found", {0, 0, 3, 1, 1}, 0, 38},
  };
  for (const Row& r : rows) EXPECT_EQ(FoundAt(Frame(0x80, Bytes(12), r.elements), r.id), r.bodyAt) << r.why;
}

TEST(MgmtHeader, HeaderAndElementsWrittenAtTheFramesEnd) {
  auto adapter = std::make_unique<AdapterContext>();
  const UCHAR own[6] = {2, 0, 0, 0, 0, 9};
  NdisMoveMemory(adapter->CurrentAddress, own, 6);
  // The 0xEE fill shows which bytes the writers leave untouched.
  Bytes buffer(64, 0xEE);
  FrameBuffer frame{buffer.data(), 0};
  const UCHAR dest[6] = {1, 2, 3, 4, 5, 6};
  // The null third address of length 0 still yields six zero bytes at offset 16, not leftover
  // fill.
  MacBuildMgmtHeader(adapter.get(), &frame, 0xB0, dest, 6, nullptr, 0);
  EXPECT_EQ(frame.Length, 24);
  const Bytes header(buffer.begin(), buffer.begin() + 24);
  const Bytes expected = {0xB0, 0, 0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 2, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE};
  EXPECT_EQ(header, expected) << "duration and sequence control left for the send path";
  const UCHAR body[3] = {7, 8, 9};
  // The return value counts the id and length bytes too: 2 + 3 = 5. A null body, as in the next
  // call, is written as zeros.
  EXPECT_EQ(MacAppendInfoElement(adapter.get(), &frame, 1, body, 3), 5u);
  EXPECT_EQ(MacAppendInfoElement(adapter.get(), &frame, 6, nullptr, 2), 4u);
  EXPECT_EQ(frame.Length, 33);
  // The tenth byte compared, at offset 33, lies just past the frame's end (24 + 5 + 4) and must
  // still hold the fill.
  EXPECT_EQ(Bytes(buffer.begin() + 24, buffer.begin() + 34), (Bytes{1, 3, 7, 8, 9, 6, 2, 0, 0, 0xEE}));
}

TEST(SsidPredicates, WildcardHiddenAndPrintable) {
  struct Row {
    std::string ssid;
    bool wildcard, unprintable, hidden;
  } rows[] = {
      {"", true, false, false},
      {"ANY", true, false, false},
      {"aNy", true, false, false},
      {"any", true, false, false},
      {"AN", false, false, false},
      {"ANYx", false, false, false},
      {" ", false, false, true},
      {std::string("\0ab", 3), false, true, true},
      {"a\x7F", false, true, false},
      {"a\x1F", false, true, false},
      {"\x7E\x20\x21", false, false, false},
  };
  // The explicit size matters: one row has an embedded NUL, where a C string length would be 0.
  for (const Row& r : rows) {
    const auto* s = reinterpret_cast<const UCHAR*>(r.ssid.data());
    const ULONG n = static_cast<ULONG>(r.ssid.size());
    EXPECT_EQ(MacIsWildcardSsid(s, n) != 0, r.wildcard) << "'" << r.ssid << "'";
    EXPECT_EQ(MacIsSsidUnprintable(s, n) != 0, r.unprintable) << "'" << r.ssid << "'";
    EXPECT_EQ(MacIsHiddenSsid(s, n) != 0, r.hidden) << "'" << r.ssid << "'";
  }
  // The frame test also takes an absent, empty or all-zero SSID element.
  struct FrameRow {
    const char* why;
    Bytes elements;
    bool hidden;
  } frames[] = {
      {"absent", {1, 1, 2}, true},
      {"empty", {0, 0}, true},
      {"all zero", {0, 3, 0, 0, 0}, true},
      {"one blank", {0, 1, ' '}, true},
      {"a name", {0, 2, 'n', 'e'}, false},
  };
  // Unlike MacIsHiddenSsid, which says no to a zero length in the table above, the frame test
  // counts an empty element as hidden.
  for (const FrameRow& r : frames) {
    const Bytes f = Frame(0x80, Bytes(12), r.elements);
    EXPECT_EQ(MacIsHiddenSsidFrame(f.data(), static_cast<ULONG>(f.size())) != 0, r.hidden) << r.why;
  }
  // The only nonzero byte is the last, so a check that stops early fails. A length of 0 counts as
  // all zero.
  const UCHAR zeros[6] = {}, one[6] = {0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(MacIsAllZero(zeros, 6));
  EXPECT_TRUE(MacIsAllZero(one, 0));
  EXPECT_FALSE(MacIsAllZero(one, 6));
  // Bit 7 marks a basic rate: 0x82, 0x8B and 0x8C have it, 0x04 and 0x16 do not. The copies keep
  // their order and the bit.
  const UCHAR rates[] = {0x82, 0x04, 0x8B, 0x16, 0x8C};
  UCHAR basic[5] = {};
  USHORT count = 0;
  MacExtractBasicRates(basic, &count, rates, 5);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Bytes(basic, basic + 3), (Bytes{0x82, 0x8B, 0x8C}));
}

}  // namespace
