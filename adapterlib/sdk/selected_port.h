// Running a step on the selected SDK port: under the session's shared lock
// (the session cannot close meanwhile) and the port lock; nothing without
// an open session with an attached port.
#pragma once

#include <mutex>

#include "adapterlib/driver/driver_session.h"
#include "adapterlib/driver/ndis_adapter.h"
#include "adapterlib/sdk/sdk_glue.h"

namespace tamsolib {

template <typename Fn>
void WithPort(Fn fn) {
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  auto* adapter = dynamic_cast<CNdisAdaperNT*>(g_DriverSession.adapter.get());
  if (!adapter || !adapter->AttachedPort()) return;
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  fn(*adapter->AttachedPort(), *adapter);
}

}  // namespace tamsolib
