// The adapter's identity, the raw OID and parameter access, the card's
// disabled state and the SDK's port state, against the test double of the
// SDK on an opened library.
#include <gtest/gtest.h>

#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/adapter/adapter_identity.h"
#include "adapterlib/driver/raw_access.h"
#include "adapterlib/sdk/sdk_glue.h"
#include "adapterlib/sdk/sdk_port_state.h"
#include "adapterlib/tests/opened_library_fixture.h"
#include "platform/win32/services/service_manager.h"

namespace tamsolib {
namespace {

using AdapterAccessTest = OpenedLibraryFixture;

// Calls the library's exports on an opened library and checks both their results and their
// effects. Scripted answers stand in for the driver, recorded requests show what was sent, and the
// registry, cards and services are set up through the fixture's helpers or the Win32 calls.
// Buffers are often filled with a known byte first, so that what a call wrote can be told from
// what it left alone.
TEST_F(AdapterAccessTest, TheIdentityIsTheSelectedCardsAndTheAddressCapturedAtOpen) {
  char path[300];
  std::memset(path, 'x', sizeof path);
  // The class GUID (38 characters), a backslash and the instance: 43.
  EXPECT_EQ(ZX_GetDriverPath(path), 44);
  // The result above counts the terminator: 38 + 1 + 4 characters and one zero byte make 44.
  EXPECT_STREQ(path, "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007");
  char description[200];
  // Again with the terminator: 19 characters and a zero byte.
  EXPECT_EQ(ZX_GetDriverDescription(description), 20);
  EXPECT_STREQ(description, "Brand Wireless Card");

  // A later answer does not change what was captured.
  fake_sdk::script.answers[OID_802_3_CURRENT_ADDRESS] = {{0x02, 9, 9, 9, 9, 9}};
  uint8_t mac[6] = {};
  ZX_GetMacAddress(mac);
  EXPECT_EQ(Bytes(mac, mac + 6), (Bytes{0x02, 0, 0, 0, 0, 1}));
  // One byte more than the 20 the call may write, to serve as a guard.
  char text[21];
  std::memset(text, 'x', sizeof text);
  ZX_GetMacAddressString(text);
  // The address text takes 17 characters and zeros fill the remaining three, so all 20 bytes are
  // compared, not just the text.
  EXPECT_EQ(std::string(text, 20), std::string("02:00:00:00:00:01\0\0\0", 20));
  EXPECT_EQ(text[20], 'x');
}

TEST_F(AdapterAccessTest, RawOidsGoAsTheCallerGaveThem) {
  fake_sdk::script.answers[0xFF0101B1] = {{0x20, 0, 0, 0}};
  uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
  // The call returns the caller's own buffer pointer.
  EXPECT_EQ(ZX_QueryOID(0xFF0101B1, buffer, sizeof buffer), buffer);
  // The scripted answer has four bytes, so the last two of the six must still be 9.
  EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{0x20, 0, 0, 0, 9, 9})) << "bytes not answered keep the caller's";
  uint8_t value[3] = {1, 2, 3};
  EXPECT_EQ(ZX_SetOID(0xFF010195, value, sizeof value), 3u);
  // Asserted, not merely expected, because the next line indexes the first request.
  ASSERT_EQ(Requests(), 2u);
  // The query must pass on the caller's length of 6, not the 4 bytes answered.
  EXPECT_EQ(fake_sdk::record.requests[0].length, 6u);
  EXPECT_EQ(SetsOf(0xFF010195), std::vector<Bytes>{Bytes(value, value + 3)});
  // Without a session nothing is sent.
  ASSERT_EQ(CloseAPI(&handle_), kCloseApiDone);
  CloseDriverSession(1);
  // Clears the record, so the count below covers only the set made without a session.
  Forget();
  EXPECT_EQ(ZX_SetOID(0xFF010195, value, sizeof value), 0u);
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(AdapterAccessTest, ParametersByNameWithTheirFallbackAndOnlyNamesOfOneEntry) {
  const std::string driverKey = std::string(win32::kClassRootKey) + "\\" + win32::kNetClassGuid + "\\0007";
  // Only the key's existence matters, so its handle is closed at once. With the key in place, the
  // set must also reach its default value, which is read back below.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, (driverKey + "\\Ndi\\Params\\FragThresh").c_str()));
  ZX_SetRegistry("FragThresh", "512");
  char out[100] = {};
  uint32_t length = sizeof out;
  ZX_GetRegistry("FragThresh", out, &length);
  // The length returned excludes the terminator: 3 for "512".
  EXPECT_EQ(std::string(out, length), "512");
  EXPECT_EQ(Parameter(kParamFragThresh), "512") << "the driver's own parameter";
  HKEY params = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (driverKey + "\\Ndi\\Params\\FragThresh").c_str(), 0, KEY_READ, &params),
            ERROR_SUCCESS);
  char def[16] = {};
  DWORD size = sizeof def;
  // A null value name reads the key's default value.
  EXPECT_EQ(RegQueryValueExA(params, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(def), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(def, size), "512");
  RegCloseKey(params);

  // A value only in the "defaults" subkey.
  HKEY defaults = Create(HKEY_LOCAL_MACHINE, (driverKey + "\\defaults").c_str());
  SetText(defaults, "Roaming", "3");
  RegCloseKey(defaults);
  // The length is both input and output and still holds 3 from the earlier read, so the full size
  // is restored.
  length = sizeof out;
  ZX_GetRegistry("Roaming", out, &length);
  EXPECT_EQ(std::string(out, length), "3");

  // Names that reach beyond one entry, or none, are refused.
  HKEY other = Create(HKEY_LOCAL_MACHINE, (driverKey + "\\Ndi\\Params\\Other\\Sub").c_str());
  SetText(other, nullptr, "kept");
  RegCloseKey(other);
  // In turn: a backslash path, a slash, an empty name, a name of 100 characters and a control
  // character.
  for (const std::string& name : {std::string("Other\\Sub"), std::string("a/b"), std::string(""),
                                  std::string(100, 'N'), std::string("\x01")}) {
    SCOPED_TRACE(name);
    ZX_SetRegistry(name.c_str(), "changed");
    // Filled with 'x', so the empty result below must have been written by the call.
    std::memset(out, 'x', sizeof out);
    length = sizeof out;
    ZX_GetRegistry(name.c_str(), out, &length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], '\0');
  }
  // A null name has to be tolerated too; there is no result to check, only that the call returns.
  ZX_SetRegistry(nullptr, "changed");
  other = nullptr;
  // Had "Other\Sub" been accepted as a name, this key's default value would now read "changed".
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (driverKey + "\\Ndi\\Params\\Other\\Sub").c_str(), 0, KEY_READ, &other),
            ERROR_SUCCESS);
  size = sizeof def;
  RegQueryValueExA(other, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(def), &size);
  RegCloseKey(other);
  EXPECT_EQ(std::string(def, size), "kept");
}

TEST_F(AdapterAccessTest, TheClassKeyOpensForReading) {
  HKEY key = ZX_OpenClassRegKey();
  // Failure is reported as INVALID_HANDLE_VALUE, not as a null key.
  ASSERT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
  HKEY card = nullptr;
  ASSERT_EQ(RegOpenKeyExA(key, "0007", 0, KEY_READ, &card), ERROR_SUCCESS);
  char id[50] = {};
  DWORD size = sizeof id;
  EXPECT_EQ(RegQueryValueExA(card, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(id), &size),
            ERROR_SUCCESS);
  // The stored size may include the terminator, so the text is cut at the first zero byte, within
  // the size read.
  EXPECT_EQ(std::string(id, strnlen(id, size)), kCardId);
  RegCloseKey(card);
  RegCloseKey(key);
}

TEST_F(AdapterAccessTest, ACardIsDisabledWhenABrandEthernetDeviceIsNotStarted) {
  // The baseline: without it, a 1 further down could come from the fixture's own card.
  EXPECT_EQ(ZX_IsCardDisabled(), 0) << "the opened card runs";
  struct Case {
    const char* why;
    std::string hardwareId, lowerRange;
    int disabled;
  };
  // The order matters. Cards added by earlier rounds are not removed, so the one row expecting 1
  // must come last; placed earlier, its card would still be there when a later row expects 0.
  const Case cases[] = {
      {"another maker's card", "PCI\\VEN_8086&DEV_1229&SUBSYS_00018086&REV_08", "ethernet", 0},
      {"a brand card below another range", "PCI\\VEN_7B5D&DEV_6A12&SUBSYS_6A127B5D&REV_20", "token", 0},
      {"the desktop card, its range in capitals", "PCI\\VEN_7B5D&DEV_6A12&SUBSYS_6A127B5D&REV_20", "Ethernet", 1},
  };
  unsigned slot = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Slot 4 gives the instance "0004" and an identifier ending in 14. Adding 10 keeps the suffix
    // at two digits, which completes the last group's twelve.
    Card card{"000" + std::to_string(slot), "{7A5C0003-0000-4000-8000-0000000000" + std::to_string(10 + slot) + "}"};
    card.hardwareId = c.hardwareId;
    card.lowerRange = c.lowerRange;
    // Every added card is stopped, so only the maker and the range decide between the rows.
    card.started = false;
    AddCard(card, slot++);
    EXPECT_EQ(ZX_IsCardDisabled(), c.disabled);
  }
}

TEST_F(AdapterAccessTest, TheSdksPortStateAndTheSystemsSuspend) {
  // The port-changed flag is read once.
  SdkEventCallback(nullptr, AC_EVENT_PORT_CHANGE);
  EXPECT_EQ(ZX_Aegis_Event_Port_Changed(), 1);
  EXPECT_EQ(ZX_Aegis_Event_Port_Changed(), 0);

  // Set by hand, so that the suspend call has something to clear.
  g_SdkEventSeen = true;
  EXPECT_EQ(ZX_SetSuspendState(), 0);
  EXPECT_TRUE(g_SystemSuspending);
  EXPECT_FALSE(g_SdkEventSeen);
  // Set again because the suspend call cleared it; the wake-up call must clear it on its own.
  g_SdkEventSeen = true;
  EXPECT_EQ(ZX_SetWakeUpState(), 0);
  EXPECT_FALSE(g_SystemSuspending);
  EXPECT_FALSE(g_SdkEventSeen);
}

TEST_F(AdapterAccessTest, TheRefreshStartsTheSdksServiceAndCountsItsPorts) {
  // One port is added and two are expected below, so the other is already present on the opened
  // library.
  AddPort("{7A5C0003-0000-4000-8000-00000000BEEF}");
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  // Created for demand start and never started here, so the running state seen later must come
  // from the refresh.
  SC_HANDLE service = CreateServiceA(manager, "aegisp", "aegisp", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "aegisp.sys", nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(ZX_RefreshAdapter(), 2);
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

}  // namespace
}  // namespace tamsolib
