// The adapter's network information over the IP Helper states a test
// installs: the record and the interface index for each state of the card
// and the options, and the index cached per object.
#include <cstring>
#include <string>

#include "utility/support/diagnostics/adapter_net_info.h"
#include "utility/support/tests/support_fixture.h"

namespace {

class AdapterNetInfoTest : public SupportTest {};

struct Expected {
  BOOL found;
  int index;
  const char *ip, *mask, *gateway, *dns, *mac, *name;
  BYTE dhcp;
};

TEST_F(AdapterNetInfoTest, ReadsTheCurrentAdapterInEachState) {
  const char* mac = "02:54:4D:53:00:01";
  struct Case {
    const char* what;
    CardAddresses card;
    bool installed;
    const char* curCard;    // nullptr: no CurCard option
    const char* version;    // the system version
    const char* deviceDesc; // nullptr: as installed
    Expected expected;
  };
  const std::string lower = [] {
    std::string s = SupportTest::kCardGuid;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  const CardAddresses dhcp{};
  CardAddresses fixed;
  fixed.dhcp = false;
  fixed.ip = "192.168.5.9";
  fixed.mask = "255.255.0.0";
  fixed.gateway = "192.168.0.1";
  fixed.nameServer = "192.168.0.2";
  CardAddresses down;
  down.mediaConnected = false;
  CardAddresses noDns;
  noDns.nameServer = "";
  // A sentinel that shows which fields a fill leaves untouched.
  const char* s = "sentinel";
  const Case cases[] = {
      {"connected, DHCP", dhcp, true, kCardGuid, "5.1", nullptr,
       {TRUE, 7, "10.20.30.40", "255.255.255.0", "10.20.30.1", "10.20.30.53", mac, kCardGuid, 1}},
      {"fixed addresses", fixed, true, kCardGuid, "5.1", nullptr,
       {TRUE, 7, "192.168.5.9", "255.255.0.0", "192.168.0.1", "192.168.0.2", mac, kCardGuid, 0}},
      {"CurCard in other case", dhcp, true, lower.c_str(), "5.1", nullptr,
       {TRUE, 7, "10.20.30.40", "255.255.255.0", "10.20.30.1", "10.20.30.53", mac, kCardGuid, 1}},
      {"link down: MAC and name only", down, true, kCardGuid, "5.1", nullptr, {TRUE, 7, s, s, s, s, mac, kCardGuid, 0xEE}},
      {"no name server", noDns, true, kCardGuid, "5.1", nullptr,
       {TRUE, 7, "10.20.30.40", "255.255.255.0", "10.20.30.1", "", mac, kCardGuid, 1}},
      {"no CurCard option", dhcp, true, nullptr, "5.1", nullptr, {FALSE, -1, s, s, s, s, s, s, 0xEE}},
      {"CurCard names another adapter", dhcp, true, "{00000000-0000-0000-0000-000000000000}", "5.1", nullptr,
       {FALSE, -1, s, s, s, s, s, s, 0xEE}},
      {"no adapter listed", dhcp, false, kCardGuid, "5.1", nullptr, {FALSE, -1, s, s, s, s, s, s, 0xEE}},
      {"9x: by description", dhcp, true, "0000", "4.10", nullptr,
       {TRUE, 7, "10.20.30.40", "255.255.255.0", "10.20.30.1", "10.20.30.53", mac, kCardGuid, 1}},
      {"9x: empty DeviceDesc", dhcp, true, "0000", "4.10", "", {FALSE, -1, s, s, s, s, s, s, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SetSystemVersion(c.version);
    if (c.installed) InstallCard(c.card);
    if (c.curCard != nullptr) SetOptionText("CurCard", c.curCard); else DeleteOption("CurCard");
    if (c.deviceDesc != nullptr) SetOptionText("DeviceDesc", c.deviceDesc);
    AdapterAddressInfo info;
    for (char* field : {info.szIpAddress, info.szGateway, info.szSubnetMask, info.szDnsServer, info.szWinsServer})
      std::strcpy(field, s);
    std::strcpy(info.szMacAddress, s);
    std::strcpy(info.szAdapterName, s);
    info.bDhcpEnabled = 0xEE;
    CAdapterNetInfo net;
    EXPECT_EQ(net.GetAddressInfo(&info), c.expected.found);
    EXPECT_STREQ(info.szIpAddress, c.expected.ip);
    EXPECT_STREQ(info.szSubnetMask, c.expected.mask);
    EXPECT_STREQ(info.szGateway, c.expected.gateway);
    EXPECT_STREQ(info.szDnsServer, c.expected.dns);
    EXPECT_STREQ(info.szMacAddress, c.expected.mac);
    EXPECT_STREQ(info.szAdapterName, c.expected.name);
    // This system keeps no WINS servers: an operational fill empties the field.
    EXPECT_STREQ(info.szWinsServer, c.expected.found && c.expected.dhcp != 0xEE ? "" : s);
    EXPECT_EQ(info.bDhcpEnabled, c.expected.dhcp);
    EXPECT_EQ(net.GetInterfaceIndex(), c.expected.index);
  }
}

TEST_F(AdapterNetInfoTest, KeepsTheIndexPerObjectAndTheOptionsOfItsConstruction) {
  SetSystemVersion("5.1");
  InstallCard({});
  CAdapterNetInfo held;
  ASSERT_EQ(held.GetInterfaceIndex(), 7);
  // The card gets another index; the object that asked keeps its answer,
  // a new object sees the new index.
  const std::string path = std::string(win32::kTcpipInterfacesKey) + "\\" + kCardGuid;
  HKEY key = Create(HKEY_LOCAL_MACHINE, path.c_str());
  const DWORD index = 12;
  RegSetValueExA(key, "InterfaceIndex", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), sizeof index);
  RegCloseKey(key);
  EXPECT_EQ(held.GetInterfaceIndex(), 7);
  EXPECT_EQ(CAdapterNetInfo().GetInterfaceIndex(), 12);
  // CurCard read at construction: a later change is seen by the next object.
  CAdapterNetInfo before;
  SetOptionText("CurCard", "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(before.GetInterfaceIndex(), 12);
  EXPECT_EQ(CAdapterNetInfo().GetInterfaceIndex(), -1);
}

}  // namespace
