// The interface list and the address leases: GetInterfaceInfo's size rule
// and entries; a release gives a DHCP adapter's lease up (GetAdaptersInfo
// then shows 0.0.0.0 and no gateway) and a renewal takes it back; a fixed
// adapter and an adapter the list does not name are refused.
#include "platform/win32/iphelper/ip_leases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/tests/network_card_fixture.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

// Exercises the lease calls against adapters that exist only as test set-up. Install writes an
// adapter's registry values, Interfaces fetches the entries that the release and renew calls take,
// and Addresses reads back what an adapter shows afterwards. A test therefore installs its cards
// first, then lists them, and compares the address text before and after each call.
class IpLeasesTest : public RegistryFixture {
 protected:
  // The Dhcp values are written for a fixed adapter too, so of the values set here only EnableDHCP
  // tells the two kinds apart. The index also fills the last byte of the card's byte array, which
  // keeps cards distinct for indexes below 256.
  void Install(const char* guid, const char* instance, DWORD index, bool dhcp) {
    InstallTestNetworkCard({guid, instance, "Wireless LAN Adapter", "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000",
                            true, true, {0x02, 0, 0, 0, 0, static_cast<BYTE>(index)}, index});
    HKEY key = Create(HKEY_LOCAL_MACHINE, (std::string(win32::kTcpipInterfacesKey) + "\\" + guid).c_str());
    const DWORD enable = dhcp ? 1 : 0;
    RegSetValueExA(key, "EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    SetTestText(key, "DhcpIPAddress", "10.1.2.3");
    SetTestText(key, "DhcpSubnetMask", "255.255.0.0");
    SetTestText(key, "DhcpDefaultGateway", "10.1.0.1");
    RegCloseKey(key);
  }
  static std::vector<IP_ADAPTER_INDEX_MAP> Interfaces() {
    ULONG size = 0;
    EXPECT_EQ(GetInterfaceInfo(nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(size);
    auto* table = reinterpret_cast<IP_INTERFACE_INFO*>(buffer.data());
    EXPECT_EQ(GetInterfaceInfo(table, &size), NO_ERROR);
    // Adapter is declared with one element but NumAdapters entries follow it in the buffer; they
    // are copied out because the buffer ends with this call.
    const IP_ADAPTER_INDEX_MAP* entries = table->Adapter;
    return std::vector<IP_ADAPTER_INDEX_MAP>(entries, entries + table->NumAdapters);
  }
  // Joins the first address, its mask and the first gateway with spaces; "none" means that the
  // call failed or no adapter has this index.
  static std::string Addresses(DWORD index) {
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<BYTE> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(info, &size) != NO_ERROR) return "none";
    for (; info != nullptr; info = info->Next)
      if (info->Index == index)
        return std::string(info->IpAddressList.IpAddress.String) + " " + info->IpAddressList.IpMask.String + " " +
               info->GatewayList.IpAddress.String;
    return "none";
  }
};

constexpr char kDhcpCard[] = "{11111111-2222-3333-4444-555555555555}";
constexpr char kFixedCard[] = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";

TEST_F(IpLeasesTest, ReleasesAndRenewsTheLeaseOfADhcpAdapter) {
  Install(kDhcpCard, "PCI\\VEN_7B5D&DEV_6A11\\1&08", 7, true);
  Install(kFixedCard, "PCI\\VEN_7B5D&DEV_6A11\\1&10", 9, false);
  std::vector<IP_ADAPTER_INDEX_MAP> interfaces = Interfaces();
  // An assertion that stops the test, since the lines below index entries 0 and 1.
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(interfaces[0].Index, 7u);
  EXPECT_EQ(std::u16string(interfaces[0].Name), u"\\DEVICE\\TCPIP_" + win32::Widen(kDhcpCard));

  EXPECT_EQ(Addresses(7), "10.1.2.3 255.255.0.0 10.1.0.1");
  EXPECT_EQ(IpReleaseAddress(&interfaces[0]), NO_ERROR);
  EXPECT_EQ(Addresses(7), "0.0.0.0 0.0.0.0 0.0.0.0");
  EXPECT_EQ(IpReleaseAddress(&interfaces[0]), NO_ERROR);  // released twice: the lease stays kept
  EXPECT_EQ(IpRenewAddress(&interfaces[0]), NO_ERROR);
  EXPECT_EQ(Addresses(7), "10.1.2.3 255.255.0.0 10.1.0.1");
  EXPECT_EQ(IpRenewAddress(&interfaces[0]), NO_ERROR);  // a lease held renews as it stands
  EXPECT_EQ(Addresses(7), "10.1.2.3 255.255.0.0 10.1.0.1");

  EXPECT_EQ(IpReleaseAddress(&interfaces[1]), ERROR_NOT_SUPPORTED);
  // The copy keeps the name of adapter 7 and changes only the index to 8, which neither card has,
  // so a matching name alone must not be enough.
  IP_ADAPTER_INDEX_MAP stranger = interfaces[0];
  stranger.Index = 8;
  EXPECT_EQ(IpReleaseAddress(&stranger), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(IpRenewAddress(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(IpLeasesTest, AnEmptyListStillAnswersItsSize) {
  ULONG size = 0;
  EXPECT_EQ(GetInterfaceInfo(nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
  // The structure already has room for one entry, so a plain local table is large enough for the
  // empty list.
  EXPECT_EQ(size, sizeof(IP_INTERFACE_INFO));
  IP_INTERFACE_INFO table;
  EXPECT_EQ(GetInterfaceInfo(&table, &size), NO_ERROR);
  EXPECT_EQ(table.NumAdapters, 0);
  EXPECT_EQ(GetInterfaceInfo(&table, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
