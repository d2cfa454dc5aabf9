// The host starts every card of a machine through PnP and reports what
// each card shows from the machine's side: the default machine's card comes
// up with the station address of its EEPROM image, its RF chip tuned and
// on, and the driver's event ring answered with its header; two cards come
// up independently, each with its own class key, address and timer, and
// each reads the settings under its own class key; a card
// the driver refuses is reported with its error-log entry and does not stop
// the other; the OS version is in the registry; on XP and later the
// system's wireless service runs and takes up each new interface; the run leaves nothing of
// the driver behind; and the event ring prints as one line per record.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "machine/eeprom/board_data_layout.h"
#include "machine/eeprom/default_image.h"
#include "machine/eeprom/image_file.h"
#include "machine/host/host_run.h"
#include "machine/host/tests/host_folder_fixture.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_resources.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/timers/timer_host.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/system/system_version.h"

namespace machine {
namespace {

namespace fs = std::filesystem;
using Address = std::array<uint8_t, 6>;

// The station address an EEPROM image holds, read from its words (low
// byte first) where the board data puts it.
Address AddressInImage(const std::vector<uint16_t>& words) {
  Address a{};
  for (unsigned i = 0; i < 3; ++i) {
    const uint16_t w = words.at(board_data::kWordStationAddress + i);
    a[2 * i] = static_cast<uint8_t>(w & 0xFF);
    a[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
  return a;
}

// A registry value as text (REG_SZ without its NUL); empty when absent.
std::string RegistryText(const std::string& key, const char* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "";
  char data[64] = {};
  DWORD type = 0;
  DWORD size = sizeof data - 1;
  const LONG result = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : "";
}

bool RegistryKeyExists(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

class HostPnpTest : public HostFolderTest {
 protected:
  // An EEPROM image file of the default board with this address and RF chip.
  std::vector<uint16_t> WriteImage(const std::string& name, const Address& address, uint8_t rfChip) {
    BoardData data = DefaultBoardData(rfChip);
    data.stationAddress = address;
    const std::vector<uint16_t> words = BuildEepromImage(data, EepromPart::k93C46);
    EXPECT_EQ(WriteEepromImageFile(base_ / name, words), "");
    return words;
  }
  // A machine description with a root of its own and these card sections.
  fs::path Describe(const std::string& cards) {
    return Write("test.machine", "os-version 5.1\nroot " + (base_ / "root").string() + "\n" + cards);
  }

  // The run left nothing of the driver behind: every allocation, shared
  // block, port range and mapping given back, no timer armed, no
  // checking-mode violation.
  static void ExpectNothingLeft() {
    EXPECT_TRUE(kernel::LiveAllocations().empty()) << kernel::LiveAllocations().size() << " allocations";
    EXPECT_EQ(kernel::LiveSharedBlocks(), 0u);
    EXPECT_EQ(kernel::LivePortRanges(), 0u);
    EXPECT_EQ(kernel::LiveIoSpaceMappings(), 0u);
    EXPECT_EQ(kernel::ArmedTimerCount(), 0u);
    EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
  }

};

#if defined(TAMSO_HAVE_DRIVER_MODULE)

// The channel a card with the default settings is tuned to: the registry's
// default `Channel`, the home channel the RF initialisation programs.
constexpr unsigned kDefaultChannel = 1;

// A card up as the machine shows it: the address of its image, the RF
// chip its image names, on and tuned to `channel` (when given), the chip's
// TSF running on its own timer, and an event-ring answer whose header
// agrees with itself.
void ExpectUp(const HostCardReport& card, const Address& address, uint8_t rfChip,
              std::optional<unsigned> channel) {
  SCOPED_TRACE("card in slot " + std::to_string(card.slot));
  ASSERT_TRUE(card.Up()) << card.startError << " status " << card.initializeStatus;
  EXPECT_TRUE(card.errorLog.empty());
  ASSERT_TRUE(card.state.has_value());
  const HostCardState& s = *card.state;
  EXPECT_EQ(s.stationAddress, address);
  ASSERT_TRUE(s.rfChip.has_value());
  EXPECT_EQ(*s.rfChip, rfChip);
  if (channel) {
    EXPECT_EQ(s.tunedChannel, channel);
  }
  EXPECT_EQ(s.radioPower, RfPower::kOn);
  EXPECT_NE(s.tsf, 0u) << "no timer drives the card's TSF";

  const HostEventLog& log = s.eventLog;
  ASSERT_EQ(log.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(log.error, "");
  EXPECT_EQ(log.header.RecordSize, 132u);
  EXPECT_EQ(log.header.RecordBytes, log.events.size() * 132);
  EXPECT_EQ(log.bytesWritten, 12 + log.header.RecordBytes);
  EXPECT_EQ(log.header.TotalCount, log.events.size()) << "fewer than 50 events: all still held";
}

TEST_F(HostPnpTest, DefaultMachineCardComesUpWithItsEepromAddress) {
  const HostRun run = RunMachine(TAMSO_DEFAULT_MACHINE);
  const std::string text = FormatReport(run.report);
  ASSERT_TRUE(run.report.Succeeded()) << text;
  ASSERT_EQ(run.report.cards.size(), 1u);
  const HostCardReport& card = run.report.cards[0];
  EXPECT_EQ(card.classKeyIndex, "0000");
  const std::vector<uint16_t> image =
      BuildEepromImage(DefaultBoardData(board_data::RfZpx6B01), EepromPart::k93C46);
  ExpectUp(card, AddressInImage(image), board_data::RfZpx6B01, kDefaultChannel);

  EXPECT_NE(text.find("initialise 0x00000000 (success)"), std::string::npos) << text;
  EXPECT_NE(text.find("RF chip RfZpx6B01, channel 1, radio on"), std::string::npos) << text;
  EXPECT_NE(text.find("  event ring: "), std::string::npos) << text;
  EXPECT_TRUE(RegistryKeyExists(kernel::AdapterClassKeyPath(0)));
  ExpectNothingLeft();
}

TEST_F(HostPnpTest, TwoCardsComeUpEachWithItsOwnKeyAddressAndTimer) {
  const Address first = {0x02, 0x5A, 0x00, 0x00, 0x01, 0x11};
  const Address second = {0x02, 0x5A, 0x00, 0x00, 0x02, 0x22};
  WriteImage("first.eeprom", first, board_data::RfZpx6B01);
  WriteImage("second.eeprom", second, board_data::RfZpx6B02);
  // The device tree while the machine runs, and after it.
  const char* const ids[] = {"PCI\\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20\\1&10",
                             "PCI\\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20\\1&30"};
  std::vector<DWORD> flagsWhileRunning;
  HostOptions options;
  options.started = [&](const HostReport&) {
    for (const char* id : ids)
      if (const std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(id))
        flagsWhileRunning.push_back(d->statusFlags);
  };
  const HostRun run = RunMachine(Describe(
      "[card]\nslot 2\nrf-chip RfZpx6B01\neeprom first.eeprom\n"
      "[card]\nslot 6\nrf-chip RfZpx6B02\neeprom second.eeprom\n"), options);
  const std::string text = FormatReport(run.report);
  ASSERT_TRUE(run.report.Succeeded()) << text;
  ASSERT_EQ(run.report.cards.size(), 2u);
  EXPECT_EQ(run.report.cards[0].classKeyIndex, "0000");
  EXPECT_EQ(run.report.cards[1].classKeyIndex, "0001");
  ExpectUp(run.report.cards[0], first, board_data::RfZpx6B01, kDefaultChannel);
  // The dual-band chip's synthesizer is programmed with the band, by the
  // wireless-mode programming, not by its RF initialisation; its channel
  // is left out here.
  ExpectUp(run.report.cards[1], second, board_data::RfZpx6B02, std::nullopt);
  EXPECT_TRUE(RegistryKeyExists(kernel::AdapterClassKeyPath(0)));
  EXPECT_TRUE(RegistryKeyExists(kernel::AdapterClassKeyPath(1)));
  // The device tree holds an instance per card, started while the machine
  // runs and marked stopped after it (still in the machine, no driver
  // loaded), its driver key the card's class key, with the card's PCI
  // hardware ids.
  const char* const drivers[] = {"{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000",
                                 "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001"};
  ASSERT_EQ(flagsWhileRunning.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(flagsWhileRunning[i] & (DN_DRIVER_LOADED | DN_STARTED), DN_DRIVER_LOADED | DN_STARTED);
    const std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(ids[i]);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->driver, drivers[i]);
    EXPECT_EQ(d->className, "Net");
    EXPECT_TRUE(d->present);
    EXPECT_EQ(d->statusFlags & (DN_DRIVER_LOADED | DN_STARTED), 0u) << "stopped with the machine";
    EXPECT_EQ(d->hardwareIds.at(1), "PCI\\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C");
  }
  EXPECT_EQ(win32::DeviceInstanceIds().size(), 2u);
  EXPECT_NE(text.find("start of the card in slot 2 (class key 0000)"), std::string::npos) << text;
  EXPECT_NE(text.find("start of the card in slot 6 (class key 0001)"), std::string::npos) << text;
  ExpectNothingLeft();
}

// While the machine runs, IP Helper lists each card with its station
// address and its interface index, its link down (no network joined); the
// records go with the cards.
TEST_F(HostPnpTest, EachRunningCardHasItsInterfaceRecordForIpHelper) {
  const Address first = {0x02, 0x5A, 0x00, 0x00, 0x01, 0x11};
  const Address second = {0x02, 0x5A, 0x00, 0x00, 0x02, 0x22};
  WriteImage("first.eeprom", first, board_data::RfZpx6B01);
  WriteImage("second.eeprom", second, board_data::RfZpx6B01);
  struct Seen {
    std::string name;
    Address address{};
    DWORD index = 0;
    DWORD ifIndex = 0, operStatus = 99, addressLength = 0;
    Address ifAddress{};
  };
  std::vector<Seen> seen;
  HostOptions options;
  options.started = [&](const HostReport&) {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return;
    std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (GetAdaptersInfo(list.data(), &size) != ERROR_SUCCESS) return;
    for (const IP_ADAPTER_INFO* a = list.data(); a != nullptr; a = a->Next) {
      Seen s;
      s.name = a->AdapterName;
      std::copy(a->Address, a->Address + 6, s.address.begin());
      s.index = a->Index;
      MIB_IFROW row{};
      row.dwIndex = a->Index;
      if (GetIfEntry(&row) == NO_ERROR) {
        s.ifIndex = row.dwIndex;
        s.operStatus = row.dwOperStatus;
        s.addressLength = row.dwPhysAddrLen;
        std::copy(row.bPhysAddr, row.bPhysAddr + 6, s.ifAddress.begin());
      }
      seen.push_back(s);
    }
  };
  const HostRun run = RunMachine(Describe("[card]\nslot 2\neeprom first.eeprom\n[card]\nslot 6\neeprom second.eeprom\n"),
                                 options);
  ASSERT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
  ASSERT_EQ(seen.size(), 2u);
  const struct {
    Address address;
    DWORD index;
  } expected[] = {{first, 4}, {second, 8}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].name.size(), 38u);
    EXPECT_EQ(seen[i].address, expected[i].address);
    EXPECT_EQ(seen[i].index, expected[i].index);
    EXPECT_EQ(seen[i].ifIndex, expected[i].index);
    EXPECT_EQ(seen[i].addressLength, 6u);
    EXPECT_EQ(seen[i].ifAddress, expected[i].address);
    EXPECT_EQ(seen[i].operStatus, MIB_IF_OPER_STATUS_NON_OPERATIONAL);
    EXPECT_FALSE(RegistryKeyExists(std::string(win32::kTcpipInterfacesKey) + "\\" + seen[i].name));
  }
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  ExpectNothingLeft();
}

TEST_F(HostPnpTest, TwoCardsFromTheDefaultImageHaveDistinctAddresses) {
  const HostRun run = RunMachine(Describe("[card]\nslot 2\n[card]\nslot 6\n"));
  ASSERT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
  ASSERT_EQ(run.report.cards.size(), 2u);
  ASSERT_TRUE(run.report.cards[0].state && run.report.cards[1].state);
  // The first keeps the default image's address.
  EXPECT_EQ(run.report.cards[0].state->stationAddress,
            AddressInImage(BuildEepromImage(DefaultBoardData(board_data::RfZpx6B01), EepromPart::k93C46)));
  EXPECT_NE(run.report.cards[0].state->stationAddress, run.report.cards[1].state->stationAddress);
  ExpectNothingLeft();
}

// The dual-band chip is left untuned by its RF initialisation; the start's
// network start and survey tune it, the survey's end back to the home
// channel, with the timer-driven channel switch on or off; the report
// names the band the chip's band programming selected.
TEST_F(HostPnpTest, TheDualBandCardIsTunedByItsStartWithTheChannelSwitchOnOrOff) {
  struct Case {
    const char* setting;  // ChannelSwitch under the class key, or null
    const char* shown;
  };
  // The chip's band programming selected the 2.4 GHz band of channel 1.
  const Case cases[] = {{"0", "RF chip RfZpx6B02, 2.4 GHz band selected, channel 1, radio on"},
                        {"1", "RF chip RfZpx6B02, 2.4 GHz band selected, channel 1, radio on"},
                        {nullptr, "RF chip RfZpx6B02, 2.4 GHz band selected, channel 1, radio on"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "absent");
    win32::SetRegistryMachineRoot((base_ / "root").string());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(0).c_str(), &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "ChannelSwitch");
    if (c.setting != nullptr) {
      ASSERT_EQ(RegSetValueExA(key, "ChannelSwitch", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(c.setting), 2),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
    const HostRun run = RunMachine(Describe("[card]\nslot 2\nrf-chip RfZpx6B02\n"));
    const std::string text = FormatReport(run.report);
    ASSERT_TRUE(run.report.Succeeded()) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    ExpectNothingLeft();
  }
}

TEST_F(HostPnpTest, EachCardReadsTheClassKeyOfItsOwnIndex) {
  // An address override under class key 0001 only: the card in the second
  // slot takes it, the card in the first keeps the address of its EEPROM.
  const Address eeprom = {0x02, 0x5A, 0x00, 0x00, 0x04, 0x44};
  const Address overridden = {0x02, 0xAA, 0x00, 0x00, 0x00, 0x02};
  WriteImage("same.eeprom", eeprom, board_data::RfZpx6B01);
  win32::SetRegistryMachineRoot((base_ / "root").string());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(1).c_str(), &key),
            ERROR_SUCCESS);
  const char text[] = "02AA00000002";
  ASSERT_EQ(RegSetValueExA(key, "NetworkAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);

  const HostRun run = RunMachine(Describe(
      "[card]\nslot 2\neeprom same.eeprom\n[card]\nslot 6\neeprom same.eeprom\n"));
  ASSERT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
  ExpectUp(run.report.cards[0], eeprom, board_data::RfZpx6B01, kDefaultChannel);
  ExpectUp(run.report.cards[1], overridden, board_data::RfZpx6B01, kDefaultChannel);
  ExpectNothingLeft();
}

TEST_F(HostPnpTest, CardTheDriverRefusesIsReportedAndTheOtherStillStarts) {
  struct Case {
    const char* why;
    const char* fault;  // the refused card's fault line
    uint32_t value;     // of its error-log entry
  };
  const Case cases[] = {
      {"a PCI revision other than 0x20", "revision 0x21\n", 0x103},
      {"configuration reads shorter than the 64-byte header", "short-config-read 32\n", 0x101},
  };
  const Address good = {0x02, 0x5A, 0x00, 0x00, 0x03, 0x33};
  WriteImage("good.eeprom", good, board_data::RfZpx6B01);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kernel::UnloadAllDrivers();
    kernel::ResetEnvironment();
    const HostRun run = RunMachine(
        Describe("[card]\nslot 1\n" + std::string(c.fault) + "[card]\nslot 5\neeprom good.eeprom\n"));
    const std::string text = FormatReport(run.report);
    EXPECT_FALSE(run.report.Succeeded()) << text;
    ASSERT_EQ(run.report.cards.size(), 2u);

    const HostCardReport& refused = run.report.cards[0];
    EXPECT_TRUE(refused.startAttempted);
    EXPECT_EQ(refused.startError, "");
    EXPECT_EQ(refused.initializeStatus, NDIS_STATUS_ADAPTER_NOT_FOUND);
    ASSERT_EQ(refused.errorLog.size(), 1u) << text;
    EXPECT_EQ(refused.errorLog[0].code, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND);
    EXPECT_EQ(refused.errorLog[0].values, std::vector<uint32_t>{c.value});
    EXPECT_FALSE(refused.state.has_value());

    ExpectUp(run.report.cards[1], good, board_data::RfZpx6B01, kDefaultChannel);
    EXPECT_EQ(run.report.cards[1].classKeyIndex, "0001");

    char line[64];
    std::snprintf(line, sizeof line, "error log 0xC000138B (adapter not found) 0x%X", c.value);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("error: 1 of 2 cards did not come up"), std::string::npos) << text;
    ExpectNothingLeft();
  }
}

TEST_F(HostPnpTest, OnXpTheWirelessServiceRunsAndTakesUpEachNewInterfaceKeepingAStoredChoice) {
  // The interface of the card in slot 3 as the machine's network class has it.
  auto interfaceOfCard = [] {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return std::string();
    std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (GetAdaptersInfo(list.data(), &size) != ERROR_SUCCESS) return std::string();
    return std::string(list[0].AdapterName);
  };
  struct Seen {
    bool service = false;
    DWORD state = 0;
    std::optional<DWORD> flags;
  };
  auto look = [&](Seen& seen) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (SC_HANDLE service = manager ? OpenServiceA(manager, "WZCSVC", SERVICE_QUERY_STATUS) : nullptr) {
      seen.service = true;
      SERVICE_STATUS status{};
      if (QueryServiceStatus(service, &status)) seen.state = status.dwCurrentState;
      CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
    HKEY key = nullptr;
    const std::string path = "Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\" + interfaceOfCard();
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD value = 0, size = sizeof value;
      if (RegQueryValueExA(key, "ControlFlags", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS)
        seen.flags = value;
      RegCloseKey(key);
    }
  };
  const struct {
    const char* version;
    bool service;
  } cases[] = {{"5.1", true}, {"6.0", true}, {"5.0", false}, {"4.10", false}};
  auto runWith = [](const fs::path& description, std::function<void(const HostReport&)> started) {
    HostOptions options;
    options.started = std::move(started);
    return RunMachine(description, options);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // A machine of its own for each system.
    const fs::path description =
        Write("wzc.machine", "os-version " + std::string(c.version) + "\nroot " +
                                 (base_ / ("root-" + std::string(c.version))).string() + "\n[card]\nslot 3\n");
    Seen first;
    HostRun run = runWith(description, [&](const HostReport&) { look(first); });
    ASSERT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
    EXPECT_EQ(first.service, c.service);
    if (!c.service) {
      EXPECT_FALSE(first.flags.has_value());
      continue;
    }
    EXPECT_EQ(first.state, DWORD(SERVICE_RUNNING));
    ASSERT_TRUE(first.flags.has_value());
    EXPECT_NE(*first.flags & 0x8000, 0u) << "a new interface is the service's to manage";
    EXPECT_NE(*first.flags & ~DWORD(0x8000), 0u) << "the flags stay non-zero once handed over";

    // The user handed the adapter over (the bit cleared) and, with the
    // service stopped, the machine starts again: the choice stays, the
    // service runs.
    const std::string path = "Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
    {
      Seen inRun;
      HostRun again = runWith(description, [&](const HostReport&) {
                                   const std::string id = interfaceOfCard();
                                   HKEY key = nullptr;
                                   ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (path + id).c_str(), 0,
                                                           KEY_ALL_ACCESS, &key),
                                             ERROR_SUCCESS);
                                   const DWORD cleared = *first.flags & ~DWORD(0x8000);
                                   RegSetValueExA(key, "ControlFlags", 0, REG_DWORD,
                                                  reinterpret_cast<const BYTE*>(&cleared), sizeof cleared);
                                   RegCloseKey(key);
                                   SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
                                   SC_HANDLE service = OpenServiceA(manager, "WZCSVC", SERVICE_ALL_ACCESS);
                                   SERVICE_STATUS status{};
                                   EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
                                   CloseServiceHandle(service);
                                   CloseServiceHandle(manager);
                                 });
      ASSERT_TRUE(again.report.Succeeded()) << FormatReport(again.report);
    }
    Seen later;
    HostRun third = runWith(description, [&](const HostReport&) { look(later); });
    ASSERT_TRUE(third.report.Succeeded()) << FormatReport(third.report);
    EXPECT_EQ(later.state, DWORD(SERVICE_RUNNING));
    ASSERT_TRUE(later.flags.has_value());
    EXPECT_EQ(*later.flags, *first.flags & ~DWORD(0x8000));
  }
  ExpectNothingLeft();
}

#endif

TEST(HostReportTest, EventRingPrintsOneReadableLinePerRecordNewestFirst) {
  HostReport report;
  report.driver.Path = "tamsonic64.so";
  kernel::RegistrationAttempt& registered = report.driver.Attempts.emplace_back();
  registered.MajorVersion = 5;
  registered.MinorVersion = 1;
  registered.Result = NDIS_STATUS_SUCCESS;
  HostCardReport& card = report.cards.emplace_back();
  card.slot = 3;
  card.classKeyIndex = "0000";
  card.startAttempted = true;
  HostCardState& state = card.state.emplace();
  state.eventLog.bytesWritten = 12 + 2 * 132;
  state.eventLog.header = {2 * 132, 132, 7};
  // Times in 0.1 s since the driver started; an id beyond the reason table
  // exports an empty text and is shown by its number.
  state.eventLog.events = {{123, 1, 4, 5, 6, "Associate successfully"},
                           {7, 4, 40, 11, 2, ""}};
  const std::string text = FormatReport(report);
  const size_t ring = text.find("  event ring: 2 records, 7 events logged (276 bytes answered)\n");
  ASSERT_NE(ring, std::string::npos) << text;
  const size_t newest = text.find("    12.3 s  link  Associate successfully (5 -> 6)\n");
  const size_t older = text.find("    0.7 s  rate  reason 40 (11 -> 2)\n");
  ASSERT_NE(newest, std::string::npos) << text;
  ASSERT_NE(older, std::string::npos) << text;
  EXPECT_LT(ring, newest);
  EXPECT_LT(newest, older);
}

TEST_F(HostPnpTest, MachineStartWritesTheOsVersionIntoTheRegistry) {
  struct Case {
    const char* description;
    const char* version;
    DWORD major, minor, platform;  // what GetVersionEx then reports
  };
  const Case cases[] = {
      {"os-version 4.10\n", "4.10", 4, 10, VER_PLATFORM_WIN32_WINDOWS},
      {"os-version 5.0\n", "5.0", 5, 0, VER_PLATFORM_WIN32_NT},
      {"", "5.1", 5, 1, VER_PLATFORM_WIN32_NT},  // the default
  };
  fs::create_directory(base_ / "no-module");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // No driver module: the machine and its registry are set up all the same.
    const HostRun run = RunMachine(Write("os.machine", c.description + std::string("[card]\nslot 3\n")),
                                   {.moduleFolder = base_ / "no-module"});
    ASSERT_NE(run.machine, nullptr) << run.report.error;
    EXPECT_EQ(RegistryText(win32::kCurrentVersionKey, win32::kCurrentVersionValue), c.version);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwPlatformId, c.platform);
    EXPECT_EQ(win32::RegistryDatabasePath(), (base_ / "tamso" / "registry.db").string());
  }
}

}  // namespace
}  // namespace machine
