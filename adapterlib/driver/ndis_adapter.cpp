// The adapter objects: the base, the 9x form over the packet VxD's
// overlapped device requests, and the library's NT form over the SDK.
#include "adapterlib/driver/ndis_adapter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/adapter/brand_card.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/driver/packet_driver.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/system/debug_output.h"

namespace tamsolib {

// A null name becomes the empty string, and a long one is cut to 127 characters, so m_name is
// always terminated.
CNdisAdaper::CNdisAdaper(const char* adapterName) {
  std::snprintf(m_name, sizeof m_name, "%s", adapterName ? adapterName : "");
}

// Only traces. The device handle is not closed here: on the 9x family it is the loader's, borrowed
// by CNdisAdaper9x::Open.
CNdisAdaper::~CNdisAdaper() {
  OutputDebugStringA("Enter ~CNdisAdaper\n");
  OutputDebugStringA("Leave ~CNdisAdaper\n");
}

// Stores the address in the object and sends nothing to the device. A null address keeps the
// previous one and still counts as success.
bool CNdisAdaper::SetMacAddress(const uint8_t* address) {
  if (address) std::memcpy(m_macAddress, address, sizeof m_macAddress);
  return true;
}

bool CNdisAdaper::SyncIoctlOn(HANDLE handle, DWORD code, const void* buffer, DWORD size, DWORD* returned) {
  // DeviceIoControl needs somewhere to put the count when it is given no OVERLAPPED, so a local
  // takes it even if the caller passes no `returned`.
  DWORD bytes = 0;
  // The same memory is input and output: despite the const, a request that returns data writes
  // over the caller's buffer, which must then be writable.
  void* io = const_cast<void*>(buffer);
  const BOOL ok = DeviceIoControl(handle, code, io, size, io, size, &bytes, nullptr);
  if (returned) *returned = bytes;
  return ok != FALSE;
}

// ---- 9x ----

CNdisAdaper9x::CNdisAdaper9x(const char* adapterName, CPacketDriverLoader* loader)
    : CNdisAdaper(adapterName), m_loader(loader) {
  // Four characters are copied and the fifth byte stays zero from the initialiser. A driver key
  // "Net\0003" reaches here from SessionAdapterPath as "0003", which fills the name exactly.
  std::memcpy(m_bindName, m_name, sizeof m_bindName - 1);
}

bool CNdisAdaper9x::OverlappedIoctl(DWORD code, void* buffer, DWORD size, DWORD* bytes) {
  *bytes = 0;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!event) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  DWORD n = 0;
  bool ok = DeviceIoControl(m_device, code, buffer, size, buffer, size, &n, &overlapped) != FALSE;
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    ok = GetOverlappedResult(m_device, &overlapped, &n, FALSE) != FALSE;
    // The first look does not block; this one waits without a time limit. Returning earlier would
    // leave the driver writing to an OVERLAPPED on a dead stack frame and signalling a closed
    // event.
    if (!ok && GetLastError() == ERROR_IO_INCOMPLETE) ok = GetOverlappedResult(m_device, &overlapped, &n, TRUE) != FALSE;
  }
  CloseHandle(event);
  *bytes = n;
  return ok;
}

bool CNdisAdaper9x::Open() {
  // The handle is borrowed from the loader. Without a loader m_device stays invalid, so the bind
  // below fails and Bound() tells the session so.
  if (m_loader) {
    m_loader->Open();
    m_device = m_loader->Handle();
  }
  DWORD bytes = 0;
  // Open succeeds either way; a failed bind leaves an adapter that answers
  // nothing, which the driver session sees in Bound().
  m_bound = OverlappedIoctl(kIoctlBind9x, m_bindName, sizeof m_bindName, &bytes);
  return true;
}

void CNdisAdaper9x::Close() {
  DWORD bytes = 0;
  // The unbind has to go out first, while the loader's handle is still usable; after Unload the
  // copy in m_device is dropped so that no later request uses it.
  OverlappedIoctl(kIoctlUnbind9x, m_bindName, sizeof m_bindName, &bytes);
  m_bound = false;
  if (m_loader) m_loader->Unload();
  m_device = INVALID_HANDLE_VALUE;
}

bool CNdisAdaper9x::RequestOid(bool set, OidRequestBuffer* request) {
  if (!request) return false;
  const uint32_t oid = request->Oid;
  // Both ends of the range are included, and inside it `set` plays no part in the choice. The
  // current-address query of the driver session, OID 0x01010102, lies just above the range and so
  // goes out with the ordinary query code.
  const DWORD code = oid >= 0x00010114 && oid <= 0x01010100 ? kIoctlVendorOid9x
                     : set                                  ? kIoctlSetOid9x
                                                            : kIoctlQueryOid9x;
  DWORD bytes = 0;
  // The request's own result: a refused query is told from an answered one.
  return OverlappedIoctl(code, request, request->Length + 12, &bytes);
}

bool CNdisAdaper9x::RequestOidBuffer(bool set, uint32_t oid, void* buffer, uint32_t length) {
  if (length > 0 && !buffer) return false;
  constexpr size_t kHeader = offsetof(OidRequestBuffer, Data);
  // The record is 8 bytes of header, the data, and 4 spare zero bytes, the size RequestOid passes
  // on. A 6-byte address makes 18 bytes.
  std::vector<uint8_t> record(size_t(length) + 12, 0);
  auto* request = reinterpret_cast<OidRequestBuffer*>(record.data());
  request->Oid = oid;
  request->Length = length;
  if (length > 0) std::memcpy(record.data() + kHeader, buffer, length);
  const bool ok = RequestOid(set, request);
  // Done after a failed query too. Since the record was filled from the caller's buffer, bytes the
  // driver left alone come back unchanged.
  if (!set && length > 0) std::memcpy(buffer, record.data() + kHeader, length);
  return ok;
}

bool CNdisAdaper9x::FrameTransfer(DWORD code, PacketBuffer* buffer, DWORD* bytes, bool sending) {
  if (!buffer) return false;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!event) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  DWORD n = 0;
  bool result = false;
  if (DeviceIoControl(m_device, code, buffer->data, buffer->size, buffer->data, buffer->size, &n, &overlapped)) {
    result = true;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0 && sending) {
      result = GetOverlappedResult(m_device, &overlapped, &n, FALSE) != FALSE;
    } else {
      // Blocks until the request ends, however long that takes, because the driver still holds the
      // OVERLAPPED on this stack and the caller's frame data. A send that passed its two seconds
      // is therefore waited out, then reported as failed.
      GetOverlappedResult(m_device, &overlapped, &n, TRUE);
      result = false;
    }
  }
  CloseHandle(event);
  if (bytes) *bytes = n;
  return result;
}

bool CNdisAdaper9x::SendPacket(PacketBuffer* buffer, bool) { return FrameTransfer(kIoctlSend9x, buffer, nullptr, true); }

bool CNdisAdaper9x::ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool) {
  return FrameTransfer(kIoctlReceive9x, buffer, bytes, false);
}

bool CNdisAdaper9x::Reset() {
  DWORD bytes = 0;
  return OverlappedIoctl(kIoctlReset9x, nullptr, 0, &bytes);
}

// `length` goes in as the buffer's size and comes back as the number of bytes returned, on failure
// as well, so a caller that tries again must set it anew.
bool CNdisAdaper9x::CustomRequest(uint32_t code, void* buffer, uint32_t* length) {
  if (!length) return false;
  DWORD returned = 0;
  const bool ok = SyncIoctlOn(m_device, code, buffer, *length, &returned);
  *length = returned;
  return ok;
}

// ---- NT ----

CNdisAdaperNT::CNdisAdaperNT(const char* adapterName) : CNdisAdaper(adapterName) {}

CNdisAdaperNT::~CNdisAdaperNT() {
  // Nothing of a key stays in freed memory.
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(m_passPhrase);
  // The writes go through a volatile pointer because plain stores to an object about to die may be
  // removed by the compiler. Close wipes the same arrays; this covers an adapter destroyed without
  // it.
  for (size_t i = 0; i < sizeof m_passPhrase; ++i) p[i] = 0;
  p = m_pairwiseMasterKey;
  for (size_t i = 0; i < sizeof m_pairwiseMasterKey; ++i) p[i] = 0;
}

// Works in two stages: lists the SDK's ports in m_ports, then picks the one that is both the
// selected adapter's interface and a card whose ComponentId passes HoldsBrandHardwareId. False
// means no port met both conditions, and Open then fails.
bool CNdisAdaperNT::InitSdkPort() {
  m_customRequestHandle = INVALID_HANDLE_VALUE;
  InitSdkCore(false);

  m_portCount = 0;
  char name[AC_PORT_NAME_SIZE] = {};
  char next[AC_PORT_NAME_SIZE] = {};
  // Each call is given the previous name, starting from the empty one, and yields the next. The
  // list ends at the first result other than AC_OK or when m_ports is full.
  while (m_portCount < kMaxSdkPorts && acGetNextPortSymName(name, next, sizeof next) == AC_OK) {
    SdkPortListEntry& entry = m_ports[m_portCount];
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.symbolicName, next, sizeof next);
    entry.nameLength = AC_PORT_NAME_SIZE;
    acPortInfo info{};
    // A port whose information cannot be read stays in the list, with portInfoLength left at 0.
    if (acGetPortInfo(next, &info) == AC_OK) {
      std::memcpy(entry.portInfo, &info, sizeof entry.portInfo);
      entry.portInfoLength = sizeof entry.portInfo;
    }
    std::memcpy(name, next, sizeof name);
    ++m_portCount;
  }

  // The selection globals are cleared and refilled under one hold of the lock, so another thread
  // that takes it never sees a port name paired with an earlier card's ComponentId.
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  m_selectedEntry = nullptr;
  m_selectedIndex = -1;
  g_SelectedPortName = nullptr;
  std::memset(g_ComponentId21, 0, sizeof g_ComponentId21);
  std::memset(g_ComponentId37, 0, sizeof g_ComponentId37);
  for (int i = 0; i < m_portCount && !m_selectedEntry; ++i) {
    if (std::strcmp(m_ports[i].symbolicName, SelectedAdapter.interfaceId) != 0) continue;
    // The port is chosen by its own adapter's ComponentId: the driver key
    // whose NetCfgInstanceId is the port's name.
    HKEY classKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}", 0,
                      KEY_READ, &classKey) != ERROR_SUCCESS)
      continue;
    std::vector<std::string> subkeys;
    for (DWORD index = 0;; ++index) {
      char subkey[256] = {};
      DWORD size = sizeof subkey;
      const LONG result = RegEnumKeyExA(classKey, index, subkey, &size, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result == ERROR_SUCCESS) subkeys.emplace_back(subkey);
    }
    // The keys are walked from the last enumerated to the first, so if several carry the same
    // NetCfgInstanceId the later one is tried first.
    for (auto it = subkeys.rbegin(); it != subkeys.rend() && !m_selectedEntry; ++it) {
      HKEY instance = nullptr;
      if (RegOpenKeyExA(classKey, it->c_str(), 0, KEY_READ, &instance) != ERROR_SUCCESS) continue;
      char netCfg[51] = {}, componentId[101] = {};
      // One byte less than each zeroed buffer is offered, because registry strings need not be
      // stored with a terminator. A missing value leaves an empty string, and the comparison below
      // then rejects the key.
      DWORD size = sizeof netCfg - 1;
      RegQueryValueExA(instance, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(netCfg), &size);
      size = sizeof componentId - 1;
      RegQueryValueExA(instance, "ComponentId", nullptr, nullptr, reinterpret_cast<BYTE*>(componentId), &size);
      RegCloseKey(instance);
      if (std::strcmp(netCfg, m_ports[i].symbolicName) != 0 || !HoldsBrandHardwareId(componentId)) continue;
      m_selectedEntry = &m_ports[i];
      m_selectedIndex = i;
      // Points into m_ports rather than to a copy, so the name is valid only as long as this
      // adapter object lives.
      g_SelectedPortName = m_ports[i].symbolicName;
      // For an id like PCI\VEN_1234&DEV_5678&SUBSYS_9ABCDEF0, 21 characters end after the device
      // number and 37 after the subsystem number.
      std::snprintf(g_ComponentId21, sizeof g_ComponentId21, "%.21s", componentId);
      std::snprintf(g_ComponentId37, sizeof g_ComponentId37, "%.37s", componentId);
    }
    RegCloseKey(classKey);
  }
  return m_selectedEntry != nullptr;
}

bool CNdisAdaperNT::Open() {
  if (!m_sdkInitialised) {
    if (!InitSdkPort()) return false;
    m_sdkInitialised = true;
  }
  // A failed attach is not reported by the return value: AttachedPort() is then null, which the
  // driver session checks before it calls itself open.
  SdkPort* port = nullptr;
  AttachSdkPort(&port, SdkPortEventCallback, SdkCredentialCallback);
  m_attachedPort = port;
  return true;
}

void CNdisAdaperNT::Close() {
  // The port is stopped first, but its statistics and credentials still need the SdkPort, so
  // detaching comes after them and acExit after that.
  if (m_attachedPort && m_attachedPort->portHandle) acPortStop(m_attachedPort->portHandle);
  if (g_SystemSuspending) {
    // The SDK reports the port change of the suspend; a few seconds at most.
    for (int waited = 0; waited < 5000 && !g_SdkEventSeen; ++waited) Sleep(1);
    g_SystemSuspending = false;
  }
  if (m_attachedPort) {
    ac8021xStats stats{};
    if (ac8021xGetStats(m_attachedPort->portHandle, &stats) == AC_OK)
      SdkPrint("8021x stats: rx %u tx %u start %u logoff %u last version %u\n", unsigned(stats.framesReceived),
               unsigned(stats.framesSent), unsigned(stats.startFramesSent), unsigned(stats.logoffFramesSent),
               unsigned(stats.lastFrameVersion));
    DestroySdkCredentials(m_attachedPort);
  }
  DetachSdkPort(&m_attachedPort);
  acExit();
  CloseSdkDebugLog();
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(m_passPhrase);
  for (size_t i = 0; i < sizeof m_passPhrase; ++i) p[i] = 0;
  p = m_pairwiseMasterKey;
  for (size_t i = 0; i < sizeof m_pairwiseMasterKey; ++i) p[i] = 0;
  m_pairwiseMasterKeyLength = 0;
  // Every close takes at least this second, under the session lock when the driver session calls
  // it. An open that never gets a port makes six attempts, each closed here.
  SleepAndFlush(1000);
}

bool CNdisAdaperNT::RequestOid(bool set, OidRequestBuffer* request) {
  if (!request) return false;
  // The length is saved first because its field is about to be overwritten. For 6 bytes of data
  // the driver gets 10 bytes, starting at offset 4 of the record. The record cannot be sent again
  // without restoring Length.
  const uint32_t length = request->Length;
  request->Length = request->Oid;  // the OID over the length field, then the data
  return SyncIoctlOn(m_device, set ? kIoctlSetOidNt : kIoctlQueryOidNt, &request->Length, length + 4);
}

bool CNdisAdaperNT::SendPacket(PacketBuffer* buffer, bool wait) {
  if (!buffer) return false;
  ResetEvent(buffer->overlapped.hEvent);
  buffer->overlapped.Offset = buffer->overlapped.OffsetHigh = 0;
  DWORD n = 0;
  const BOOL ok = WriteFile(m_device, buffer->data, buffer->size, &n, &buffer->overlapped);
  // Without `wait` this is WriteFile's own answer, so a write still pending also gives false. The
  // buffer and its OVERLAPPED must then stay alive until the event is signalled.
  if (!wait) return ok != FALSE;
  return GetOverlappedResult(m_device, &buffer->overlapped, &n, TRUE) != FALSE;
}

bool CNdisAdaperNT::ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) {
  if (!buffer) return false;
  ResetEvent(buffer->overlapped.hEvent);
  buffer->overlapped.Offset = buffer->overlapped.OffsetHigh = 0;
  DWORD n = 0;
  BOOL ok = ReadFile(m_device, buffer->data, buffer->size, &n, &buffer->overlapped);
  if (wait) ok = GetOverlappedResult(m_device, &buffer->overlapped, &n, TRUE);
  // With `wait` this is the final count of the finished read; without it, only what ReadFile had
  // reported on return.
  if (bytes) *bytes = n;
  return ok != FALSE;
}

bool CNdisAdaperNT::Reset() { return SyncIoctlOn(m_device, kIoctlResetNt, nullptr, 0); }

bool CNdisAdaperNT::CustomRequest(uint32_t code, void* buffer, uint32_t* length) {
  if (!length) return false;
  DWORD returned = 0;
  const bool ok = SyncIoctlOn(m_customRequestHandle, code, buffer, *length, &returned);
  *length = returned;
  return ok;
}

}  // namespace tamsolib
