// The interface table and the address-change notification: GetIfEntry
// finds a listed adapter by its index with its station address and its
// link as the protocol side records them; NotifyAddrChange reports the
// first change after the call once, overlapped or waiting, and a cancel
// ends a pending request.
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

const TestNetworkCard kWireless = kTestWirelessCard;
const TestNetworkCard kWired{"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}",
                             "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\1&20",
                             "Wired Ethernet Adapter",
                             "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001",
                             true,
                             false,
                             {0x00, 0x0C, 0x29, 0x01, 0x02, 0x03},
                             7};

class IpInterfacesTest : public RegistryFixture {
 protected:
  void SetInterfaceValue(const TestNetworkCard& card, const char* name, DWORD value) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, (std::string(win32::kTcpipInterfacesKey) + "\\" + card.interfaceId).c_str());
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  static std::string Name(const MIB_IFROW& row) {
    std::string name;
    for (size_t i = 0; i < MAX_INTERFACE_NAME_LEN && row.wszName[i] != 0; ++i) name += char(row.wszName[i]);
    return name;
  }
};

TEST_F(IpInterfacesTest, TheRowOfAnIndexHoldsTheAdaptersAddressAndLink) {
  InstallTestNetworkCard(kWireless);
  InstallTestNetworkCard(kWired);  // not started: not listed
  const struct {
    const char* what;
    bool record;  // MediaConnected and LinkSpeed written
    DWORD connected, speed;
    DWORD operStatus, bitsPerSecond;
  } cases[] = {{"no link record", false, 0, 0, MIB_IF_OPER_STATUS_NON_OPERATIONAL, 0},
               {"link up", true, 1, 540000, MIB_IF_OPER_STATUS_OPERATIONAL, 54000000},
               {"link down", true, 0, 540000, MIB_IF_OPER_STATUS_NON_OPERATIONAL, 54000000},
               {"not a flag", true, 2, 110000, MIB_IF_OPER_STATUS_NON_OPERATIONAL, 11000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.record) {
      SetInterfaceValue(kWireless, "MediaConnected", c.connected);
      SetInterfaceValue(kWireless, "LinkSpeed", c.speed);
    }
    MIB_IFROW row;
    std::memset(&row, 0xCC, sizeof row);
    row.dwIndex = 5;
    ASSERT_EQ(GetIfEntry(&row), NO_ERROR);
    EXPECT_EQ(Name(row), "\\DEVICE\\TCPIP_{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(row.dwIndex, 5u);
    EXPECT_EQ(row.dwType, MIB_IF_TYPE_ETHERNET);
    ASSERT_EQ(row.dwPhysAddrLen, 6u);
    EXPECT_EQ(std::vector<BYTE>(row.bPhysAddr, row.bPhysAddr + 6), kWireless.physicalAddress);
    EXPECT_EQ(row.dwAdminStatus, MIB_IF_ADMIN_STATUS_UP);
    EXPECT_EQ(row.dwOperStatus, c.operStatus);
    EXPECT_EQ(row.dwSpeed, c.bitsPerSecond);
    EXPECT_EQ(row.dwInOctets, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.bDescr), row.dwDescrLen), "Wireless LAN Adapter");
  }
  MIB_IFROW row{};
  for (DWORD index : {0u, 1u, 7u}) {
    row.dwIndex = index;
    EXPECT_EQ(GetIfEntry(&row), DWORD(ERROR_INVALID_DATA)) << index;
  }
  EXPECT_EQ(GetIfEntry(nullptr), DWORD(ERROR_INVALID_PARAMETER));
}

// A started card the protocol side has no record of yet: listed by its
// place in the list, with no station address.
TEST_F(IpInterfacesTest, ACardWithoutAnInterfaceRecordHasAnEmptyAddress) {
  TestNetworkCard card = kWireless;
  card.physicalAddress.clear();
  InstallTestNetworkCard(card);
  MIB_IFROW row;
  std::memset(&row, 0xCC, sizeof row);
  row.dwIndex = 1;
  ASSERT_EQ(GetIfEntry(&row), NO_ERROR);
  EXPECT_EQ(row.dwPhysAddrLen, 0u);
  EXPECT_EQ(row.bPhysAddr[0], 0u);
  EXPECT_EQ(row.dwOperStatus, MIB_IF_OPER_STATUS_NON_OPERATIONAL);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.bDescr), row.dwDescrLen), "Wireless LAN Adapter");
}

TEST_F(IpInterfacesTest, AChangeAfterTheCallIsReportedOnce) {
  InstallTestNetworkCard(kWireless);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  HANDLE handle = nullptr;
  // Each change of the adapter list counts: the link, the index, the
  // address, the card's device going.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"link up", [&] { SetInterfaceValue(kWireless, "MediaConnected", 1); }},
      {"link down", [&] { SetInterfaceValue(kWireless, "MediaConnected", 0); }},
      {"index", [&] { SetInterfaceValue(kWireless, "InterfaceIndex", 9); }},
      {"device stopped", [&] {
         TestNetworkCard stopped = kWireless;
         stopped.started = false;
         InstallTestNetworkCard(stopped);
       }}};
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    ResetEvent(event);
    ASSERT_EQ(NotifyAddrChange(&handle, &overlapped), DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(handle, event);
    // Nothing changes for a while: nothing is reported.
    EXPECT_EQ(WaitForSingleObject(event, 1000), DWORD(WAIT_TIMEOUT));
    change();
    EXPECT_EQ(WaitForSingleObject(event, 2000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(overlapped.Internal, ULONG_PTR(NO_ERROR));
    // Reported once: a further change without a new call signals nothing.
    ResetEvent(event);
    SetInterfaceValue(kWireless, "LinkSpeed", 10);
    EXPECT_EQ(WaitForSingleObject(event, 1000), DWORD(WAIT_TIMEOUT));
    EXPECT_FALSE(CancelIPChangeNotify(&overlapped));
  }
  CloseHandle(event);
}

TEST_F(IpInterfacesTest, ACancelEndsThePendingRequestAndTheWaitingFormReturnsOnAChange) {
  InstallTestNetworkCard(kWireless);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  EXPECT_EQ(NotifyAddrChange(nullptr, &overlapped), DWORD(ERROR_INVALID_PARAMETER));
  overlapped.hEvent = event;
  ASSERT_EQ(NotifyAddrChange(nullptr, &overlapped), DWORD(ERROR_IO_PENDING));
  EXPECT_TRUE(CancelIPChangeNotify(&overlapped));
  EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(overlapped.Internal, ULONG_PTR(ERROR_OPERATION_ABORTED));
  EXPECT_FALSE(CancelIPChangeNotify(&overlapped));
  EXPECT_FALSE(CancelIPChangeNotify(nullptr));
  // A cancelled request reports no later change.
  ResetEvent(event);
  SetInterfaceValue(kWireless, "MediaConnected", 1);
  EXPECT_EQ(WaitForSingleObject(event, 1000), DWORD(WAIT_TIMEOUT));
  CloseHandle(event);

  // The waiting form returns once another thread changed the link.
  std::thread changer([&] {
    Sleep(600);
    SetInterfaceValue(kWireless, "MediaConnected", 0);
  });
  EXPECT_EQ(NotifyAddrChange(nullptr, nullptr), NO_ERROR);
  changer.join();
}

}  // namespace
