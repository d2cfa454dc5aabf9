// The library's side of the outside 802.1X SDK: its initialisation and
// callbacks, the port record it attaches (SdkPort), the port list entries
// of the NT adapter, and the SDK state the rest of the library reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "outside/sdk/acauth.h"

namespace tamsolib {

// The credential settings of a port that the client API's security setters
// fill and the credential answers read.
struct SdkSecurityBlock {
  uint8_t sessionStarted;
  acCredential pskObject;
  int32_t outerMethod[2];       // vendor, type; {0, 255}: what the server proposes
  int32_t innerMethod[2];
  int32_t alternativeInner[2];  // EAP-FAST mode 1
  int32_t ttlsTunnelMethod;
  acCredential identity, secondIdentity, password, userCertificate, simCredential, machineIdentity;
  int32_t pacTypeChoice;  // -1: ask the SDK
  uint8_t verifyChain;
  char trustedCa[100];
  char domain[100];
  uint8_t domainMatch;
  char commonName[100];
  uint8_t commonNameMatch;
  // The user chose not to validate the server: accepted without a check.
  uint8_t serverUnchecked;
};

// A WEP key slot of the port: its length, the key, and whether it is the
// transmit key.
struct SdkWepSlot {
  uint32_t length;
  uint8_t key[16];
  uint32_t isDefault;
};
// The port's link settings the security setters record, in this order.
struct SdkLinkSettings {
  uint8_t ssid[32];
  uint32_t ssidLength;
  uint32_t authentication;  // 1 shared key, 2 open, 10 WPA, 11 WPA-PSK, 20 WPA2, 21 WPA2-PSK
  uint32_t cipher;          // 1 none, 2 WEP, 3 TKIP, 4 AES
  SdkWepSlot wep[4];
};
static_assert(sizeof(SdkLinkSettings) == 140);

// One attached port (SdkPort). The three fields of `callbacks` are what
// acPortAttach is given; the context is the record itself.
struct SdkPort {
  uint32_t inUse;
  SdkPort* next;
  acPortContext callbacks;
  acPort portHandle;
  acPortAttr attributes;
  SdkLinkSettings link;
  uint8_t ieee8021x;  // the port authenticates with 802.1X (or a PSK handshake)
  SdkSecurityBlock security;
};

// A port the SDK lists, as the NT adapter keeps it (264 bytes).
struct SdkPortListEntry {
  char symbolicName[128];  // the SDK's 64-byte name, zero-padded
  uint32_t nameLength;     // 64
  uint8_t portInfo[128];   // the start of what acGetPortInfo gives
  uint32_t portInfoLength;
};
static_assert(sizeof(SdkPortListEntry) == 264);

inline constexpr int kMaxSdkPorts = 10;

// Guards the port list and every SdkPort field that both the library's
// threads and the SDK's callbacks touch.
extern std::recursive_mutex g_SdkPortLock;

// Library-wide SDK state.
extern bool g_SdkInitialised;          // by the adapter enumeration
extern const char* g_SelectedPortName;  // into the NT adapter's port list; null: none
extern char g_ComponentId21[22];        // bus, vendor and device part of the card's ComponentId
extern char g_ComponentId37[38];        // with the subsystem part
extern std::atomic<bool> g_SdkPortChanged;
extern std::atomic<bool> g_SdkEventSeen;
extern std::atomic<bool> g_SystemSuspending;

bool InitSdk();
bool ReinitSdk();
// Steps of InitSdk shared with the NT adapter's initialisation: the debug
// log and the acInit call (its result), then the modules, callbacks and
// levels.
int InitSdkCore(bool stopOnFailure);
// The debug log file is written only when switched on (it is off by
// default): the value "SdkDebugLog" (REG_DWORD 1) under the library's
// settings key "Software\VuZAzi".
bool SdkDebugLogWanted();
void CloseSdkDebugLog();

bool AttachSdkPort(SdkPort** out, acPortEventCallback portEvent, acCredCallback credential);
bool DetachSdkPort(SdkPort** port);
void pmWzcEnable(SdkPort* port);
void DestroySdkCredentials(SdkPort* port);
// Whether a record is one of the attached ports (caller holds the lock).
bool IsListedSdkPort(const void* record);

void SdkEventCallback(void* context, int event);
void SdkDebugCallback(const acDebugRecord* record, const char* text);
void SdkLogCallback(const acLogRecord* record, const char* text);
void SdkPortEventCallback(void* context, int event);
void SdkCredentialCallback(void* context, const acCredRequest* request);

// The library's diagnostic lines: into the debug log while it is open,
// and onto standard output only while the environment variable
// TAMSO_TAMSOLIB_TRACE is set to something other than "" or "0".
inline constexpr char kSdkTraceVariable[] = "TAMSO_TAMSOLIB_TRACE";
void SdkPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tamsolib
