// GetNetworkParams: the size rule callers rely on (ask, get
// ERROR_BUFFER_OVERFLOW and the size, read) and where the DNS servers come
// from: the fixed list of the protocol's parameters before the listed
// adapter's own, in the order written, none giving an empty first entry.
#include <string>
#include <vector>

#include "platform/win32/iphelper/network_params.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

class NetworkParamsTest : public RegistryFixture {
 protected:
  void SetText(const std::string& path, const char* name, const char* text) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, path.c_str());
    SetTestText(key, name, text);
    RegCloseKey(key);
  }
  std::vector<std::string> Servers() {
    ULONG size = 0;
    EXPECT_EQ(GetNetworkParams(nullptr, &size), ERROR_BUFFER_OVERFLOW);
    EXPECT_GE(size, sizeof(FIXED_INFO));
    std::vector<BYTE> block(size);
    ULONG tooSmall = size - 1;
    EXPECT_EQ(GetNetworkParams(reinterpret_cast<PFIXED_INFO>(block.data()), &tooSmall), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(GetNetworkParams(reinterpret_cast<PFIXED_INFO>(block.data()), &size), ERROR_SUCCESS);
    std::vector<std::string> servers;
    for (const IP_ADDR_STRING* s = &reinterpret_cast<PFIXED_INFO>(block.data())->DnsServerList; s != nullptr;
         s = s->Next) {
      servers.push_back(s->IpAddress.String);
      // Every entry lies within the caller's block.
      EXPECT_GE(reinterpret_cast<const BYTE*>(s), block.data());
      EXPECT_LE(reinterpret_cast<const BYTE*>(s + 1), block.data() + block.size());
    }
    return servers;
  }
};

const TestNetworkCard kCard = kTestWirelessCard;
const char kParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

TEST_F(NetworkParamsTest, ListsTheDnsServersFromTheirSources) {
  EXPECT_EQ(GetNetworkParams(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Servers(), std::vector<std::string>{""});
  InstallTestNetworkCard(kCard);
  const std::string card = std::string(win32::kTcpipInterfacesKey) + "\\" + kCard.interfaceId;
  SetText(card, "DhcpNameServer", "10.0.0.53 10.0.0.54");
  EXPECT_EQ(Servers(), (std::vector<std::string>{"10.0.0.53", "10.0.0.54"}));
  SetText(card, "NameServer", "172.16.0.1");
  EXPECT_EQ(Servers(), std::vector<std::string>{"172.16.0.1"});
  SetText(kParameters, "NameServer", "192.168.1.1,192.168.1.2, 192.168.1.3");
  EXPECT_EQ(Servers(), (std::vector<std::string>{"192.168.1.1", "192.168.1.2", "192.168.1.3"}));
  // A text too long for an address is no server.
  SetText(kParameters, "NameServer", "1234567890.1234567890 10.1.1.1");
  EXPECT_EQ(Servers(), std::vector<std::string>{"10.1.1.1"});
}

}  // namespace
