// Kernel-service requests to the machine's host; see service_requests.h.
#include "platform/win32/services/service_requests.h"

#include "hostlink/oid_client.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/files/drives.h"

namespace win32 {
namespace {

bool Connect(hostlink::OidClient& client) {
  const std::string root = MachineRootFolder();
  std::string why;
  return !root.empty() && client.Connect(root, why);
}

}  // namespace

bool AskHostToStartService(const std::string& name, DWORD* error) {
  hostlink::OidClient client;
  if (!Connect(client)) return false;
  const hostlink::OidReply reply = client.StartService(name);
  // A host that does not take the request starts nothing.
  *error = reply.sent && reply.result == hostlink::kOidRequestDone ? DWORD(reply.status) : DWORD(ERROR_GEN_FAILURE);
  return true;
}

bool AskHostToStopService(const std::string& name) {
  hostlink::OidClient client;
  if (!Connect(client)) return false;
  (void)client.StopService(name);
  return true;
}

}  // namespace win32
