// The library's client API calls (exported under these names by the
// module): open and close, the small calls, the profile calls, the network
// list and the join. Each call that needs the library open returns -1 at
// once while it is closed.
#pragma once

#include "adapterlib/client/client_api.h"

namespace tamsolib {

int OpenAPI(const char* adapterName);
int CloseAPI(TamsoApiHandle* handle);
int IsRadioActive(TamsoApiHandle handle, uint8_t* active);
int SetRadioActive(TamsoApiHandle handle, uint8_t* active);
int GetRevInfo(TamsoApiHandle handle, RevisionInfo* info);
int IsTrayAppActive(TamsoApiHandle handle, uint8_t* active);
int SetManagementApp(TamsoApiHandle handle, void* manage);
int Orv_Disassociate(TamsoApiHandle* handle);
int Orv_GetNicGuid(TamsoApiHandle* handle);
int Orv_NicChangeStateToSleep(TamsoApiHandle* handle);
int Orv_NicChangeStateToWakeup(TamsoApiHandle* handle);

}  // namespace tamsolib
