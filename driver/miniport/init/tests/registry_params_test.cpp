// MpReadRegistryParameters over a real registry database: every row of the
// table absent, in range and out of range; the texts; the derived values
// (desired BSSID, DFS interval, channel plan by country, network-address
// override); and WEP keys stored by the adapter library's scrambler read
// back as the same key bytes.
#include "driver/miniport/init/registry_params.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/key_text_scrambler.h"
#include "platform/kernel/tests/class_key_fixture.h"
#include "platform/win32/registry/registry.h"

namespace {

using Bytes = std::vector<UCHAR>;

// Reads a table row's field straight from the adapter's memory. Row.Field counts bytes from the
// RegistrySettings part, so the cast to that base must come before the byte cast; from the start
// of AdapterContext the offset would be wrong if the base did not lie there.
ULONG FieldValue(const AdapterContext& adapter, const RegistryParameter& row) {
  const UCHAR* p = reinterpret_cast<const UCHAR*>(static_cast<const RegistrySettings*>(&adapter)) +
                   row.Field;
  // A row of width 1 or 2 fills just the low bytes, so the rest must already be 0 for the
  // comparison with a ULONG. A width above 4 would overrun v.
  ULONG v = 0;
  std::memcpy(&v, p, row.Width);  // little-endian: the low bytes
  return v;
}

// Length decides how much is copied, so comparing the result checks length and content together.
// Bytes beyond Length do not show here.
Bytes HolderBytes(const TextHolder& holder) {
  return Bytes(holder.Buffer, holder.Buffer + holder.Length);
}

std::string HexText(const Bytes& key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (UCHAR b : key) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// The adapter library's form of a key: its hex text scrambled to 60 digits.
std::string StoredKey(const Bytes& key) {
  // Two digits a byte: a 5-byte key gives 10 characters, a 13-byte key 26. The stored form is 60
  // digits in both cases, so its size does not tell the key's length.
  std::string text = HexText(key);
  // One character more than the digits, for the NUL that the conversion to std::string on return
  // relies on.
  char out[kScrambledKeyTextCharacters + 1];
  ScrambleWepKeyText(text.c_str(), static_cast<int>(text.size()), out,
                     kScrambledKeyTextCharacters);
  return out;
}

// The tests put values under key_ with Set or SetDword and then let Read run the driver's reader
// on the same key through Context(). Values stay until Clear, so a test that reads several times
// clears in between to keep one case out of the next.
class RegistryParams : public kernel::testing::ClassKeyFixture {
 protected:
  RegistryParams() : ClassKeyFixture(0) {}

  // As the adapter library writes a parameter: REG_SZ text without a NUL.
  void Set(const char* keyword, const std::string& text) {
    // An empty text still creates a value, of zero bytes, which the reader must tell apart from an
    // absent one. A failed assertion leaves just this helper; the test goes on.
    ASSERT_EQ(RegSetValueExA(key_, keyword, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                             static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);
  }
  void SetDword(const char* keyword, DWORD value) {
    ASSERT_EQ(RegSetValueExA(key_, keyword, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
  }
  void Clear() {
    char name[256];
    // In and out parameter: the call takes the buffer's capacity and hands back the name's length.
    // Without the reset in the loop a short name would leave too little room for a longer one
    // after it.
    DWORD cch = sizeof name;
    // The index stays 0 because a deletion moves the remaining values down; counting up would skip
    // some. The assertion also ends the loop when a deletion fails, which would otherwise find the
    // same name forever.
    while (RegEnumValueA(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
      ASSERT_EQ(RegDeleteValueA(key_, name), ERROR_SUCCESS);
      cch = sizeof name;
    }
  }
  std::unique_ptr<AdapterContext> Read() {
    // A new context for each read, so a field the reader leaves alone cannot keep a value from an
    // earlier case.
    auto adapter = std::make_unique<AdapterContext>();
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(MpReadRegistryParameters(adapter.get(), Context()), NDIS_STATUS_SUCCESS);
    return adapter;
  }

};

TEST_F(RegistryParams, TheTableHasTheRowsInOrder) {
  // Spot checks of position, keyword and range.
  struct Expected {
    // The position in RegistryParameterTable is part of what is checked: inserting or moving a row
    // shifts those after it and needs new indices here and in the text-row checks below.
    size_t index;
    const char* keyword;
    ULONG defaultValue, minimum, maximum;
    USHORT width;
  } expected[] = {
      {0, "bProtectMBPacket", 0, 0, 1, 1},
      {9, "NumRfd", 64, 4, 128, 4},
      {13, "NumTxLowDesc", 32, 4, 64, 2},
      {96, "AGC", 1, 1, 100, 1},
      {103, "BurstMode", 0, 0, 2, 4},
      {125, "AGC", 1, 0, 1, 1},
      {151, "Environment", 1, 0, 0xFFFFFFFF, 4},
      {159, "ChannelPlan", 15, 0, 15, 2},
      {163, "LEDVrelPeriod", 0, 1, 1000, 2},
      {191, "DFSInterval", 0, 0, 50000, 4},
      {203, "Enable_Continute_Timeout_For_CPUC3", 1, 0, 1, 1},
  };
  for (const Expected& e : expected) {
    const RegistryParameter& row = RegistryParameterTable[e.index];
    EXPECT_STREQ(row.Keyword, e.keyword) << e.index;
    EXPECT_EQ(row.Type, RegistryParameterInteger) << e.keyword;
    EXPECT_EQ(row.Default, e.defaultValue) << e.keyword;
    EXPECT_EQ(row.Minimum, e.minimum) << e.keyword;
    EXPECT_EQ(row.Maximum, e.maximum) << e.keyword;
    EXPECT_EQ(row.Width, e.width) << e.keyword;
  }
  for (size_t i = 110; i <= 119; ++i)
    EXPECT_EQ(RegistryParameterTable[i].Type, RegistryParameterText) << i;
  EXPECT_EQ(RegistryParameterTable[199].Type, RegistryParameterText);
  // The two AGC rows fill different fields.
  EXPECT_NE(RegistryParameterTable[96].Field, RegistryParameterTable[125].Field);
}

// Absent, in range (both ends and inside) and out of range (both sides),
// for every integer row at once: each field gets what its own row says.
TEST_F(RegistryParams, EveryIntegerRowAbsentInRangeAndOutOfRange) {
  // One read of the whole table per pass. Writing values for many rows at once also shows a row
  // that stores into its neighbour's field, which a test of single rows could miss.
  enum Pass { kAbsent, kMaximum, kMinimum, kInside, kAbove, kBelow };
  for (Pass pass : {kAbsent, kMaximum, kMinimum, kInside, kAbove, kBelow}) {
    SCOPED_TRACE(pass);
    Clear();
    for (size_t i = 0; i < kRegistryParameterCount; ++i) {
      const RegistryParameter& row = RegistryParameterTable[i];
      // In the absent pass nothing is written, so the key stays as empty as Clear left it and the
      // defaults are expected.
      if (row.Type != RegistryParameterInteger || pass == kAbsent) continue;
      uint64_t v = 0;
      switch (pass) {
        case kMaximum: v = row.Maximum; break;
        case kMinimum: v = row.Minimum; break;
        // Spreads the values over the range by row index. Row 9, 4 to 128, gets 4 + 71271 % 125 =
        // 25. The range size is taken in 64 bits: for 0 to 0xFFFFFFFF it is 2^32, which in 32 bits
        // would become 0 and make the remainder a division by zero.
        case kInside: v = row.Minimum + (i * 7919) % (uint64_t(row.Maximum) - row.Minimum + 1); break;
        case kAbove: v = uint64_t(row.Maximum) + 1; break;  // 2^32 does not convert: default too
        // Nothing lies below a minimum of 0, so such a row writes nothing; its keyword may still
        // have been written by another row with the same name.
        case kBelow: if (row.Minimum == 0) continue; v = row.Minimum - 1; break;
        default: break;
      }
      Set(row.Keyword, std::to_string(v));
    }
    auto adapter = Read();
    // The expectation comes from the registry and not from the value written, because rows can
    // share a keyword. For AGC in the above pass, row 96 writes 101 and row 125 then writes 2: row
    // 96 (1 to 100) takes the 2, while row 125 (0 to 1) falls back to its default 1.
    for (const RegistryParameter& row : RegistryParameterTable) {
      if (row.Type != RegistryParameterInteger) continue;
      // What the registry holds for the keyword now (the later of two rows
      // of one keyword wrote last).
      ULONG expected = row.Default;
      char text[32] = {};
      // The text is stored without a terminator, so one byte of the zeroed buffer is held back to
      // end it for stoull.
      DWORD size = sizeof text - 1;
      if (RegQueryValueExA(key_, row.Keyword, nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                           &size) == ERROR_SUCCESS) {
        // 64 bits, so that the 4294967296 of the above pass is seen as out of range instead of
        // failing to convert.
        uint64_t v = std::stoull(text);
        if (v >= row.Minimum && v <= row.Maximum) expected = static_cast<ULONG>(v);
      }
      EXPECT_EQ(FieldValue(*adapter, row), expected) << row.Keyword;
    }
  }
}

TEST_F(RegistryParams, StatedValues) {
  {
    // Read before anything is set, so these are the table's defaults after the derived values have
    // been worked out; the DFS interval, for one, has default 0 but comes out as 1.
    auto a = Read();
    EXPECT_EQ(a->NumRfd, 64u);
    EXPECT_EQ(a->MaxPktSize, 1514u);
    EXPECT_EQ(a->Environment, 1u);
    EXPECT_EQ(a->ChannelPlan, 15u) << "15 stays for the EEPROM to replace";
    EXPECT_EQ(a->ChnlPlanCountry, 10u);
    EXPECT_EQ(a->LEDVrelPeriod, 0u) << "the default, though below the minimum";
    EXPECT_EQ(a->DfsIntervalSeconds, 1u);
    EXPECT_EQ(Bytes(a->DesiredBssid, a->DesiredBssid + 6), Bytes(6, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a->SSID.Buffer), a->SSID.Length), "ANY");
    // The default description has 16-bit characters while DriverDesc holds bytes. Narrowing one by
    // one gives the same text as long as the characters fit in a byte.
    std::u16string desc(kDefaultDriverDescription);
    EXPECT_EQ(a->DriverDescLength, desc.size());
    EXPECT_EQ(std::string(a->DriverDesc, a->DriverDescLength), std::string(desc.begin(), desc.end()));
    EXPECT_EQ(a->DefaultKey0.Length, 0u);
    EXPECT_EQ(a->DefaultKeyW3.Length, 0u);
  }
  struct Integer {
    const char* keyword;
    std::string text;
    // A pointer to a ULONG member, so fields of another width, such as the USHORT ChannelPlan,
    // cannot be listed here and have their own checks.
    ULONG RegistrySettings::*field;
    // DFSInterval is divided by 1000, rounded down and raised to at least 1: 1999 gives 1, 5000
    // gives 5, 500 gives 1. 60000 is above the maximum, so the default 0 applies and again becomes
    // 1. "12x" gives the default 32 and not 12, although 12 is in range: a text must convert as a
    // whole.
    ULONG expected;
  } integers[] = {
      {"NumRfd", "200", &RegistrySettings::NumRfd, 64},
      {"NumRfd", "4", &RegistrySettings::NumRfd, 4},
      {"Environment", "4294967295", &RegistrySettings::Environment, 0xFFFFFFFF},
      {"Environment", "0", &RegistrySettings::Environment, 0},
      {"NumLowTcb", "12x", &RegistrySettings::NumLowTcb, 32},
      {"MaxPktSize", "2400", &RegistrySettings::MaxPktSize, 2400},
      {"MaxPktSize", "4096", &RegistrySettings::MaxPktSize, 1514},  // beyond the receive buffer
      {"MaxPktSize", "13", &RegistrySettings::MaxPktSize, 1514},    // below the Ethernet header
      {"DFSInterval", "500", &RegistrySettings::DfsIntervalSeconds, 1},
      {"DFSInterval", "1000", &RegistrySettings::DfsIntervalSeconds, 1},
      {"DFSInterval", "1999", &RegistrySettings::DfsIntervalSeconds, 1},
      {"DFSInterval", "5000", &RegistrySettings::DfsIntervalSeconds, 5},
      {"DFSInterval", "50000", &RegistrySettings::DfsIntervalSeconds, 50},
      {"DFSInterval", "60000", &RegistrySettings::DfsIntervalSeconds, 1},
  };
  for (const Integer& c : integers) {
    Clear();
    Set(c.keyword, c.text);
    auto a = Read();
    EXPECT_EQ(a.get()->*c.field, c.expected) << c.keyword << " " << c.text;
  }
  // A DWORD as an installer may write it, keywords in any case.
  Clear();
  SetDword("numrfd", 100);
  Set("DEFAULTKEYID", "3");
  auto a = Read();
  // 100 is in range and differs from the default 64, so this passes just when the DWORD was found
  // under the lower-case name and accepted.
  EXPECT_EQ(a->NumRfd, 100u);
  EXPECT_EQ(a->DefaultKeyId, 3u);

  struct Plan {
    const char* plan;
    const char* country;  // nullptr: absent
    // Plan 14 is replaced by one chosen from the country: 7 gives 6, 0 gives 2. Without a country
    // its default 10 applies, hence the same 0 as for "10". Plans 9 and 15 stay as they are even
    // with a country set.
    USHORT expected;
  } plans[] = {
      {"14", "7", 6}, {"14", "3", 0}, {"14", "10", 0}, {"14", "0", 2},
      {"14", nullptr, 0}, {"14", "11", 0}, {"15", "7", 15}, {"9", "7", 9},
  };
  for (const Plan& p : plans) {
    Clear();
    Set("ChannelPlan", p.plan);
    if (p.country) Set("ChnlPlanCountry", p.country);
    EXPECT_EQ(Read()->ChannelPlan, p.expected) << p.plan << " " << (p.country ? p.country : "-");
  }
}

TEST_F(RegistryParams, TextsAndTheDesiredBssid) {
  // The cut keeps the front of the text and comes before the right-aligned parse. Parsed whole,
  // the 14-character text would lose its first byte and end in FF.
  struct Bssid {
    const char* text;
    Bytes expected;
  } bssids[] = {
      {"00E0A0B0C0D0", {0x00, 0xE0, 0xA0, 0xB0, 0xC0, 0xD0}},
      {"00e0a0b0c0d0", {0x00, 0xE0, 0xA0, 0xB0, 0xC0, 0xD0}},
      {"E0A0B0C0D0", {0x00, 0xE0, 0xA0, 0xB0, 0xC0, 0xD0}},      // short: right-aligned
      {"00E0A0B0C0D0FF", {0x00, 0xE0, 0xA0, 0xB0, 0xC0, 0xD0}},  // cut to 12 characters
      {"", {0, 0, 0, 0, 0, 0}},
  };
  for (const Bssid& b : bssids) {
    Clear();
    Set("Bssid", b.text);
    auto a = Read();
    EXPECT_EQ(Bytes(a->DesiredBssid, a->DesiredBssid + 6), b.expected) << b.text;
  }

  Clear();
  Set("SSID", std::string(40, 's'));
  Set("DriverDesc", std::string(300, 'd'));
  auto a = Read();
  EXPECT_EQ(a->SSID.Length, 32u);
  // Built without a length, so this also needs a NUL right after the 32 characters; the DriverDesc
  // check below does the same at 256.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a->SSID.Buffer)), std::string(32, 's'));
  EXPECT_EQ(a->DriverDescLength, 256u);
  EXPECT_EQ(std::string(a->DriverDesc), std::string(256, 'd'));

  // Bytes beyond ASCII come back unchanged; an empty text is kept empty.
  Clear();
  Set("SSID", "caf\xE9");
  // An absent description gives the default text, so a length of 0 shows that the empty value was
  // found and kept.
  Set("DriverDesc", "");
  a = Read();
  EXPECT_EQ(HolderBytes(a->SSID), (Bytes{'c', 'a', 'f', 0xE9}));
  EXPECT_EQ(a->DriverDescLength, 0u);
}

TEST_F(RegistryParams, NetworkAddressOverride) {
  const Bytes permanent = {0x00, 0x0D, 0x0E, 0x0A, 0x0B, 0x0C};
  // The lowest bit of the first byte marks a group address: 0x01 has it set, 0x02 does not. A
  // refused address leaves the override flag as it was, whereas all zero clears the flag without
  // touching the address. Unlike the BSSID, a text of another length is not right-aligned but
  // ignored.
  struct Case {
    const char* why;
    const char* stored;  // nullptr: absent
    bool overriddenBefore;
    Bytes address;
    bool overridden;
  } cases[] = {
      {"a unicast address is taken", "021122334455", false,
       {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, true},
      {"broadcast is ignored", "FFFFFFFFFFFF", false, permanent, false},
      {"a group address is ignored", "010203040506", true, permanent, true},
      {"all zero clears the override", "000000000000", true, permanent, false},
      {"another length is ignored", "0011223344", false, permanent, false},
      {"not hex: the read fails, nothing changes", "0011223344GG", true, permanent, true},
      {"absent", nullptr, false, permanent, false},
  };
  for (const Case& c : cases) {
    Clear();
    if (c.stored) Set("NetworkAddress", c.stored);
    auto adapter = std::make_unique<AdapterContext>();
    // The address and flag must be in place before the read, since the cases check what survives
    // it; that is why Read(), which makes its own adapter, is not used.
    std::memcpy(adapter->CurrentAddress, permanent.data(), 6);
    adapter->AddressOverridden = c.overriddenBefore;
    ASSERT_EQ(MpReadRegistryParameters(adapter.get(), Context()), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Bytes(adapter->CurrentAddress, adapter->CurrentAddress + 6), c.address) << c.why;
    EXPECT_EQ(adapter->AddressOverridden != 0, c.overridden) << c.why;
  }
}

TEST_F(RegistryParams, WepKeysStoredByTheLibraryReadBackAsTheirBytes) {
  const Bytes keys40[] = {{1, 2, 3, 4, 5}, {0xFF, 0, 0xFF, 0, 0xFF}, {0xA5, 0x5A, 0, 0, 1},
                          {0x10, 0x32, 0x54, 0x76, 0x98}};
  const Bytes keys104[] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
      {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33},
      {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68, 0xAC, 0xE0, 0x11, 0x22, 0x33, 0x44, 0x55},
  };
  const char* names40[] = {"DefaultKey0", "DefaultKey1", "DefaultKey2", "DefaultKey3"};
  const char* names104[] = {"DefaultKeyW0", "DefaultKeyW1", "DefaultKeyW2", "DefaultKeyW3"};
  // All eight slots are filled with different keys before one read, so a key that lands in the
  // wrong slot is noticed.
  for (int n = 0; n < 4; ++n) {
    Set(names40[n], StoredKey(keys40[n]));
    Set(names104[n], StoredKey(keys104[n]));
  }
  auto a = Read();
  // In the order of the names above, so that index n means the same slot in both. The pointers
  // reach into the adapter held by a and must not be used once a is given a new one further down.
  const TextHolder* holders40[] = {&a->DefaultKey0, &a->DefaultKey1, &a->DefaultKey2,
                                   &a->DefaultKey3};
  const TextHolder* holders104[] = {&a->DefaultKeyW0, &a->DefaultKeyW1, &a->DefaultKeyW2,
                                    &a->DefaultKeyW3};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(HolderBytes(*holders40[n]), keys40[n]) << names40[n];
    EXPECT_EQ(HolderBytes(*holders104[n]), keys104[n]) << names104[n];
    // The rest of the buffer is zero.
    EXPECT_EQ(Bytes(holders40[n]->Buffer + 5, holders40[n]->Buffer + kKeyTextSize),
              Bytes(kKeyTextSize - 5, 0));
  }

  // Edge cases: the wrong length for the slot, garbage, too long, empty.
  Clear();
  // The slot, not the stored text, sets the key's length: 5 bytes for DefaultKey, 13 for
  // DefaultKeyW. A longer key loses its tail and a shorter one is filled up with zeros.
  Set("DefaultKey0", StoredKey(keys104[0]));     // a 104-bit key in a 40-bit slot
  Set("DefaultKeyW0", StoredKey(keys40[0]));     // a 40-bit key in a 104-bit slot
  Set("DefaultKey1", "not a key at all");
  Set("DefaultKey2", StoredKey(keys40[2]) + std::string(40, 'F'));  // beyond 61 characters
  // 13 digits are six pairs and a lone one. Two pairs are the header, so four characters of key
  // text remain, "1032", giving the bytes 0x10 and 0x32.
  Set("DefaultKey3", StoredKey(keys40[3]).substr(0, 13));          // cut, odd
  Set("DefaultKeyW1", "");
  a = Read();
  EXPECT_EQ(HolderBytes(a->DefaultKey0), Bytes(keys104[0].begin(), keys104[0].begin() + 5));
  EXPECT_EQ(HolderBytes(a->DefaultKeyW0), (Bytes{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(a->DefaultKey1.Length, 5u) << "a non-empty text always gives a key";
  EXPECT_EQ(HolderBytes(a->DefaultKey2), keys40[2]);
  EXPECT_EQ(HolderBytes(a->DefaultKey3), (Bytes{0x10, 0x32, 0, 0, 0}));
  // An empty text means no key, length 0, and not a key of 13 zero bytes.
  EXPECT_EQ(a->DefaultKeyW1.Length, 0u);
}

TEST_F(RegistryParams, AFailedOpenReadsNothing) {
  Set("NumRfd", "8");
  // Its address stands in for the configuration context; as it is not one, the open fails.
  int other = 0;
  auto adapter = std::make_unique<AdapterContext>();
  EXPECT_EQ(MpReadRegistryParameters(adapter.get(), &other), NDIS_STATUS_FAILURE);
  // Neither the stored 8 nor the default 64: after a failed open not even defaults are filled in,
  // so a caller must look at the status before using the settings.
  EXPECT_EQ(adapter->NumRfd, 0u);
  EXPECT_EQ(adapter->MaxPktSize, 0u);
}

TEST(MpParseHexBytes, RightAlignedPairsFromTheEnd) {
  struct Case {
    const char* text;
    Bytes expected;
  } cases[] = {
      {"0A0B0C", {0, 0, 0, 0x0A, 0x0B, 0x0C}},
      {"ABC", {0, 0, 0, 0, 0x0A, 0xBC}},  // a lone first character is a low nibble
      {"112233445566778899", {0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},  // stops when full
  };
  for (const Case& c : cases) {
    // Six bytes of output and a guard. The 0xEE filling also shows that the leading zeros are
    // written by the parser and were not there before.
    Bytes out(7, 0xEE);
    MpParseHexBytes(c.text, static_cast<ULONG>(std::strlen(c.text)), out.data(), 6, FALSE);
    EXPECT_EQ(out.back(), 0xEE) << "wrote past the output";
    out.pop_back();
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

}  // namespace
