// The cipher state and the key table against the chip model: the per-code
// software flags and framing lengths, the TX configuration word, the key
// table entries the default-key installation leaves behind with the
// security configuration register, and the key table's word format. The
// expected words are built from the entry format (configuration bits, MAC
// and key bytes), not by the code under test.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "driver/mac/crypto/key_table.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/tests/card_fixture.h"
#include "machine/chip/chip_registers.h"

namespace {

using machine::KeyTable;
namespace chip = machine::chip;

using Mac = std::array<uint8_t, 6>;
constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Mac kBssid = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr Mac Pseudo(uint8_t i) { return {0, 0, 0, 0, 0, i}; }

std::array<uint8_t, 16> KeyBytes(uint8_t seed, unsigned length) {
  std::array<uint8_t, 16> key{};
  for (unsigned i = 0; i < length; ++i) key[i] = uint8_t(seed + 0x11 * i);
  return key;
}

class CipherStateTest : public miniport_testing::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    for (UINT i = 0; i < kKeyRecordCount; ++i) adapter_->KeyRecords[i].Buffer = adapter_->KeyBuffers[i];
    std::memcpy(adapter_->CurrentBssid, kBssid.data(), 6);
  }

  // The default keys are installed over a cleared table, as the MAC
  // configuration does.
  void Install() {
    MpUpdateCipherState(adapter_);
    SecCamClearAll(adapter_);
    MpInstallDefaultKeys(adapter_);
  }

  void SetRecord(UINT i, uint8_t seed) {
    auto key = KeyBytes(seed, 16);
    std::memcpy(adapter_->KeyBuffers[i], key.data(), key.size());
    adapter_->KeyRecords[i].Length = 16;
  }

  void ExpectEntry(unsigned entry, uint16_t configuration, const Mac& mac,
                   const std::array<uint8_t, 16>& key) {
    const KeyTable::Entry e = Chip().Keys().At(entry);
    EXPECT_EQ(e.configuration, configuration) << "entry " << entry;
    EXPECT_EQ(e.mac, mac) << "entry " << entry;
    EXPECT_EQ(e.key, key) << "entry " << entry;
  }
  // A cleared entry: the clear pattern with key type `type`, nothing else.
  void ExpectCleared(unsigned entry, unsigned type) {
    ExpectEntry(entry, uint16_t(0x8000 | type << 2 | (entry & 3)), Mac{}, {});
  }

  uint8_t Security() { return uint8_t(Chip().Stored(chip::kRegSecurityConfig)); }
};

// Pairwise and group state per cipher code, from the two tables of the
// cipher state; the group code follows the pairwise one here.
struct CodeCase {
  ULONG code;
  UCHAR swEncrypt, swDecrypt, swIntegrity;
  ULONG iv, trailer;
  UCHAR groupSw;
  ULONG groupIv, groupTrailer;
};
const CodeCase kCodes[] = {
    {0, 0, 0, 0, 4, 4, 0, 4, 4},
    {1, 1, 1, 1, 4, 4, 1, 4, 4},
    {2, 0, 0, 1, 8, 4, 1, 8, 4},
    {3, 1, 1, 1, 4, 8, 0, 4, 8},  // integrity left as code 2 set it
    {4, 0, 0, 1, 8, 8, 0, 8, 8},  // integrity and group flag left as before
    {5, 1, 1, 1, 4, 4, 1, 4, 4},  // CKIP: like code 1, the driver does it all
};

TEST_F(CipherStateTest, EachCipherCodeGivesItsFlagsAndLengths) {
  for (const CodeCase& c : kCodes) {
    adapter_->EncAlgorithm = c.code;
    adapter_->GroupCipher = c.code;
    MpUpdateCipherState(adapter_);
    EXPECT_EQ(adapter_->SwEncrypt, c.swEncrypt) << "code " << c.code;
    EXPECT_EQ(adapter_->SwDecrypt, c.swDecrypt) << "code " << c.code;
    EXPECT_EQ(adapter_->SwIntegrity, c.swIntegrity) << "code " << c.code;
    EXPECT_EQ(adapter_->IvLength, c.iv) << "code " << c.code;
    EXPECT_EQ(adapter_->TrailerLength, c.trailer) << "code " << c.code;
    EXPECT_EQ(adapter_->GroupSw, c.groupSw) << "code " << c.code;
    EXPECT_EQ(adapter_->GroupIvLength, c.groupIv) << "code " << c.code;
    EXPECT_EQ(adapter_->GroupTrailerLength, c.groupTrailer) << "code " << c.code;
    EXPECT_EQ(adapter_->DefaultKeyMode, c.code == 0 ? 1 : 0) << "code " << c.code;
  }
  EXPECT_EQ(adapter_->CcmpMicLength, 8u);
}

TEST_F(CipherStateTest, TxConfigurationWordFromTheSettings) {
  adapter_->TxMaxDMABurst = 6;
  adapter_->ShortRetryLimit = 0x10;
  adapter_->LongRetryLimit = 0x20;
  struct Case {
    UCHAR plcpExt, noProbeTimestamp;
    uint32_t word;
  };
  // 6 << 21 = 0x00C00000, 0x10 << 8 = 0x1000, long retry 0x20.
  for (const Case c : {Case{0, 0, 0x00C01020}, Case{1, 0, 0x01C01020}, Case{0, 1, 0x20C01020},
                       Case{1, 1, 0x21C01020}}) {
    adapter_->bSW_PLCP_LengthLengthExt = c.plcpExt;
    adapter_->NoProbeRspTimestamp = c.noProbeTimestamp;
    MpUpdateCipherState(adapter_);
    EXPECT_EQ(Chip().Stored(chip::kRegTxConfig) & ~chip::kTxConfigRevisionMask, c.word);
  }
}

TEST_F(CipherStateTest, TkipCounterStartsOnceWhenTkipComesIntoUse) {
  adapter_->EncAlgorithm = 2;
  MpUpdateCipherState(adapter_);
  adapter_->TkipTxIv = 1234;
  MpUpdateCipherState(adapter_);  // the same state rebuilt under the installed key
  EXPECT_EQ(adapter_->TkipTxIv, 1234u);
  adapter_->EncAlgorithm = 4;
  MpUpdateCipherState(adapter_);
  adapter_->EncAlgorithm = 2;
  MpUpdateCipherState(adapter_);
  EXPECT_EQ(adapter_->TkipTxIv, 0u);
}

TEST_F(CipherStateTest, WepKeyOneAtItsPseudoAddress) {
  adapter_->EncAlgorithm = 0;
  adapter_->DataEncAlg = 2;
  const auto key = KeyBytes(0xA1, 5);
  std::memcpy(adapter_->DefaultKey1Text, key.data(), 5);
  adapter_->DefaultKey1.Length = 5;
  std::memset(adapter_->DefaultKey2Text, 0x77, 8);  // stale bytes of a key that is gone
  Install();
  ExpectEntry(1, 0x8000 | 0x20 | 1 << 2 | 1, Pseudo(1), key);
  for (unsigned e : {0u, 2u, 3u}) ExpectCleared(e, 1);
  EXPECT_EQ(adapter_->DefaultKey2Text[0], 0);
  EXPECT_EQ(adapter_->DefaultKey1.Buffer, adapter_->DefaultKey1Text);
  EXPECT_EQ(Security(), 0x07);
}

TEST_F(CipherStateTest, Wep104KeysAtTheBssidWhenSoftwareMicIsOff) {
  adapter_->EncAlgorithm = 0;
  adapter_->DataEncAlg = 3;
  const auto key = KeyBytes(0x30, 13);
  std::memcpy(adapter_->DefaultKeyW0Text, key.data(), 13);
  adapter_->DefaultKeyW0.Length = 13;
  MpUpdateCipherState(adapter_);
  adapter_->DefaultKeyMode = 0;  // keys by address
  SecCamClearAll(adapter_);
  MpInstallDefaultKeys(adapter_);
  ExpectEntry(0, 0x8000 | 5 << 2, kBssid, key);
  EXPECT_EQ(Security(), 0x07);  // the installation went back to default-key mode
}

TEST_F(CipherStateTest, CcmpPairwiseAndGroupKeys) {
  struct Case {
    UCHAR wpa, wpa2;
    std::array<uint8_t, 12> element;
    USHORT length;
    bool tkipGroup;
  };
  // RSN element body: version 1, group suite 00-0F-AC-type; WPA element
  // body: OUI 00-50-F2, type 1, version 1, group suite 00-50-F2-type.
  const Case cases[] = {
      {0, 0, {}, 0, false},
      {1, 1, {1, 0, 0x00, 0x0F, 0xAC, 4}, 6, false},
      {1, 1, {1, 0, 0x00, 0x0F, 0xAC, 2}, 6, true},
      {1, 1, {1, 0, 0x00, 0x0F, 0xAC, 2}, 5, false},  // too short to name a group cipher
      {1, 0, {0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2}, 10, true},
      {1, 0, {0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2}, 9, false},
  };
  for (const Case& c : cases) {
    adapter_->EncAlgorithm = 4;
    adapter_->GroupCipher = 4;
    adapter_->WpaEnabled = c.wpa;
    adapter_->Wpa2Enabled = c.wpa2;
    std::memcpy(adapter_->AssocSecurityElement, c.element.data(), c.element.size());
    adapter_->AssocSecurityElementLength = c.length;
    SetRecord(0, 0x10);
    SetRecord(1, 0x50);
    Install();
    const SCOPED_TRACE(testing::Message() << "element length " << c.length << " wpa2 " << int(c.wpa2));
    ExpectEntry(0, 0x8000 | 4 << 2 | 0, kBssid, KeyBytes(0x10, 16));
    ExpectEntry(1, uint16_t(0x8000 | (c.tkipGroup ? 2 : 4) << 2 | 1), kBroadcast, KeyBytes(0x50, 16));
    for (unsigned e : {2u, 3u}) ExpectCleared(e, 4);
    EXPECT_EQ(adapter_->GroupCipher, c.tkipGroup ? 2u : 4u);
    EXPECT_EQ(adapter_->PairwiseKeyIndex, 0u);
    EXPECT_EQ(adapter_->GroupKeyIndex, 1u);
    EXPECT_EQ(Chip().Stored(chip::kRegCcmpSetup1), 0x8Fu);
    EXPECT_EQ(Chip().Stored(chip::kRegCcmpSetup2), 0x7Cu);
    EXPECT_EQ(Security(), 0x06);
    EXPECT_EQ(adapter_->AesSchedules[1].Rounds, 10);
  }
}

TEST_F(CipherStateTest, SecurityConfigurationWithoutChipKeys) {
  struct Case {
    ULONG code;
    UCHAR dataEnc;
  };
  for (const Case c : {Case{0, 1}, Case{6, 1}, Case{3, 2}, Case{1, 2}}) {
    adapter_->EncAlgorithm = c.code;
    adapter_->DataEncAlg = c.dataEnc;
    SetRecord(0, 0x10);
    Install();
    EXPECT_EQ(Security(), 0) << "code " << c.code;
    EXPECT_EQ(Chip().Keys().At(0).key, (std::array<uint8_t, 16>{})) << "code " << c.code;
  }
}

TEST_F(CipherStateTest, IbssUsesPseudoAddressesForWpaKeys) {
  adapter_->EncAlgorithm = 2;
  adapter_->IbssLinkUp = 1;
  SetRecord(0, 0x20);
  MpUpdateCipherState(adapter_);
  MpInstallDefaultKeys(adapter_);  // decides the mode for the next installation
  SecCamClearAll(adapter_);
  MpInstallDefaultKeys(adapter_);
  ExpectEntry(0, 0x8000 | 0x20 | 2 << 2, Pseudo(0), KeyBytes(0x20, 16));
  EXPECT_EQ(Security(), 0x07);
}

TEST_F(CipherStateTest, SelectKeyIndexRecordsTheIndexAndReinstalls) {
  adapter_->EncAlgorithm = 4;
  SetRecord(2, 0x40);
  MpUpdateCipherState(adapter_);
  SecCamClearAll(adapter_);
  MpSelectKeyIndex(adapter_, 2, 0);
  EXPECT_EQ(adapter_->GroupKeyIndex, 2u);
  ExpectEntry(2, 0x8000 | 4 << 2 | 2, kBroadcast, KeyBytes(0x40, 16));
  EXPECT_EQ(adapter_->AesSchedules[2].Rounds, 10);

  adapter_->EncAlgorithm = 2;
  MpUpdateCipherState(adapter_);
  MpSelectKeyIndex(adapter_, 3, 1);
  EXPECT_EQ(adapter_->PairwiseKeyIndex, 3u);
  EXPECT_EQ(adapter_->GroupKeyIndex, 2u);  // the reinstall found the key of index 2

  // An index with flag bits beyond 0-3 changes nothing.
  MpSelectKeyIndex(adapter_, 0x80000001, 1);
  EXPECT_EQ(adapter_->PairwiseKeyIndex, 3u);
}

TEST_F(CipherStateTest, KeyTableWordFormat) {
  const std::array<uint8_t, 16> key = KeyBytes(0x01, 16);
  EXPECT_TRUE(SecCamWriteKey(adapter_, kBroadcast.data(), 2, KeyTypeTkip, 0, key.data()));
  EXPECT_EQ(Chip().Keys().Word(2, 0), 0xFFFF800Au);
  EXPECT_EQ(Chip().Keys().Word(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Chip().Keys().Word(2, 2), 0x34231201u);  // key bytes 0-3, lowest in bits 0-7
  const uint32_t lastData = Chip().Stored(chip::kRegKeyTableData);
  EXPECT_FALSE(SecCamWriteKey(adapter_, kBssid.data(), 16, KeyTypeCcmp, 0, kBroadcast.data()));
  EXPECT_EQ(Chip().Stored(chip::kRegKeyTableData), lastData) << "entry 16 wrote the data port";

  adapter_->EncAlgorithm = 4;
  EXPECT_TRUE(SecCamWriteKey(adapter_, kBssid.data(), 5, KeyTypeCcmp, 1, key.data()));
  EXPECT_EQ(SecCamClearEntry(adapter_, 5), 0u);
  EXPECT_EQ(Chip().Keys().Word(5, 0), 0x00008011u);
  for (unsigned w = 1; w < 6; ++w) EXPECT_EQ(Chip().Keys().Word(5, w), 0u) << "word " << w;


  // Clear patterns by cipher: WEP-40, WEP-104, other WEP, TKIP, others.
  struct Case {
    ULONG code;
    UCHAR dataEnc;
    unsigned type;
  };
  for (const Case c : {Case{0, 2, 1}, Case{0, 3, 5}, Case{0, 1, 4}, Case{2, 2, 2}, Case{6, 2, 4}}) {
    adapter_->EncAlgorithm = c.code;
    adapter_->DataEncAlg = c.dataEnc;
    SecCamClearAll(adapter_);
    for (unsigned e = 0; e < 16; ++e) ExpectCleared(e, c.type);
  }
}

}  // namespace
