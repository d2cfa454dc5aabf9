// OpenDriverSession and CloseDriverSession.
//
// Mended against the plain reading of the steps: a unit of the semaphore
// is taken only when the session goes from closed to open (a second open
// takes none, so the count comes back to its maximum when every process
// has closed); a failed attempt is cleared (adapter closed, objects
// deleted, unit given back) before a retry, so nothing of it leaks and
// the retry really reloads the driver; an export path without "{" opens
// no session; on the 9x family, whose adapter has no SDK port, an adapter
// bound through the packet VxD opens the session (its OID requests go
// through the VxD), so that the library works there at all.
#include "adapterlib/driver/driver_session.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapterlib/adapter/selected_adapter.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {

DriverSession g_DriverSession;
std::shared_mutex g_SessionLock;

namespace {

// Gives back this process's unit; true when it was the last user.
bool ReleaseUnit(DriverSession& s) {
  if (!s.semaphore) return true;
  LONG previous = -1;
  const bool released = ReleaseSemaphore(s.semaphore, 1, &previous) != FALSE;
  CloseHandle(s.semaphore);
  s.semaphore = nullptr;
  return released && previous == kSessionUsers - 1;
}

void Close(DriverSession& s, bool force) {
  const bool last = ReleaseUnit(s);
  s.open = false;
  // An adapter of a session that did not open is a half-made attempt:
  // closed all the same, so that its SDK start and port end.
  if (s.adapter) s.adapter->Close();
  if ((last || force) && s.factory && s.factory->Loader()) s.factory->Loader()->Unload();
  s.adapter.reset();
  s.factory.reset();
  std::memset(s.macAddress, 0, sizeof s.macAddress);
  std::memset(s.macText, 0, sizeof s.macText);
}

void Open(DriverSession& s, bool retry) {
  if (s.open) return;
  bool firstUser = true;
  if (!s.semaphore) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    s.semaphore = CreateSemaphoreA(&attributes, kSessionUsers, kSessionUsers, kSessionSemaphore);
    firstUser = !s.semaphore || GetLastError() != ERROR_ALREADY_EXISTS;
    if (s.semaphore) WaitForSingleObject(s.semaphore, 0);
  } else {
    firstUser = false;
  }

  s.factory = std::make_unique<CPacketDriver>();
  s.factory->CreateLoader(firstUser || retry);
  const std::string path = SessionAdapterPath(s.factory->OsClass());
  if (path.empty()) {
    Close(s, false);
    return;
  }
  s.adapter = s.factory->CreateAdapter(path.c_str());
  if (!s.adapter || !s.adapter->Open()) {
    Close(s, false);
    return;
  }
  auto* nt = dynamic_cast<CNdisAdaperNT*>(s.adapter.get());
  auto* vxd = dynamic_cast<CNdisAdaper9x*>(s.adapter.get());
  // The 9x family has no SDK port: the adapter bound through the packet
  // VxD opens the session, with the card's address as the driver reads it.
  uint8_t vxdAddress[6] = {};
  const bool vxdOpen = vxd && vxd->Bound() &&
                       vxd->RequestOidBuffer(false, OID_802_3_CURRENT_ADDRESS, vxdAddress, sizeof vxdAddress);
  if ((nt && nt->AttachedPort()) || vxdOpen) {
    std::memcpy(s.macAddress, nt ? nt->AttachedPort()->attributes.macAddress : vxdAddress, sizeof s.macAddress);
    std::snprintf(s.macText, sizeof s.macText, "%02X:%02X:%02X:%02X:%02X:%02X", s.macAddress[0], s.macAddress[1],
                  s.macAddress[2], s.macAddress[3], s.macAddress[4], s.macAddress[5]);
    s.retryCount = 0;
    s.open = true;
    return;
  }
  if (s.retryCount < kMaxSessionRetries) {
    ++s.retryCount;
    Close(s, true);
    Sleep(100);
    Open(s, true);
    return;
  }
  Close(s, false);
}

}  // namespace

std::string SessionAdapterPath(int osClass) {
  if (osClass == 2) {
    const std::string key(SelectedAdapter.driverKey, strnlen(SelectedAdapter.driverKey, 300));
    const size_t slash = key.find('\\');
    return slash == std::string::npos ? std::string() : key.substr(slash + 1);
  }
  if (osClass == 3) {
    const std::string exportPath(SelectedAdapter.exportPath,
                                 strnlen(SelectedAdapter.exportPath, sizeof SelectedAdapter.exportPath));
    const size_t brace = exportPath.find('{', 1);
    if (brace == std::string::npos) return {};
    return "\\Device\\TqmPkt_" + exportPath.substr(brace);
  }
  return {};
}

void OpenDriverSession(uint8_t retryFlag) {
  std::unique_lock<std::shared_mutex> hold(g_SessionLock);
  Open(g_DriverSession, retryFlag != 0);
}

void CloseDriverSession(uint8_t forceUnload) {
  std::unique_lock<std::shared_mutex> hold(g_SessionLock);
  Close(g_DriverSession, forceUnload != 0);
}

}  // namespace tamsolib
