// The packet VxD's device over the Win32 layer's device files: each call
// is one connection to the host's request socket (connect, one record,
// close), so that an open handle never holds the socket from another
// program; the host keeps the VxD's binding above the bound card.
#include "outside/tqmpkt/packet_vxd.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/oid_client.h"
#include "hostlink/oid_request_record.h"
#include "outside/sdk/machine_ports.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/files/drives.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"

namespace tqmpkt {
namespace {

// Answers device requests on one named device by turning each into a request to the host about a
// card's slot. The opener hands out an unbound handle on a 9x system; a bind request then looks
// the adapter's instance up in the registry, matches it to a port and keeps the slot in the
// handle. OID, reset, send and receive requests need that slot and are refused until a bind has
// succeeded. The slot is the handle's only state, guarded by its mutex, and unbinding, closing or
// destroying the handle gives it back.
constexpr char kVxdFile[] = "DERIRO9x.VXD";
constexpr DWORD kOidHeader = 8;     // OID, data length
constexpr DWORD kBindNameSize = 5;  // four digits and a NUL
constexpr std::chrono::milliseconds kReceiveWait{2000};
constexpr std::chrono::milliseconds kPollInterval{1};

hostlink::OidReply Call(uint32_t kind, uint32_t slot, uint32_t oid, uint32_t bufferLength,
                       const std::vector<uint8_t>& data) {
  return hostlink::AskOnce(win32::MachineRootFolder(), kind, slot, oid, bufferLength, data);
}

// True when the request reached the host and was carried out there. The driver's or binding's own
// outcome is in the reply's status, which callers that depend on it test separately.
bool Done(const hostlink::OidReply& reply) { return reply.sent && reply.result == hostlink::kOidRequestDone; }

bool NineXFamily() {
  OSVERSIONINFOA info{};
  // GetVersionExA fails unless the structure's size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// The slot of the up card whose Net class instance is `instance`, or -1:
// its driver key's NetCfgInstanceId names the card's port.
int SlotOfInstance(const std::string& instance) {
  // Exactly four digits are let through, since the text becomes the last part of a registry path:
  // "0003" opens the subkey 0003, while "3" or "00\1" ends here with -1.
  if (instance.size() != 4 || instance.find_first_not_of("0123456789") != std::string::npos) return -1;
  const std::string path =
      std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + win32::kNetClassGuid + "\\" + instance;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  char id[64] = {};
  // One byte less than the array is offered, so the zeroed last byte ends the string even if the
  // value was stored without a NUL. A value longer than 63 bytes fails the read and gives -1.
  DWORD size = sizeof id - 1;
  const LONG read = RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(id), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || id[0] == '\0') return -1;
  for (const acsdk::PortEntry& port : acsdk::ListPorts())
    if (strcasecmp(port.symbolicName.c_str(), id) == 0) return static_cast<int>(port.slot);
  return -1;
}

// One open handle, bound to at most one slot at a time. After an unbind it can be bound again.
class VxdHandle : public win32::DeviceFile {
 public:
  ~VxdHandle() override { Unbind(); }

  DWORD Read(void*, DWORD, OVERLAPPED*, DWORD* bytes) override {
    if (bytes) *bytes = 0;
    return ERROR_NOT_SUPPORTED;  // frames go by device request
  }
  DWORD Write(const void*, DWORD, DWORD* bytes) override {
    if (bytes) *bytes = 0;
    return ERROR_NOT_SUPPORTED;
  }
  void Cancel() override {}
  // The destructor unbinds as well; whichever runs second finds no slot and sends the host
  // nothing.
  void Close() override { Unbind(); }

  DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (returned) *returned = 0;
    // Every request passes one buffer in and out.
    if (in != out || inSize != outSize || (inSize > 0 && !in)) return ERROR_INVALID_PARAMETER;
    auto* buffer = static_cast<uint8_t*>(out);
    if (code == kVxdIoctlBind) return Bind(buffer, inSize, returned);
    if (code == kVxdIoctlUnbind) {
      if (inSize != kBindNameSize) return ERROR_INVALID_PARAMETER;
      if (!Unbind()) return ERROR_INVALID_HANDLE;
      if (returned) *returned = kBindNameSize;
      return ERROR_SUCCESS;
    }
    // The slot is copied under the lock and the lock released, so a receive that waits for a frame
    // does not hold up a bind or unbind from another thread.
    const int slot = BoundSlot();
    if (slot < 0) return ERROR_INVALID_HANDLE;
    switch (code) {
      case kVxdIoctlQueryOid:
      case kVxdIoctlGeneralOid:
      case kVxdIoctlSetOid:
        // Only the set code carries data to the host; the other two codes both run as queries.
        return Oid(unsigned(slot), code == kVxdIoctlSetOid, buffer, inSize, returned);
      case kVxdIoctlReset:
        return Done(Call(hostlink::kVxdRequestReset, unsigned(slot), 0, 0, {})) ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
      case kVxdIoctlSend: {
        if (inSize < hostlink::kPacketFrameMin || inSize > hostlink::kPacketFrameMax) return ERROR_INVALID_PARAMETER;
        const hostlink::OidReply reply =
            Call(hostlink::kVxdRequestSend, unsigned(slot), 0, inSize, std::vector<uint8_t>(buffer, buffer + inSize));
        if (!Done(reply) || reply.status != 0) return ERROR_GEN_FAILURE;
        if (returned) *returned = inSize;
        return ERROR_SUCCESS;
      }
      case kVxdIoctlReceive:
        return Receive(unsigned(slot), buffer, inSize, returned);
      default:
        return ERROR_NOT_SUPPORTED;
    }
  }

 private:
  int BoundSlot() {
    std::lock_guard<std::mutex> hold(lock_);
    return slot_;
  }

  DWORD Bind(uint8_t* buffer, DWORD size, DWORD* returned) {
    if (size != kBindNameSize || buffer[kBindNameSize - 1] != '\0') return ERROR_INVALID_PARAMETER;
    // Held from the check to the assignment, so two threads cannot both bind this handle. The slot
    // is stored only after the host agrees, so a failed bind leaves the handle unbound and free to
    // try again.
    std::lock_guard<std::mutex> hold(lock_);
    if (slot_ >= 0) return ERROR_INVALID_PARAMETER;  // bound already
    const int slot = SlotOfInstance(reinterpret_cast<const char*>(buffer));
    if (slot < 0) return ERROR_FILE_NOT_FOUND;
    if (!Done(Call(hostlink::kVxdRequestBind, unsigned(slot), 0, 0, {}))) return ERROR_FILE_NOT_FOUND;
    slot_ = slot;
    if (returned) *returned = kBindNameSize;
    return ERROR_SUCCESS;
  }

  bool Unbind() {
    std::lock_guard<std::mutex> hold(lock_);
    if (slot_ < 0) return false;
    Call(hostlink::kVxdRequestUnbind, unsigned(slot_), 0, 0, {});
    // Cleared whatever the host answered, so the host is asked only once per binding.
    slot_ = -1;
    return true;
  }

  static DWORD Oid(unsigned slot, bool set, uint8_t* record, DWORD size, DWORD* returned) {
    if (size < kOidHeader) return ERROR_INVALID_PARAMETER;
    uint32_t oid = 0, length = 0;
    std::memcpy(&oid, record, 4);
    std::memcpy(&length, record + 4, 4);
    // The size check above keeps this subtraction from wrapping below zero. A 16-byte record with
    // data length 4 passes, as 4 is within 16 - 8; a data length of 9 is refused.
    if (length > size - kOidHeader || length > hostlink::kOidRequestBufferMax) return ERROR_INVALID_PARAMETER;
    uint8_t* data = record + kOidHeader;
    const hostlink::OidReply reply =
        set ? Call(hostlink::kVxdRequestSet, slot, oid, length, std::vector<uint8_t>(data, data + length))
            : Call(hostlink::kVxdRequestQuery, slot, oid, length, {});
    if (!Done(reply) || reply.status != 0) return ERROR_GEN_FAILURE;
    uint32_t written = 0;
    if (!set) {
      // The smallest of the three bounds the copy by what arrived, what the driver reports written
      // and what the caller has room for. With length 6 and 4 bytes written, 4 are copied and the
      // call returns 12.
      written = static_cast<uint32_t>(std::min<size_t>({reply.data.size(), reply.bytesDone, length}));
      if (written > 0) std::memcpy(data, reply.data.data(), written);
    }
    if (returned) *returned = kOidHeader + written;
    return ERROR_SUCCESS;
  }

  // Polls the host until a frame comes or the time is up. The clock is read only after an empty
  // answer, so the host is asked at least once, and a frame found by a late last ask is still
  // delivered.
  static DWORD Receive(unsigned slot, uint8_t* buffer, DWORD size, DWORD* returned) {
    if (size == 0) return ERROR_INVALID_PARAMETER;
    const auto end = std::chrono::steady_clock::now() + kReceiveWait;
    for (;;) {
      const hostlink::OidReply reply = Call(hostlink::kVxdRequestReceive, slot, 0, size, {});
      if (!Done(reply)) return ERROR_GEN_FAILURE;
      if (reply.status != hostlink::kPacketNoFrame) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(reply.data.size(), size));
        if (n > 0) std::memcpy(buffer, reply.data.data(), n);
        if (returned) *returned = n;
        return ERROR_SUCCESS;
      }
      if (std::chrono::steady_clock::now() >= end) return kVxdErrorTimeout;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  std::mutex lock_;
  // -1 while unbound; read and written only under lock_.
  int slot_ = -1;
};

// The whole name must match, ignoring case. Each open makes a separate handle with its own binding
// state.
std::shared_ptr<win32::DeviceFile> Open(const std::string& name, DWORD, DWORD* error) {
  *error = ERROR_FILE_NOT_FOUND;
  // The VxD is a file of the 9x system; the NT family has none.
  if (strcasecmp(name.c_str(), kVxdFile) != 0 || !NineXFamily()) return nullptr;
  *error = ERROR_SUCCESS;
  return std::make_shared<VxdHandle>();
}

}  // namespace

// The name is a compile-time constant, so this may run from a static object's constructor in
// another source file. Unregistering must use the same name.
void RegisterPacketVxd() { win32::RegisterDeviceNamespace(kVxdFile, Open); }
void UnregisterPacketVxd() { win32::UnregisterDeviceNamespace(kVxdFile); }

}  // namespace tqmpkt
