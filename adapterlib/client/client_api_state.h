// The client API's process-wide state: the opened flag, the system's
// version facts, the security record the join fills, the five events, and
// the NIC identifier Orv_GetNicGuid saved.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {

// The security settings a join makes (1088 bytes), applied at once or by
// the security worker.
struct SecurityState {
  int32_t authenticationMode;  // the library's code of ZX_SetAuthenticaionMode, 0..12
  int32_t encryptionStatus;    // NDIS: 0 WEP enabled, 1 disabled, 4 TKIP, 6 AES
  uint16_t wepKeyLength[4];    // 0, 5 or 13
  uint8_t wepKey[4][16];
  uint8_t addKey[1000];  // an OID_802_11_ADD_KEY record
  int32_t defaultKeyIndex;
  int32_t reserved;
};
static_assert(sizeof(SecurityState) == 1088);
static_assert(offsetof(SecurityState, wepKeyLength) == 8);
static_assert(offsetof(SecurityState, wepKey) == 16);
static_assert(offsetof(SecurityState, addKey) == 80);
static_assert(offsetof(SecurityState, defaultKeyIndex) == 1080);

// The five manual-reset events; the first tells that the security worker
// is idle, CloseAPI waits for the next three.
inline constexpr int kClientApiEvents = 5;
inline constexpr int kWorkerIdleEvent = 0;

struct ClientApiState {
  std::atomic<bool> opened{false};
  bool xpOrLater = false;
  int osCode = 0;
  SecurityState* security = nullptr;
  // The identifier text Orv_GetNicGuid saved ("" none), a copy of its own.
  char savedNicId[64] = {};
};

extern ClientApiState g_ClientApi;

// The five events, created not signalled when first asked for.
HANDLE ClientApiEvent(int index);

// The options key under HKEY_CURRENT_USER shared with the utility.
inline constexpr char kOptionsKey[] = "Software\\Orvane\\OrvaneWireless\\";

}  // namespace tamsolib
