// Device-tree requests to the machine's host; see device_requests.h.
#include "platform/win32/setupapi/device_requests.h"

#include <functional>

#include "hostlink/oid_client.h"
#include "platform/win32/files/drives.h"

namespace win32 {

namespace {

// Each request makes its own client and connection. Until the connection stands the answer is
// kNoHost, and callers may go on alone; after that a request that could not be sent is kRefused,
// so a host that is there is not taken for none.
HostAnswer Ask(const std::function<hostlink::OidReply(hostlink::OidClient&)>& request) {
  const std::string root = MachineRootFolder();
  if (root.empty()) return HostAnswer::kNoHost;
  hostlink::OidClient client;
  std::string error;
  if (!client.Connect(root, error)) return HostAnswer::kNoHost;
  const hostlink::OidReply reply = request(client);
  if (!reply.sent) return HostAnswer::kRefused;
  switch (reply.result) {
    // Done means only that the host handled the request; the status tells how it went, so a
    // non-zero one becomes kRefused.
    case hostlink::kOidRequestDone: return reply.status == 0 ? HostAnswer::kDone : HostAnswer::kRefused;
    case hostlink::kOidRequestNoSuchCard: return HostAnswer::kNoDevice;
    default: return HostAnswer::kRefused;
  }
}

}  // namespace

HostAnswer AskHostToStopDevice(const std::string& instanceId) {
  // Capturing by reference is fine, as Ask runs the request before it returns.
  return Ask([&](hostlink::OidClient& client) { return client.StopDevice(instanceId); });
}

HostAnswer AskHostToStartDevice(const std::string& instanceId) {
  return Ask([&](hostlink::OidClient& client) { return client.StartDevice(instanceId); });
}

HostAnswer AskHostToReenumerate() {
  return Ask([](hostlink::OidClient& client) { return client.Reenumerate(); });
}

}  // namespace win32
