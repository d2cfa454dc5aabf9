// The 802.1X client SDK as the adapter library finds it (acAuth.dll with
// its driver service "aegisp"): initialisation, log and debug output, the
// port list, ports with their attributes and events, and the NDIS request
// call that carries a query or set to the adapter's miniport.
//
// Here the SDK's driver is the running machine's host: acInit connects to
// the machine's request socket (hostlink/oid_request_record.h) and
// fails with AC_ERR_DRIVER_MISSING when no machine serves; a port is a
// present, started device of the network class, named by its driver key's
// NetCfgInstanceId; acPortNdisRequest sends the request to that card's
// driver. The SDK's events come on a thread of its own, started by acInit
// and ended by acExit.
//
// Results: 0 success, negative AC_ERR_ codes otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr int AC_OK = 0;
inline constexpr int AC_ERR_FAILED = -1;
inline constexpr int AC_ERR_INVALID_ARGUMENT = -2;
inline constexpr int AC_ERR_NOT_INITIALIZED = -3;
inline constexpr int AC_ERR_NO_MORE_PORTS = -4;
inline constexpr int AC_ERR_NO_SUCH_PORT = -5;
inline constexpr int AC_ERR_INVALID_PORT = -6;
inline constexpr int AC_ERR_REQUEST_FAILED = -7;
inline constexpr int AC_ERR_DRIVER_MISSING = -13;
inline constexpr int AC_ERR_DRIVER_TOO_OLD = -14;
inline constexpr int AC_ERR_NOT_SUPPORTED = -16;
inline constexpr int AC_ERR_NOT_FOUND = -21;
inline constexpr int AC_ERR_UNKNOWN_CONFIG = -22;
inline constexpr int AC_ERR_PENDING = -32;
inline constexpr int AC_ERR_RETRY = -35;

typedef uint32_t acPort;  // a port handle; 0 is none

// Global events.
inline constexpr int AC_EVENT_PORT_CHANGE = 1;  // a port came or went
// Port events.
inline constexpr int AC_PORT_EVENT_LINK = 1;
inline constexpr int AC_PORT_EVENT_STATE = 2;
inline constexpr int AC_PORT_EVENT_STATUS = 3;

// Link states of acPortGetLinkState.
inline constexpr int AC_PORT_LINK_STATE_DOWN = 1;
inline constexpr int AC_PORT_LINK_STATE_UP = 2;

typedef void (*acEventCallback)(void* context, int event);
struct acInitRecord {
  acEventCallback eventCallback;  // global events
  void* context;
};

struct acDebugRecord {
  uint32_t debugClass;
  uint32_t timeSeconds;       // since 1970
  uint32_t timeMicroseconds;
  uint32_t sequence;
  uint32_t thread;
  const char* sourceFile;
  int32_t sourceLine;
};
static_assert(offsetof(acDebugRecord, timeSeconds) == 4 && offsetof(acDebugRecord, thread) == 16);

struct acLogRecord {
  uint32_t level;
  uint32_t reserved[3];
  uint32_t thread;
};
static_assert(offsetof(acLogRecord, thread) == 16);

typedef void (*acDebugCallback)(const acDebugRecord* record, const char* text);
typedef void (*acLogCallback)(const acLogRecord* record, const char* text);

struct acVersionRecord {
  uint32_t major, minor, patch, build;
  uint32_t buildTime;  // seconds since 1970
};
struct acDriverVersionRecord {
  uint32_t major, minor, patch, build;
};

inline constexpr size_t AC_PORT_NAME_SIZE = 64;

// The block acGetPortInfo fills.
struct acPortInfo {
  char symbolicName[AC_PORT_NAME_SIZE];
  char friendlyName[128];
  uint32_t instance;
  uint32_t wireless;
  uint8_t reserved[56];
};
static_assert(sizeof(acPortInfo) == 256);

// The attribute record of acPortGetAttr (also what acWzcEnable takes).
struct acPortAttr {
  char symbolicName[AC_PORT_NAME_SIZE];
  char friendlyName[256];
  uint32_t instance;
  uint32_t wireless;
  uint32_t mtu;
  uint32_t reserved332;
  uint8_t macAddress[6];
  uint8_t reserved342[2];
  uint32_t cipherCaps;   // 1 WEP, 2 TKIP, 4 AES
  uint32_t ccxVersion;
  uint32_t ccxCaps;      // 1 CMIC, 2 CKIP
  uint32_t ccxRadioCfg;  // 1 mixed cell, 2 network EAP, 4 rogue AP
  uint32_t wzcEnabled;   // the system's wireless service managed the port before the attach
};
static_assert(sizeof(acPortAttr) == 364);
static_assert(offsetof(acPortAttr, instance) == 320 && offsetof(acPortAttr, mtu) == 328);
static_assert(offsetof(acPortAttr, macAddress) == 336 && offsetof(acPortAttr, cipherCaps) == 344);
static_assert(offsetof(acPortAttr, ccxRadioCfg) == 356 && offsetof(acPortAttr, wzcEnabled) == 360);

// What a port's events and credential requests are delivered with: the
// caller's context value and its two callbacks, three consecutive fields
// of the caller's port record. The SDK keeps the address until the detach.
struct acCredRequest;
typedef void (*acPortEventCallback)(void* context, int event);
typedef void (*acCredCallback)(void* context, const acCredRequest* request);
struct acPortContext {
  void* context;
  acPortEventCallback portEvent;
  acCredCallback credential;
};

struct acCredRequest {
  uint32_t id;
  uint32_t type;   // 1 to 17
  int32_t depth;   // 0 for the outer method
  uint32_t reserved;
  uint32_t flag;
  int32_t number;
};
static_assert(offsetof(acCredRequest, flag) == 16 && offsetof(acCredRequest, number) == 20);

struct ac8021xStats {
  uint32_t framesReceived;
  uint32_t framesSent;
  uint32_t startFramesSent;
  uint32_t logoffFramesSent;
  uint32_t lastFrameVersion;
  uint8_t lastFrameSource[6];
  uint8_t reserved[2];
};

// The NDIS request record of acPortNdisRequest (native layout of the
// caller's build; the 32-bit build's is 28 bytes).
struct acNdisRequest {
  uint32_t type;  // 0 query, 1 set
  uint32_t oid;
  void* buffer;
  uint32_t length;
  uint32_t bytesDone;    // written (query) or read (set)
  uint32_t bytesNeeded;
  uint32_t reserved;     // 0
};
static_assert(offsetof(acNdisRequest, buffer) == 8);
static_assert(sizeof(void*) != 4 || sizeof(acNdisRequest) == 28);

int acInit(const acInitRecord* record);
int acExit(void);
int ac8021xInit(void);
int acRsnInit(void);
int acEapInitAll(void);
int acSmartCardInit(void);

int acDebugSet(acDebugCallback callback);
int acLogSet(acLogCallback callback);
int acLogEnable(int level, int enable);
int acLogIsEnabled(int level, int* enabled);
const char* acLogLevelString(int level);      // "AC_LOG_..."
int acDebugEnable(int debugClass, int enable);
int acDebugIsEnabled(int debugClass, int* enabled);
const char* acDebugLevelString(int debugClass);  // "AC_DBG_..."

int acVersion(acVersionRecord* version);
int acDriverVersion(acDriverVersionRecord* version);

const char* acEventString(int event);           // "AC_EVENT_..."
const char* acErrorString(int error);
const char* acPortLinkStateString(int state);   // "AC_PORT_LINK_STATE_..."
const char* acPortAuthModeString(int mode);     // "AC_PORT_AUTH_MODE_..."
const char* acPortStateString(int state);       // "AC_PORT_STATE_..."
const char* acPortStatusString(int status);     // "AC_PORT_STATUS_..."

// The port after `previous` ("" for the first), into `name` of `size` bytes.
int acGetNextPortSymName(const char* previous, char* name, size_t size);
int acGetPortInfo(const char* symbolicName, acPortInfo* info);

int acPortAttach(acPort* port, const char* symbolicName, acPortContext* context);
int acPortGetAttr(acPort port, acPortAttr* attributes);
int acCcxRadioCfg(acPort port, uint32_t* configuration);
int acCcxGetRadioCfg(acPort port, uint32_t* configuration);
int acPortStop(acPort port);
// Ends the port's association: its authentication stops and it counts as
// not associated until the next acPortAssociate.
int acPortDisassociate(acPort port);
int acPortDetach(acPort* port);
int acWzcEnable(acPortAttr* attributes, int enable);
int ac8021xGetStats(acPort port, ac8021xStats* stats);
int acPortGetLinkState(acPort port, int* linkState, int* authMode);
int acPortGetState(acPort port, int* state);
// A port's authentication: none run, running, passed (the port is
// authorised), failed.
inline constexpr int AC_PORT_STATUS_IDLE = 0;
inline constexpr int AC_PORT_STATUS_AUTHENTICATING = 1;
inline constexpr int AC_PORT_STATUS_AUTHENTICATED = 2;
inline constexpr int AC_PORT_STATUS_FAILED = 3;
int acPortGetStatus(acPort port, int* status);

// A query (type 0) or set (type 1) on the port's adapter: 0 when the
// driver answered success. A query's buffer gets the bytes the driver
// wrote and keeps the rest; bytesDone and bytesNeeded are the driver's.
int acPortNdisRequest(acPort port, acNdisRequest* request);

// Credential objects the library destroys (a null handle is left alone).
typedef uintptr_t acCredential;
int acRsnPskDestroy(acCredential* psk);
int acIdentityDestroy(acCredential* identity);
int acPasswordDestroy(acCredential* password);
int acCertDestroy(acCredential* certificate);
int acEapSIMDestroy(acCredential* sim);

// Credential objects: a pre-shared key from a pass phrase and the SSID or
// from the 32-byte key itself, identities, passwords and certificate
// references. The SDK keeps the bytes until the object is destroyed.
int acRsnPskCreate(acCredential* psk, const char* passPhrase, const uint8_t* ssid, uint32_t ssidLength);
int acRsnBinPskCreate(acCredential* psk, const uint8_t* key, uint32_t length);
int acIdentityCreate(acCredential* identity, const char* text, uint32_t length);
int acPasswordCreate(acCredential* password, const char* text, uint32_t length);
int acCertCreate(acCredential* certificate, const char* reference, int flags);
// The reference text of a certificate in a system store "MY" (store kind
// 1: the current user's, 4: the local machine's) by its SHA-1 thumbprint,
// NUL-terminated in text; AC_ERR_INVALID_ARGUMENT for another kind, a
// thumbprint that is not 20 bytes or a text too small.
int acCertUrlWin32String(int storeKind, const uint8_t* thumbprint, uint32_t size, char* text, uint32_t capacity);

// The port's link: the pre-shared key it uses, the start of its
// authentication, its association with an SSID (the driver is given the
// SSID), and the release of its DHCP lease.
int acCredRsnPsk(acPort port, acCredential psk);
int acPortAuth(acPort port);
int acPortAssociate(acPort port, const uint8_t* ssid, uint32_t length);
int acIpDhcpRelease(acPort port);

// The IP side of a port's interface: its IPv4 configuration (addresses in
// network byte order, zeros when it has none), whether it has connectivity
// (the link up and an address), and the renewal of its DHCP lease.
typedef struct acIpConfig {
  uint8_t address[4];
  uint8_t mask[4];
  uint8_t gateway[4];
} acIpConfig;
int acIpGetConfig(acPort port, acIpConfig* config);
int acIpIsConnected(acPort port, int* connected);
int acIpDhcpRenew(acPort port);

// Answers to a port's credential requests ("request" is the request's
// identifier). Each fails with AC_ERR_NOT_FOUND for a request the SDK did
// not put to the port; acCredComplete may ask to be called again
// (AC_ERR_RETRY).
int acCredComplete(acPort port, uint32_t request);
int acCredDeferred(acPort port, uint32_t request);
int acCredSessionStart(acPort port, uint32_t request, int start);
int acCredIdentity(acPort port, uint32_t request, acCredential identity);
int acCredMachineIdentity(acPort port, uint32_t request, acCredential identity);
int acCredPassword(acPort port, uint32_t request, acCredential password);
int acCredUserCert(acPort port, uint32_t request, acCredential certificate);
int acCredEapSIM(acPort port, uint32_t request, acCredential sim);
// The method the server proposes: vendor and type.
int acCredGetEapMethod(acPort port, uint32_t request, int32_t* method, int inner);
int acCredGetEapFASTMode(acPort port, uint32_t request, int* mode);
int acCredEapMethods(acPort port, uint32_t request, const int32_t* pairs, int count);
int acCredGetEapNotification(acPort port, uint32_t request, char* text, uint32_t* length);
int acCredGetEapSIMAltIdentity(acPort port, uint32_t request, char* identity, uint32_t* length);
int acCredGetEapFASTAID(acPort port, uint32_t request, uint8_t* aid, uint32_t* length);
int acCredEapFASTPacTypes(acPort port, uint32_t request, const int* types, int count);
int acCredEapTTLSTunnelMethod(acPort port, uint32_t request, int method);
// Server checks: *passed non-zero when the check passed.
int acCredServerVerifyChain(acPort port, uint32_t request, int* passed);
int acCredServerVerifyCA(acPort port, uint32_t request, const char* caName, int* passed);
int acCredServerVerifyDomain(acPort port, uint32_t request, int field, const char* domain, int match, int* passed);
int acCredServerVerifyField(acPort port, uint32_t request, int field, const char* text, int match, int* passed);
// A field's value at an index of the server's certificate; AC_ERR_NOT_FOUND
// when there is none.
int acCredServerGetField(acPort port, uint32_t request, int field, int index, char* text, uint32_t* length);
int acCredServerVerified(acPort port, uint32_t request, int verdict);

inline constexpr int AC_CERT_FIELD_COMMON_NAME = 1000;
inline constexpr int AC_CERT_FIELD_DOMAIN_NAME = 1001;
inline constexpr int AC_CERT_FIELD_DOMAIN_NAME_REVERSED = 1002;
inline constexpr int AC_CERT_FIELD_DNS_NAME = 2001;

}  // extern "C"
