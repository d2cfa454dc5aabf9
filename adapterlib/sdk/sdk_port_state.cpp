// The SDK's ports afresh, its port-changed flag, and the suspend and
// wake-up flags. The library keeps no awake flag of its own: nothing
// reads one; the suspending and event-seen flags are what its close and
// the SDK's event callback look at.
#include "adapterlib/sdk/sdk_port_state.h"

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/sdk/sdk_glue.h"
#include "platform/win32/services/service_manager.h"

namespace tamsolib {

namespace {

constexpr const char* kSdkService = "aegisp";

void StartSdkServiceWhenStopped() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceA(manager, kSdkService, SERVICE_START | SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED)
      StartServiceA(service, 0, nullptr);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

}  // namespace

int ZX_RefreshAdapter() {
  StartSdkServiceWhenStopped();
  return CountSdkPorts();
}

int ZX_Aegis_Event_Port_Changed() { return g_SdkPortChanged.exchange(false) ? 1 : 0; }

int ZX_SetSuspendState() {
  g_SystemSuspending = true;
  g_SdkEventSeen = false;
  return 0;
}

int ZX_SetWakeUpState() {
  g_SystemSuspending = false;
  g_SdkEventSeen = false;
  return 0;
}

}  // namespace tamsolib
