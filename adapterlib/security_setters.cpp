// The link-security setters: the disassociation.
#include <cstdint>
#include <mutex>

#include "adapterlib/client_api_seams.h"
#include "adapterlib/driver_session.h"
#include "adapterlib/ndis_adapter.h"
#include "adapterlib/oid_request.h"
#include "platform/kernel/ndis_oids.h"

namespace tamsolib {

// Stops and disassociates the selected adapter's SDK port when one is attached, then sends the
// disassociate OID whether or not there was a port.
void ZX_Disassociate() {
  {
    std::shared_lock<std::shared_mutex> use(g_SessionLock);
    auto* adapter = dynamic_cast<CNdisAdaperNT*>(g_DriverSession.adapter.get());
    if (adapter && adapter->AttachedPort()) {
      std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
      acPortStop(adapter->AttachedPort()->portHandle);
      acPortDisassociate(adapter->AttachedPort()->portHandle);
    }
  }
  // Both locks have been released by the end of the block above, so neither is held during this
  // request.
  uint8_t buffer[100] = {};
  SdkRequestOid(1, OID_802_11_DISASSOCIATE, buffer, sizeof buffer);
}

}  // namespace tamsolib
