// SdkRequestOid and the forwarders to the session's adapter.
#include "adapterlib/driver/oid_request.h"

#include <cstdio>
#include <cstdlib>

#include "adapterlib/driver/driver_session.h"
#include "adapterlib/driver/ndis_adapter.h"
#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {
namespace {

void Fill(SdkNdisRequest* request, uint32_t oid, void* buffer, uint32_t length) {
  request->type = 0;
  request->oid = oid;
  request->buffer = buffer;
  request->length = length;
  request->bytesDone = length;
  request->bytesNeeded = length;
  request->reserved = 0;
}

}  // namespace

uint32_t SdkRequestOid(uint8_t set, uint32_t oid, void* buffer, uint32_t length) {
  // The session cannot close (and free its port) while a request uses it.
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  DriverSession& session = g_DriverSession;
  if (!session.open) return 0;
  // The 9x family reaches the driver through the packet VxD the adapter
  // is bound with; a failed query goes once more there too.
  if (auto* vxd = dynamic_cast<CNdisAdaper9x*>(session.adapter.get())) {
    if (!vxd->Bound()) return 0;
    if (!vxd->RequestOidBuffer(set != 0, oid, buffer, length) && !set)
      vxd->RequestOidBuffer(false, oid, buffer, length);
    return length;
  }
  auto* adapter = dynamic_cast<CNdisAdaperNT*>(session.adapter.get());
  if (!adapter || !adapter->AttachedPort()) return 0;
  auto* request = static_cast<SdkNdisRequest*>(std::calloc(1, sizeof(SdkNdisRequest)));
  if (!request) return 0;  // nothing sent
  const acPort port = adapter->AttachedPort()->portHandle;
  Fill(request, oid, buffer, length);
  if (set) {
    request->type = 1;
    acPortNdisRequest(port, request);
  } else if (acPortNdisRequest(port, request) != AC_OK) {
    Fill(request, oid, buffer, length);
    acPortNdisRequest(port, request);
  }
  std::free(request);
  return length;
}

int ForwardCustomRequest(uint32_t code, void* buffer, uint32_t* length) {
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  if (!g_DriverSession.adapter) return 0;
  g_DriverSession.adapter->CustomRequest(code, buffer, length);
  return 1;
}

const SdkPortListEntry* ForwardGetPortEntry() {
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  return g_DriverSession.adapter ? g_DriverSession.adapter->GetPortEntry() : nullptr;
}

void SleepAndFlush(uint32_t milliseconds) {
  Sleep(milliseconds);
  std::fflush(nullptr);
}

}  // namespace tamsolib
