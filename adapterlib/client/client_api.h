// The client API of the adapter library (Tamsolib) and the records that
// cross it: the functions Tamsoview looks up by name, their C signatures,
// and the byte layouts of WirelessProfile, NetworkEntry and RevisionInfo.
//
// A record's stored form (the profile store, the 32-bit layout) ends with a
// 4-byte pointer slot; in memory on a 64-bit build each record carries its
// native pNext pointer after that slot, so every field keeps its offset and
// the first k...StoredSize bytes are the stored form (the slot written 0).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The value OpenAPI returned; the library does not read it.
typedef int TamsoApiHandle;

// Result codes of OpenAPI and CloseAPI.
inline constexpr int kOpenApiOpened = 1;
inline constexpr int kOpenApiFailed = 255;
inline constexpr int kCloseApiDone = 2;
inline constexpr int kApiNotOpened = -1;

struct SYSTEMTIME_RECORD {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME_RECORD) == 16);

inline constexpr uint16_t kWirelessProfileVersion = 0x0100;
inline constexpr size_t kWirelessProfileStoredSize = 1456;

struct WirelessProfile {
  uint16_t wVersion;
  uint8_t abReserved2[6];
  char szProfileName[33];
  char szSsid[33];
  char szBssid[34];
  int32_t nNetworkType;  // 0 infrastructure, 1 ad hoc
  int32_t nAuthMode;     // 0 to 7
  int32_t nEncryption;   // 0 none, 1 WEP, 2 TKIP, 3 and 4 AES
  char szKey[128];
  uint8_t bPskFlag;
  uint8_t abReserved249[3];
  int32_t nKeyIndex;
  uint8_t abReserved256[4];
  int32_t nEapMethod;
  int32_t nInnerMethod;
  uint8_t byAdhocChannel;
  uint8_t byReserved269;
  SYSTEMTIME_RECORD stLastConnected;
  uint8_t bAdvancedOpened;
  uint8_t bAutoConnect;
  uint8_t bInUse;
  uint8_t bAutoCredentials;
  uint8_t bHiddenCheck1;
  uint8_t bHiddenCheck2;
  char szUserName[256];
  char szPassword[256];
  int32_t nPasswordLen;
  uint8_t bValidateServer;
  uint8_t bServerOption;
  char szClientCertName[256];
  uint8_t abReserved1066[2];
  int32_t nClientCertNameLen;
  uint8_t abClientCertHash[50];
  uint8_t abReserved1122[2];
  int32_t nClientCertHashLen;
  uint8_t abCaCertHash[50];
  uint8_t abReserved1178[2];
  int32_t nCaCertHashLen;
  char szServerName[256];
  int32_t nServerNameLen;
  uint8_t bExtendedAuth;
  uint8_t abReserved1445[7];
  uint32_t dwNextSlot;  // the stored form's pointer slot, 0
  WirelessProfile* pNext;
};

static_assert(offsetof(WirelessProfile, wVersion) == 0);
static_assert(offsetof(WirelessProfile, szProfileName) == 8);
static_assert(offsetof(WirelessProfile, szSsid) == 41);
static_assert(offsetof(WirelessProfile, szBssid) == 74);
static_assert(offsetof(WirelessProfile, nNetworkType) == 108);
static_assert(offsetof(WirelessProfile, nAuthMode) == 112);
static_assert(offsetof(WirelessProfile, nEncryption) == 116);
static_assert(offsetof(WirelessProfile, szKey) == 120);
static_assert(offsetof(WirelessProfile, bPskFlag) == 248);
static_assert(offsetof(WirelessProfile, nKeyIndex) == 252);
static_assert(offsetof(WirelessProfile, nEapMethod) == 260);
static_assert(offsetof(WirelessProfile, nInnerMethod) == 264);
static_assert(offsetof(WirelessProfile, byAdhocChannel) == 268);
static_assert(offsetof(WirelessProfile, stLastConnected) == 270);
static_assert(offsetof(WirelessProfile, bAdvancedOpened) == 286);
static_assert(offsetof(WirelessProfile, bAutoConnect) == 287);
static_assert(offsetof(WirelessProfile, bInUse) == 288);
static_assert(offsetof(WirelessProfile, bAutoCredentials) == 289);
static_assert(offsetof(WirelessProfile, bHiddenCheck1) == 290);
static_assert(offsetof(WirelessProfile, bHiddenCheck2) == 291);
static_assert(offsetof(WirelessProfile, szUserName) == 292);
static_assert(offsetof(WirelessProfile, szPassword) == 548);
static_assert(offsetof(WirelessProfile, nPasswordLen) == 804);
static_assert(offsetof(WirelessProfile, bValidateServer) == 808);
static_assert(offsetof(WirelessProfile, bServerOption) == 809);
static_assert(offsetof(WirelessProfile, szClientCertName) == 810);
static_assert(offsetof(WirelessProfile, nClientCertNameLen) == 1068);
static_assert(offsetof(WirelessProfile, abClientCertHash) == 1072);
static_assert(offsetof(WirelessProfile, nClientCertHashLen) == 1124);
static_assert(offsetof(WirelessProfile, abCaCertHash) == 1128);
static_assert(offsetof(WirelessProfile, nCaCertHashLen) == 1180);
static_assert(offsetof(WirelessProfile, szServerName) == 1184);
static_assert(offsetof(WirelessProfile, nServerNameLen) == 1440);
static_assert(offsetof(WirelessProfile, bExtendedAuth) == 1444);
static_assert(offsetof(WirelessProfile, dwNextSlot) == 1452);
static_assert(offsetof(WirelessProfile, dwNextSlot) + sizeof(uint32_t) == kWirelessProfileStoredSize);
static_assert(offsetof(WirelessProfile, pNext) >= kWirelessProfileStoredSize);

inline constexpr size_t kNetworkEntryStoredSize = 92;

struct NetworkEntry {
  char szSsid[33];
  uint8_t cChannel;
  char szBssid[34];  // "XX:XX:XX:XX:XX:XX", upper case
  int32_t nRssi;     // positive signal value; negated strength for the current connection
  uint32_t dwReserved;
  int32_t nEncryption;  // cipher class, WirelessProfile coding
  int32_t nAuthMode;    // authentication class, WirelessProfile coding
  int32_t nNetworkType; // 1 ad hoc, 0 infrastructure
  uint32_t dwNextSlot;  // the stored form's pointer slot, 0
  NetworkEntry* pNext;
};

static_assert(offsetof(NetworkEntry, szSsid) == 0);
static_assert(offsetof(NetworkEntry, cChannel) == 33);
static_assert(offsetof(NetworkEntry, szBssid) == 34);
static_assert(offsetof(NetworkEntry, nRssi) == 68);
static_assert(offsetof(NetworkEntry, dwReserved) == 72);
static_assert(offsetof(NetworkEntry, nEncryption) == 76);
static_assert(offsetof(NetworkEntry, nAuthMode) == 80);
static_assert(offsetof(NetworkEntry, nNetworkType) == 84);
static_assert(offsetof(NetworkEntry, dwNextSlot) == 88);
static_assert(offsetof(NetworkEntry, dwNextSlot) + sizeof(uint32_t) == kNetworkEntryStoredSize);
static_assert(offsetof(NetworkEntry, pNext) >= kNetworkEntryStoredSize);

// Three version words, each major << 24 | minor << 16 | build << 8 | revision.
struct RevisionInfo {
  uint32_t dwDriverVersion;
  uint32_t dwVersion2;
  uint32_t dwVersion3;
};
static_assert(sizeof(RevisionInfo) == 12);

// The client API. Tamsoview looks each up by the name in kClientApiNames
// right before each call.
typedef int (*OpenAPIFn)(const char* adapterName);
typedef int (*CloseAPIFn)(TamsoApiHandle* handle);
typedef int (*GetProfilesFn)(TamsoApiHandle handle, WirelessProfile** first);
typedef void (*FreeProfilesFn)(TamsoApiHandle handle, WirelessProfile* first);
typedef void (*FreeNetworkListFn)(TamsoApiHandle handle, NetworkEntry* first);
typedef void (*FreeCurrentConnectionFn)(TamsoApiHandle handle, NetworkEntry* entry);
typedef int (*AddProfileFn)(TamsoApiHandle handle, WirelessProfile* profile);
typedef int (*EditProfileFn)(TamsoApiHandle handle, WirelessProfile* newProfile, WirelessProfile* oldProfile);
typedef int (*RemoveProfileListFn)(TamsoApiHandle handle, WirelessProfile* first);
typedef int (*FindNetworksFn)(TamsoApiHandle handle, NetworkEntry** first);
typedef int (*JoinNetworkFn)(TamsoApiHandle handle, WirelessProfile* profile);
typedef int (*LeaveNetworkFn)(TamsoApiHandle handle, WirelessProfile* profile);
typedef int (*GetCurrentConnectionInfoFn)(TamsoApiHandle handle, NetworkEntry** entry);
typedef int (*IsRadioActiveFn)(TamsoApiHandle handle, uint8_t* active);
typedef int (*SetRadioActiveFn)(TamsoApiHandle handle, uint8_t* active);
typedef int (*GetRevInfoFn)(TamsoApiHandle handle, RevisionInfo* info);
typedef int (*IsTrayAppActiveFn)(TamsoApiHandle handle, uint8_t* active);
typedef int (*SetManagementAppFn)(TamsoApiHandle handle, void* manage);  // first byte read
typedef int (*OrvHandleFn)(TamsoApiHandle* handle);  // the Orv_ calls

}  // extern "C"

namespace client_api {

inline constexpr char kOpenAPI[] = "OpenAPI";
inline constexpr char kCloseAPI[] = "CloseAPI";
inline constexpr char kGetProfiles[] = "GetProfiles";
inline constexpr char kFreeProfiles[] = "FreeProfiles";
inline constexpr char kFreeNetworkList[] = "FreeNetworkList";
inline constexpr char kFreeCurrentConnection[] = "FreeCurrentConnection";
inline constexpr char kAddProfile[] = "AddProfile";
inline constexpr char kEditProfile[] = "EditProfile";
inline constexpr char kRemoveProfileList[] = "RemoveProfileList";
inline constexpr char kFindNetworks[] = "FindNetworks";
inline constexpr char kJoinNetwork[] = "JoinNetwork";
inline constexpr char kLeaveNetwork[] = "LeaveNetwork";
inline constexpr char kGetCurrentConnectionInfo[] = "GetCurrentConnectionInfo";
inline constexpr char kIsRadioActive[] = "IsRadioActive";
inline constexpr char kSetRadioActive[] = "SetRadioActive";
inline constexpr char kGetRevInfo[] = "GetRevInfo";
inline constexpr char kIsTrayAppActive[] = "IsTrayAppActive";
inline constexpr char kSetManagementApp[] = "SetManagementApp";
inline constexpr char kOrvDisassociate[] = "Orv_Disassociate";
inline constexpr char kOrvGetNicGuid[] = "Orv_GetNicGuid";
inline constexpr char kOrvNicChangeStateToSleep[] = "Orv_NicChangeStateToSleep";
inline constexpr char kOrvNicChangeStateToWakeup[] = "Orv_NicChangeStateToWakeup";
inline constexpr char kOrvFindMyAdapter[] = "Orv_FindMyAdapter";

}  // namespace client_api
