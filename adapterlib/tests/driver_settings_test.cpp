// The settings, status and service calls the client API stands on,
// against the test double of the SDK on an opened library: the rate
// setters' set and their registry twins and the getter's states, the
// access-point calls' requests and answers, the driver version's parsing,
// and the wireless configuration service's hand-over in both registry
// views with the service's own state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/client/ap_mode.h"
#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/status/event_log_file.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/tests/opened_library_fixture.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/win32/services/service_manager.h"

namespace tamsolib {
namespace {

using DriverSettingsTest = OpenedLibraryFixture;

// Rows with four states go through ZX_SetRates and rows with twelve through ZX_SetRatesG. One call
// has to show up in two places that must agree: the rate set sent to the driver, and one registry
// parameter per rate.
TEST_F(DriverSettingsTest, TheRateSettersSendTheRateSetAndWriteEveryStateToItsParameter) {
  struct Case {
    const char* why;
    int automatic;
    std::vector<int> states;
    // A rate byte counts units of 500 kbit/s, and bit 7 marks the rate as basic. So 1 Mbit/s is 2
    // units, 0x02, and 0x82 when basic, while 11 Mbit/s merely supported is 22 units, 0x16. A
    // state of 0 leaves the rate out of the set.
    Bytes set;
    const char* autoText;
    // The text expected for each rate, normally the state as given. The automatic row differs: it
    // passes four zeros and still expects "2" for each, because automatic overrides the states.
    std::vector<std::string> parameters;
  };
  const Case cases[] = {
      {"1 and 11 Mbit/s basic is not asked: 2, 1, 0, 1", 0, {2, 1, 0, 1}, {0x82, 0x04, 0x16}, "0", {"2", "1", "0", "1"}},
      {"automatic: all four basic", 1, {0, 0, 0, 0}, {0x82, 0x84, 0x8B, 0x96}, "1", {"2", "2", "2", "2"}},
      {"none", 0, {0, 0, 0, 0}, {}, "0", {"0", "0", "0", "0"}},
      {"802.11g: 1 basic, 6 and 54 supported", 0, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0x82, 0x0C, 0x6C}, "0",
       {"2", "0", "0", "0", "1", "0", "0", "0", "0", "0", "0", "1"}},
  };
  // Same order as the states: the four 802.11b rates come first, then the 802.11g ones. State 4 is
  // therefore 6 Mbit/s and state 11 is 54 Mbit/s.
  const int ids[12] = {kParamRateSetting1,  kParamRateSetting2,  kParamRateSetting5_5, kParamRateSetting11,
                       kParamRateSetting6,  kParamRateSetting9,  kParamRateSetting12,  kParamRateSetting18,
                       kParamRateSetting24, kParamRateSetting36, kParamRateSetting48,  kParamRateSetting54};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Both records start empty for each row, so that the single set expected below is the one this
    // row's call made.
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    if (c.states.size() == 4) ZX_SetRates(c.automatic, c.states.data());
    else ZX_SetRatesG(c.automatic, c.states.data());
    const std::vector<Bytes> sets = SetsOf(OID_802_11_DESIRED_RATES);
    ASSERT_EQ(sets.size(), 1u);
    // The whole 100-byte buffer, the rates first and zeros behind them.
    ASSERT_EQ(sets[0].size(), 100u);
    Bytes expected = c.set;
    expected.resize(100, 0);
    EXPECT_EQ(sets[0], expected);
    EXPECT_EQ(Parameter(kParamAutoRateSel), c.autoText);
    // The data rate parameter is "4" in every row, whatever the states or the automatic flag.
    EXPECT_EQ(Parameter(kParamDataRate), "4");
    // Only as many parameters as the row lists are compared, so a four-rate row says nothing about
    // the eight 802.11g ones.
    for (size_t i = 0; i < c.parameters.size(); ++i) EXPECT_EQ(Parameter(ids[i]), c.parameters[i]) << "rate " << i;
  }
}

// The state is read by position in the answer, not by looking up the rate: 0 gives 0, 1 to 128
// gives 1, and above 128 gives 2.
TEST_F(DriverSettingsTest, TheRateGetterReadsTheStatesOfTheFirstFourRates) {
  struct Case {
    Bytes answer;
    std::vector<int> states;
    int allBasic;
  };
  // In the first row the fifth byte, 0x0C, has no effect on the result. In the second, the zero
  // third byte gives state 0 and is enough to clear the all-basic flag.
  const Case cases[] = {
      {{0x82, 0x84, 0x8B, 0x96, 0x0C}, {2, 2, 2, 2}, 1},
      {{0x82, 0x04, 0x00, 0x96}, {2, 1, 0, 2}, 0},
      {{}, {0, 0, 0, 0}, 0},
      // 0x80 alone is not above 128.
      {{0x80, 0x81, 0x02, 0x16}, {1, 2, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    fake_sdk::script.answers[OID_802_11_DESIRED_RATES] = {c.answer};
    // The 9s are no valid result, so they show that the getter writes all four states and the flag
    // even when the answer is empty.
    int states[4] = {9, 9, 9, 9};
    int allBasic = 9;
    ZX_GetRates(states, &allBasic);
    EXPECT_EQ(std::vector<int>(states, states + 4), c.states);
    EXPECT_EQ(allBasic, c.allBasic);
  }
}

TEST_F(DriverSettingsTest, AccessPointCallsSendTheirRequestsAndReadTheirAnswers) {
  // The mode: any non-zero first word.
  for (const auto& [answer, mode] : std::vector<std::pair<Bytes, int>>{
           {{1}, 1}, {{0, 1, 0, 0}, 1}, {{0, 0, 0, 0}, 0}, {{}, 0}}) {
    // The answer {0, 1, 0, 0} is the little-endian word 0x100, so looking at the first byte alone
    // would get it wrong. A one-byte answer of 1 still counts as access-point mode.
    fake_sdk::script.answers[OID_ZX_AP_MODE] = {answer};
    EXPECT_EQ(ZX_AP_GetIsAPMode(), mode);
  }

  // The pass phrase: 8 to 63 characters, in a 128-byte record.
  const std::string phrase64(64, 'p');
  // The length is its own argument, so one 64-character string serves both limits: 7 is one too
  // short and 64 one too long.
  EXPECT_EQ(ZX_AP_SetPassphrase(phrase64.c_str(), 7), 0);
  EXPECT_EQ(ZX_AP_SetPassphrase(phrase64.c_str(), 64), 0);
  EXPECT_EQ(ZX_AP_SetPassphrase(nullptr, 10), 0);
  // All three refusals come before anything is sent to the driver.
  EXPECT_TRUE(SetsOf(OID_ZX_AP_PASSPHRASE).empty());
  EXPECT_EQ(ZX_AP_SetPassphrase("secret12", 8), 1);
  const std::vector<Bytes> phrase = SetsOf(OID_ZX_AP_PASSPHRASE);
  ASSERT_EQ(phrase.size(), 1u);
  // The record begins with the length as a 32-bit little-endian word. The characters follow from
  // offset 4, and zeros fill the rest.
  Bytes record = {8, 0, 0, 0, 's', 'e', 'c', 'r', 'e', 't', '1', '2'};
  record.resize(128, 0);
  EXPECT_EQ(phrase[0], record);

  // The capability: the chip maker's id in the upper half means none.
  fake_sdk::script.answers[OID_ZX_AP_CAPABILITY] = {Word(0x7A5C0000)};
  EXPECT_EQ(ZX_AP_IsSupported(), 0);
  fake_sdk::script.answers[OID_ZX_AP_CAPABILITY] = {Word(0)};
  EXPECT_EQ(ZX_AP_IsSupported(), 1);

  // Station mode: the parameter, then the OID with a 32-bit 0.
  EXPECT_EQ(ZX_AP_SwitchToStationMode(), 4u);
  EXPECT_EQ(Parameter(kParamActingAsAp), "0");
  // The mode queries at the top of this test used the same OID, but they are not sets, so one set
  // is all that is expected here.
  EXPECT_EQ(SetsOf(OID_ZX_AP_MODE), std::vector<Bytes>{Word(0)});
}

// The answer is a word with the table's size in bytes, a word with the size of one record, then
// the records. It is accepted only if the record size is not 0 and the table is exactly 64 times
// as long.
TEST_F(DriverSettingsTest, TheStationListIsAWholeTableOf64RecordsOrNothing) {
  std::vector<uint8_t> buffer(7000, 0xEE);
  uint32_t total = 1, size = 1;
  uint8_t* first = nullptr;
  uint8_t time[8] = {};
  const size_t before = Requests();
  // 6415 is one byte below the 6416 accepted further down. The vector itself is larger, so the
  // refusal rests on the length argument alone.
  EXPECT_EQ(ZX_AP_GetStationList(buffer.data(), 6415, &total, &size, &first, time), 0);
  EXPECT_EQ(Requests(), before) << "no request for a buffer too small";

  const Bytes now = {1, 2, 3, 4, 5, 6, 7, 8};
  fake_sdk::script.answers[OID_ZX_AP_TIME] = {now};
  struct Case {
    uint32_t total, recordSize;
    int result;
  };
  // With records of 100 bytes, 6400 is 64 records and passes, while 6300 is 63 and 6500 is 65, and
  // both fail. A record size of 0 fails by itself.
  for (const Case& c : {Case{6400, 100, 1}, Case{6300, 100, 0}, Case{6400, 0, 0}, Case{6500, 100, 0}}) {
    Bytes table = Word(c.total);
    const Bytes recordSize = Word(c.recordSize);
    table.insert(table.end(), recordSize.begin(), recordSize.end());
    table.push_back(0x5A);  // the first record's first byte
    fake_sdk::script.answers[OID_ZX_AP_STATION_TABLE] = {table};
    first = nullptr;
    EXPECT_EQ(ZX_AP_GetStationList(buffer.data(), 6416, &total, &size, &first, time), c.result) << c.total;
    // Total, size and time are filled in for the refused tables too, so a caller has to go by the
    // return value and not by these.
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(size, c.recordSize);
    EXPECT_EQ(Bytes(time, time + 8), now);
    if (c.result == 1) {
      // The records are not copied elsewhere: the pointer leads into the caller's own buffer, just
      // past the two header words, and is good only as long as that buffer.
      EXPECT_EQ(first, buffer.data() + 8);
      EXPECT_EQ(*first, 0x5A);
    }
  }
  // Asked with the table's length.
  for (const acNdisRequest& r : fake_sdk::record.requests)
    if (r.oid == OID_ZX_AP_STATION_TABLE) {
      EXPECT_EQ(r.length, 6416u);
    }
}

// Parsing stops at the first part that is not a number. The parts read so far are kept, the others
// become 0, and the packed value stays 0 unless all four were found.
TEST(DriverVersionText, FourNumbersPackedOrWhatWasReadBeforeAMissingPart) {
  struct Case {
    const char* text;
    uint32_t major, minor, build, revision, packed;
  };
  // The packed value is a sum of shifted parts with no masking, so a part above 255 carries into
  // the next one. For 5.1282.630.2006, the minor 1282 is 0x502 and adds 0x05020000 to the major's
  // 0x05000000, and the total is 0x0A047DD6.
  const Case cases[] = {
      {"5.1282.630.2006", 5, 1282, 630, 2006, (5u << 24) + (1282u << 16) + (630u << 8) + 2006u},
      {"1.2.3.4 (release)", 1, 2, 3, 4, 0x01020304},
      {"5.1", 5, 1, 0, 0, 0},
      {"5.1.7", 5, 1, 7, 0, 0},
      {"", 0, 0, 0, 0, 0},
      {"v5.1.2.3", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from 9 shows that each output is written, even for an empty text.
    uint32_t packed = 9, major = 9, minor = 9, build = 9, revision = 9;
    ParseDriverVersion(c.text, &packed, &major, &minor, &build, &revision);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(build, c.build) << c.text;
    EXPECT_EQ(revision, c.revision) << c.text;
    EXPECT_EQ(packed, c.packed) << c.text;
  }
}

// Adds helpers for what the zero configuration calls depend on: the Windows version in the
// registry, the adapter's ControlFlags in the 64-bit and 32-bit views, and the WZCSVC service.
class ZeroConfigTest : public DriverSettingsTest {
 protected:
  static constexpr const char* kInterfaces = "Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
  void SetVersion(const char* version) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    SetText(key, "CurrentVersion", version);
    RegCloseKey(key);
  }
  // Opens the adapter's key in the given view and creates it if it is missing, so no test has to
  // prepare it. The caller closes the handle. A failure is reported with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  HKEY View(REGSAM view) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kInterfaces) + kCardId).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  void SetFlags(REGSAM view, DWORD flags) {
    HKEY key = View(view);
    RegSetValueExA(key, "ControlFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    RegCloseKey(key);
  }
  DWORD Flags(REGSAM view) {
    HKEY key = View(view);
    // If the value is missing the query leaves 0xDEAD in place, which keeps an absent value apart
    // from a stored 0.
    DWORD flags = 0xDEAD, size = sizeof flags;
    RegQueryValueExA(key, "ControlFlags", nullptr, nullptr, reinterpret_cast<BYTE*>(&flags), &size);
    RegCloseKey(key);
    return flags;
  }
  // The service as the system keeps it, stopped.
  void InstallService() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // Creating a service does not start it, so the status call reads 0 until something does.
    SC_HANDLE service = CreateServiceA(manager, "WZCSVC", "Wireless Zero Configuration", SERVICE_ALL_ACCESS,
                                       0x20, 2, 1, "svchost.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
};

// Bit 0x8000 of ControlFlags decides: 0x8005 means managed, 0x0005 not. A value in the 32-bit view
// wins over the 64-bit one, and with no value in either the version decides, 5.1 being managed and
// 5.0 not.
TEST_F(ZeroConfigTest, TheServiceManagesTheAdapterByItsFlagTheThirtyTwoBitViewDeciding) {
  struct Case {
    const char* why;
    const char* version;
    int flags64, flags32;  // -1: no value
    int managed;
  };
  const Case cases[] = {
      {"XP without a value", "5.1", -1, -1, 1},
      {"2000 without a value", "5.0", -1, -1, 0},
      {"XP, the bit clear", "5.1", 0x0005, -1, 0},
      {"2000, the bit set", "5.0", 0x8005, -1, 1},
      {"the 32-bit view clear decides", "5.1", 0x8005, 0x0005, 0},
      {"the 32-bit view set decides", "5.1", 0x0005, 0x8000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetVersion(c.version);
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY key = View(view);
      // Both views are emptied before each row, so a value left by an earlier row cannot decide a
      // later one. Where there is no value the delete just fails, which is harmless.
      RegDeleteValueA(key, "ControlFlags");
      RegCloseKey(key);
    }
    if (c.flags64 >= 0) SetFlags(KEY_WOW64_64KEY, DWORD(c.flags64));
    if (c.flags32 >= 0) SetFlags(KEY_WOW64_32KEY, DWORD(c.flags32));
    EXPECT_EQ(ZX_IsXPConfig(), c.managed);
  }
}

TEST_F(ZeroConfigTest, TheHandOverChangesOnlyANonZeroFlagInBothViewsAndLeavesTheServiceRunning) {
  InstallService();
  // Installed but not yet started.
  EXPECT_EQ(ZX_ZeroConfigService(), 0);
  SetFlags(KEY_WOW64_64KEY, 0x8005);
  SetFlags(KEY_WOW64_32KEY, 0x8005);
  // Only bit 0x8000 is cleared and the lower bits stay, so 0x8005 becomes 0x0005. Enabling below
  // sets the same bit again.
  ZX_EnableZeroConfig(0);
  EXPECT_EQ(Flags(KEY_WOW64_64KEY), 0x0005u);
  EXPECT_EQ(Flags(KEY_WOW64_32KEY), 0x0005u);
  EXPECT_EQ(ZX_ZeroConfigService(), 1) << "started again at the end";
  ZX_EnableZeroConfig(1);
  EXPECT_EQ(Flags(KEY_WOW64_64KEY), 0x8005u);
  EXPECT_EQ(Flags(KEY_WOW64_32KEY), 0x8005u);
  // A value of 0 is left alone.
  SetFlags(KEY_WOW64_64KEY, 0);
  ZX_EnableZeroConfig(1);
  EXPECT_EQ(Flags(KEY_WOW64_64KEY), 0u);
  // Stopped and started by its own call.
  ZX_EnableZeroConfigService(0);
  EXPECT_EQ(ZX_ZeroConfigService(), 0);
  // The low byte of 0x100 is 0, so this is a request to stop. Had the whole number counted, the
  // service would be running at the next check.
  ZX_EnableZeroConfigService(0x100);  // only the low byte counts
  EXPECT_EQ(ZX_ZeroConfigService(), 0);
  ZX_EnableZeroConfigService(1);
  EXPECT_EQ(ZX_ZeroConfigService(), 1);
  // The 9x family has no such service.
  SetVersion("4.10");
  // The call before the version change left the service running, so this 0 comes from the version
  // and not from the service's state.
  EXPECT_EQ(ZX_ZeroConfigService(), 0);
}

}  // namespace
}  // namespace tamsolib

namespace tamsolib {
namespace {

// Returns the whole file, or nothing if it cannot be opened. A missing file and an empty one
// therefore look the same to the caller.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, so that EOF stays distinct from a byte of 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

// The saved file is the 12-byte header as received, then the record bytes, each XORed with a
// constant and with the low byte of its position counted from the first record byte.
TEST_F(DriverSettingsTest, TheSavedLogHoldsTheHeaderAndTheRecordsMaskedByTheirPosition) {
  // Two records of zeros: each file byte is then its position's mask.
  Bytes reply = Word(264);
  for (uint32_t w : {132u, 7u}) {
    const Bytes b = Word(w);
    reply.insert(reply.end(), b.begin(), b.end());
  }
  // Three header words make 12 bytes, and the 264 zeros behind them are two records of 132.
  reply.resize(12 + 264, 0);
  fake_sdk::script.answers[OID_ZX_EVENT_LOG] = {reply};
  const std::string path = base_ + "/saved.log";
  ZX_SaveLog(path.c_str());
  const Bytes file = FileBytes(path);
  ASSERT_EQ(file.size(), 276u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Bytes(reply.begin(), reply.begin() + 12));
  // Zero XOR the mask is the mask, so this byte is the constant itself. Its value is not checked,
  // only how the later positions relate to it.
  const uint8_t mask = file[12];
  EXPECT_EQ(file[13], mask ^ 1) << "byte 1: the constant XOR 1";
  EXPECT_EQ(file[12 + 256], mask) << "byte 256 masked as byte 0";
  EXPECT_EQ(file[12 + 255], mask ^ 0xFF);
  // Records that are not zero come back by the same operation.
  for (size_t i = 0; i < 264; ++i) reply[12 + i] = static_cast<uint8_t>(i * 7 + 3);
  fake_sdk::script.answers[OID_ZX_EVENT_LOG] = {reply};
  ZX_SaveLog(path.c_str());
  const Bytes again = FileBytes(path);
  ASSERT_EQ(again.size(), 276u);
  // XOR undoes itself, so masking the saved byte again at the same position gives back the
  // original. The position leaves out the 12 header bytes.
  for (size_t i = 0; i < 264; ++i) ASSERT_EQ(MaskEventLogByte(again[12 + i], i), reply[12 + i]) << i;
  for (const acNdisRequest& r : fake_sdk::record.requests)
    if (r.oid == OID_ZX_EVENT_LOG) {
      EXPECT_EQ(r.length, 20000u);
    }

  // Without a session: the header of zeros alone. A file that cannot be
  // made is not written, and nothing fails.
  ASSERT_EQ(CloseAPI(&handle_), kCloseApiDone);
  CloseDriverSession(1);
  ZX_SaveLog(path.c_str());
  // The 276 bytes saved before are gone: the file is written anew, not appended to.
  EXPECT_EQ(FileBytes(path), Bytes(12, 0));
  ZX_SaveLog((base_ + "/no/such/folder/saved.log").c_str());
  EXPECT_TRUE(FileBytes(base_ + "/no/such/folder/saved.log").empty());
}

// An access is a set with the request, followed by queries of the result until it says done. It
// succeeds only if the finished operation is the one asked for, 13 for a read and 14 for a write.
TEST_F(DriverSettingsTest, EepromBytesOnlyForTheUsbDeviceAndOnlyWhenTheDriverReportsThemDone) {
  // The PCI card: refused before any request.
  uint8_t byte = 0x77;
  const size_t before = Requests();
  EXPECT_EQ(ZX_ReadEepromByte(0x10, &byte), 0);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(ZX_WriteEepromByte(0x10, 0x42), 0);
  EXPECT_EQ(Requests(), before);

  // The calls go by this component id: with a usb one in place they get past the refusal seen
  // above.
  std::snprintf(g_ComponentId21, sizeof g_ComponentId21, "%s", "usb\\vid_7a5c&pid_6a08");
  // Builds a result of four words: done, the operation, a 0, and the value.
  auto result = [](uint32_t done, uint32_t operation, uint32_t value) {
    Bytes r = Word(done);
    for (uint32_t w : {operation, 0u, value}) {
      const Bytes b = Word(w);
      r.insert(r.end(), b.begin(), b.end());
    }
    return r;
  };
  // Not done twice, then the read's value.
  fake_sdk::script.answers[OID_ZX_EEPROM_RESULT] = {result(0, 0, 0), result(0, 0, 0), result(1, 13, 0x1A5)};
  EXPECT_EQ(ZX_ReadEepromByte(0x10, &byte), 1);
  // Only the low byte of the value is handed out: 0x1A5 becomes 0xA5.
  EXPECT_EQ(byte, 0xA5);
  Bytes readRequest = Word(0x10);
  // The request is the address, a 1, and a last word that is all ones for a read and the byte to
  // store for a write.
  for (uint32_t w : {1u, 0xFFFFFFFFu}) {
    const Bytes b = Word(w);
    readRequest.insert(readRequest.end(), b.begin(), b.end());
  }
  // Three result queries, but just one read request: waiting does not send the request again.
  EXPECT_EQ(SetsOf(OID_ZX_EEPROM_READ), std::vector<Bytes>{readRequest});
  fake_sdk::script.answers[OID_ZX_EEPROM_RESULT] = {result(1, 14, 0)};
  EXPECT_EQ(ZX_WriteEepromByte(0x11, 0x42), 1);
  Bytes writeRequest = Word(0x11);
  for (uint32_t w : {1u, 0x42u}) {
    const Bytes b = Word(w);
    writeRequest.insert(writeRequest.end(), b.begin(), b.end());
  }
  EXPECT_EQ(SetsOf(OID_ZX_EEPROM_WRITE), std::vector<Bytes>{writeRequest});
  // Done with the other operation: not this one's success.
  fake_sdk::script.answers[OID_ZX_EEPROM_RESULT] = {result(1, 14, 0x33)};
  EXPECT_EQ(ZX_ReadEepromByte(0x12, &byte), 0);
  // Never done: given up after 2001 queries, the byte 0.
  fake_sdk::script.answers[OID_ZX_EEPROM_RESULT] = {result(0, 0, 0x99)};
  // The polls of the earlier calls have to go, or they would be counted below.
  fake_sdk::record.requests.clear();
  fake_sdk::record.setBuffers.clear();
  EXPECT_EQ(ZX_ReadEepromByte(0x13, &byte), 0);
  // The unfinished result carried 0x99, which must not reach the caller.
  EXPECT_EQ(byte, 0);
  size_t polls = 0;
  for (const acNdisRequest& r : fake_sdk::record.requests) polls += r.type == 0 && r.oid == OID_ZX_EEPROM_RESULT;
  // A query the SDK answers with success is sent once.
  EXPECT_EQ(polls, 2001u);
  // The id is a global buffer, so it is emptied to keep the USB device from outliving this test.
  g_ComponentId21[0] = '\0';
}

}  // namespace
}  // namespace tamsolib
