// CAdapterNetInfo: the network adapter the utility is bound to, as the IP
// Helper list has it (found by the options "CurCard", or "DeviceDesc" on
// the 9x family): its addresses, its interface index, and the two
// reachability tests of the status page (a ping of its gateway and the
// Internet heartbeat). One object per use, never shared between threads.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/system/system_version.h"
#include "platform/win32/base/win_types.h"

struct AdapterAddressInfo {
  char szIpAddress[16];
  char szGateway[16];
  char szSubnetMask[16];
  char szDnsServer[16];
  char szMacAddress[32];
  char szAdapterName[260];
  char szWinsServer[16];
  BYTE bDhcpEnabled;
};
static_assert(offsetof(AdapterAddressInfo, szGateway) == 16);
static_assert(offsetof(AdapterAddressInfo, szMacAddress) == 64);
static_assert(offsetof(AdapterAddressInfo, szAdapterName) == 96);
static_assert(offsetof(AdapterAddressInfo, szWinsServer) == 356);
static_assert(offsetof(AdapterAddressInfo, bDhcpEnabled) == 372);
static_assert(sizeof(AdapterAddressInfo) == 373);

class CAdapterNetInfo {
 public:
  CAdapterNetInfo();

  // The options "CurCard" and "DeviceDesc", read once per object.
  BOOL LoadCurrentCard();
  // Fills the caller's record (which the caller zeroed) from the current
  // adapter's entry; FALSE with the record untouched when none matches.
  BOOL GetAddressInfo(AdapterAddressInfo* info);
  // The current adapter's interface index, or -1.
  int GetInterfaceIndex();
  // The adapter's first gateway answered an echo.
  BOOL PingGateway();
  // One of the two Internet hosts answered an echo.
  BOOL PingInternet();

 private:
  // The first entry of the adapter list that is the current adapter, with
  // its address, gateway and WINS lists copied; false when there is none.
  // byPlatform: matched by the platform id rather than the major version;
  // pause: the gateway ping's 1000 ms wait between the size query and the
  // read of the list.
  struct AdapterEntry;
  bool FindCurrentAdapter(bool byPlatform, bool pause, AdapterEntry* found);

  std::string m_strCurCard;
  std::string m_strDeviceDesc;
  OSVERSIONINFOA m_osVersion{};
  BYTE m_bCardLoaded = 0;
  BYTE m_bIndexCached = 0;
  int m_nIndex = -1;
};

// The two hosts of the Internet heartbeat, host names or dotted addresses:
// the maker's heartbeat host and a widely reachable public host (also the
// connection test's Internet row). Options "HeartbeatHost" and "PublicHost"
// of the options key when set, else the built-in names.
std::string InternetHeartbeatHost();
std::string InternetPublicHost();

