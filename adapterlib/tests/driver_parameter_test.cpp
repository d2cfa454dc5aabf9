// The driver-parameter store: where a setting's text goes in the registry
// and where it is read back from, the hex-text forms, and a setting made
// through the store reaching the driver at its next initialise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/settings/hex_text.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/key_text_scrambler.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "platform/kernel/system/configuration.h"
#include "platform/win32/registry/registry.h"

namespace tamsolib {
namespace {

// Tests how driver settings travel as text between the parameter table, the registry and the
// miniport. The fixture points SelectedAdapter at the test card's class key and builds
// g_DriverParameters from it, while classKey_ gives the tests their own way into the same key.
// Tests can therefore write through the table and inspect with Stored, or plant values with
// SetText and fetch them with Read. The table has to be rebuilt after SelectedAdapter changes. The
// last test carries settings through a stop and a new start of the card, using the hex-text
// conversions checked just before it.
class DriverParameterTest : public miniport_testing::StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    // The selected adapter's driver key: the class key path below the class root.
    const std::string path = kernel::AdapterClassKeyPath(kClassIndex);
    // A result of 0 from rfind with position 0 means the path begins with the class root, which
    // the substr below relies on when it cuts that many characters off.
    ASSERT_EQ(path.rfind(kDeviceClassRoot, 0), 0u) << path;
    SelectedAdapter = {};
    std::snprintf(SelectedAdapter.driverKey, sizeof SelectedAdapter.driverKey, "%s",
                  path.substr(std::strlen(kDeviceClassRoot)).c_str());
    // Comes after driverKey is filled in, because the table's entries take their key from the
    // selected adapter.
    BuildDriverParameterTable();
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &classKey_), ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(classKey_);
    SelectedAdapter = {};
    // Rebuilt from the emptied selection so that the global table does not keep this test's
    // adapter for later tests.
    BuildDriverParameterTable();
    StartedCardFixture::TearDown();
  }

  // The value as stored: its type and its bytes, or nullopt when absent.
  std::optional<std::string> Stored(const std::string& subkey, const char* name, DWORD* type = nullptr) {
    // An empty subkey means the class key itself. That handle belongs to the fixture, so only a
    // key opened here is closed below.
    HKEY key = classKey_;
    if (!subkey.empty() && RegOpenKeyExA(classKey_, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::nullopt;
    char data[512];
    DWORD size = sizeof data, t = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(data), &size);
    if (key != classKey_) RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    if (type) *type = t;
    // Built from the stored size rather than up to a NUL, so a stored terminator would show: "11"
    // with one would be three bytes, not two.
    return std::string(data, size);
  }
  void CreateKey(const std::string& subkey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(classKey_, subkey.c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void SetText(const std::string& subkey, const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(classKey_, subkey.c_str(), &key), ERROR_SUCCESS);
    // The length leaves out the terminating NUL, so "6" is stored as a single byte and the reader
    // must cope with unterminated text.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HKEY classKey_ = nullptr;  // the adapter's class key, as the test sees it

  std::string Read(DriverParameterId id, int type = kReadValueOrFallback) {
    char out[128];
    // The filler keeps an untouched buffer from passing as an empty result; the return below
    // relies on Read to write the terminating NUL.
    std::memset(out, 'x', sizeof out);
    uint32_t length = sizeof out;
    g_DriverParameters[id].Read(type, out, &length);
    return out;
  }
};

TEST_F(DriverParameterTest, TableHoldsEveryNamedParameterForTheSelectedAdapter) {
  EXPECT_EQ(kDriverParameterCount, 49);
  EXPECT_EQ(g_DriverParameters[kParamShowIcon].Mode(), uint32_t(kParameterAbsoluteKey));
  EXPECT_STREQ(g_DriverParameters[kParamShowIcon].Key(), "Software\\ZpxWake");
  EXPECT_STREQ(g_DriverParameters[kParamWirelessMode4ScanList].ValueName(), "WirelessMode4ScanList");
  // The loop starts after kParamShowIcon, which has an absolute key of its own instead of the
  // adapter's driver key.
  for (int i = kParamShowIcon + 1; i < kDriverParameterCount; ++i) {
    EXPECT_EQ(g_DriverParameters[i].Mode(), uint32_t(kParameterDriverKey)) << i;
    EXPECT_STREQ(g_DriverParameters[i].Key(), SelectedAdapter.driverKey) << i;
    EXPECT_STREQ(g_DriverParameters[i].FallbackSubkey(), "defaults") << i;
  }
}

TEST_F(DriverParameterTest, WriteGoesToTheDriverKeyAndTheParamsDefaultWhenThatKeyExists) {
  CreateKey("Ndi\\Params\\Channel");
  g_DriverParameters[kParamChannel].Write("11");
  g_DriverParameters[kParamRTSThresh].Write("2347");  // no Ndi\Params key of its own
  DWORD type = 0;
  EXPECT_EQ(Stored("", "Channel", &type), std::optional<std::string>("11"));  // two bytes: no NUL stored
  EXPECT_EQ(type, REG_SZ);
  // A null name reads the key's unnamed value, which is where Write puts its second copy.
  EXPECT_EQ(Stored("Ndi\\Params\\Channel", nullptr), std::optional<std::string>("11"));
  EXPECT_EQ(Stored("", "RTSThresh"), std::optional<std::string>("2347"));
  // Still absent after the write: Write fills an existing Ndi\Params key but does not create one.
  EXPECT_EQ(Stored("Ndi\\Params\\RTSThresh", nullptr), std::nullopt);
}

TEST_F(DriverParameterTest, ReadTakesTheDriverKeyThenDefaultsThenNothing) {
  SetText("", "Channel", "6");
  SetText("defaults", "Channel", "3");
  SetText("defaults", "DtimPeriod", "2");
  // A third source with a different text, so that the reads below show which place answered.
  SetText("Ndi\\Params\\DtimPeriod", "default", "9");
  EXPECT_EQ(Read(kParamChannel), "6");
  // The driver key has no DtimPeriod, so the 2 under defaults is used; the 9 under Ndi\Params is
  // returned only when kReadParamsDefault asks for it.
  EXPECT_EQ(Read(kParamDtimPeriod), "2");
  EXPECT_EQ(Read(kParamDtimPeriod, kReadFallback), "2");
  EXPECT_EQ(Read(kParamDtimPeriod, kReadParamsDefault), "9");
  EXPECT_EQ(Read(kParamPreambleMode), "");
}

TEST_F(DriverParameterTest, WithoutASelectedAdapterReadsAreEmptyAndWritesDoNothing) {
  SetText("", "Channel", "6");
  SelectedAdapter = {};
  BuildDriverParameterTable();
  g_DriverParameters[kParamRTSThresh].Write("100");
  // Channel is still stored as 6, but the rebuilt table no longer has a driver key that leads to
  // it.
  EXPECT_EQ(Read(kParamChannel), "");
  EXPECT_EQ(Stored("", "RTSThresh"), std::nullopt);
}

TEST_F(DriverParameterTest, ReadIntoASmallBufferStaysInsideIt) {
  SetText("", "SSID", "a-long-network-name");
  char out[8];
  uint32_t length = sizeof out;
  g_DriverParameters[kParamSSID].Read(kReadValueOrFallback, out, &length);
  // The stored name has 19 characters and the buffer 8 bytes, so this asks only for a NUL within
  // the buffer, not for a particular truncated text.
  EXPECT_LT(std::strlen(out), sizeof out);
}

TEST(HexTextTest, ConversionsBothWays) {
  const uint8_t address[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  char text[13];
  // The room is given in characters without the NUL: six bytes make 12 digits, and the array has a
  // thirteenth place for the terminator.
  BytesToHexText(address, 6, text, 12, 0);
  EXPECT_STREQ(text, "001A2B3C4D5E");
  uint8_t back[6];
  HexTextToBytes(text, 12, back, 6, 0);
  EXPECT_EQ(0, std::memcmp(back, address, 6));

  BytesToHexText(address + 4, 2, text, 12, 0);  // fewer bytes than room: leading zeros
  EXPECT_STREQ(text, "000000004D5E");
  BytesToHexText(address, 6, text, 12, 1);  // reversed
  EXPECT_STREQ(text, "5E4D3C2B1A00");
  // The reversing flag works in both directions, so text written reversed gives the original byte
  // order back.
  HexTextToBytes("5E4D3C2B1A00", 12, back, 6, 1);
  EXPECT_EQ(0, std::memcmp(back, address, 6));
  HexTextToBytes("abc", 3, back, 2, 0);  // a lone first digit is a low nibble
  EXPECT_EQ(back[0], 0x0A);
  EXPECT_EQ(back[1], 0xBC);
  char small[5];
  BytesToHexText(address, 6, small, 4, 0);  // room for two bytes: the last two
  EXPECT_STREQ(small, "4D5E");
}

// Settings written through the store while the card is up are what the
// driver reads when it next starts.
TEST_F(DriverParameterTest, SettingsReachTheDriverAtItsNextInitialise) {
  PlugCard();
  ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  // If the card already came up on channel 11, the check after the restart would prove nothing.
  ASSERT_NE(Adapter()->Channel, 11);

  g_DriverParameters[kParamChannel].Write("11");
  g_DriverParameters[kParamRTSThresh].Write("500");
  const uint8_t bssid[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  char bssidText[13];
  BytesToHexText(bssid, 6, bssidText, 12, 0);
  g_DriverParameters[kParamBssid].Write(bssidText);
  const uint8_t key[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  char keyText[kKeyText40Characters + 1];
  BytesToHexText(key, 5, keyText, kKeyText40Characters, 0);
  char scrambled[kScrambledKeyTextCharacters + 1];
  // The key goes into the store as scrambled text, unlike the BSSID, which is written as plain hex
  // digits.
  ScrambleWepKeyText(keyText, kKeyText40Characters, scrambled, kScrambledKeyTextCharacters);
  g_DriverParameters[kParamDefaultKey0].Write(scrambled);

  // The new values are checked only after a full stop and a second start, since the driver picks
  // them up when it initialises.
  Stop();
  PlugCard();
  ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Adapter()->Channel, 11);
  EXPECT_EQ(Adapter()->RTSThresh, 500u);
  EXPECT_EQ(0, std::memcmp(Adapter()->DesiredBssid, bssid, 6));
  // Despite its name, the field is compared with the five raw key bytes, so this covers both the
  // unscrambling and the conversion from hex text.
  EXPECT_EQ(0, std::memcmp(Adapter()->DefaultKey0Text, key, 5));
}

}  // namespace
}  // namespace tamsolib
