// TqmPkt's devices over the Win32 layer's device files.
#include "outside/tqmpkt/tqmpkt.h"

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
#include "platform/win32/files/drives.h"
#include "platform/win32/devices/polled_reads.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"

namespace tqmpkt {
namespace {

constexpr char kPrefix[] = "TqmPkt_";

bool ServiceRunning() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TqmPkt", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  DWORD state = 0, size = sizeof state;
  RegQueryValueExA(key, "CurrentState", nullptr, nullptr, reinterpret_cast<BYTE*>(&state), &size);
  RegCloseKey(key);
  return state == SERVICE_RUNNING;
}

// Whether the service's Linkage "Export" names the device.
bool Exported(const std::string& device) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TqmPkt\\Linkage", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return false;
  std::string data(64 * 1024, '\0');
  DWORD size = DWORD(data.size());
  const LONG result = RegQueryValueExA(key, "Export", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  data.resize(size);
  const std::string wanted = "\\Device\\" + device;
  for (size_t at = 0; at < data.size();) {
    const size_t end = data.find('\0', at);
    const std::string entry = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (entry.empty()) break;
    if (strcasecmp(entry.c_str(), wanted.c_str()) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// One open device: its own connection to the machine, over which every
// call reaches the packet protocol driver's binding above the card (frames
// and OID requests alike), one call at a time. Reads that find no frame
// wait: an overlapped one is completed by the device's reader thread,
// which asks the machine again every millisecond until a frame comes.
class Device : public win32::DeviceFile {
 public:
  Device(unsigned slot, std::unique_ptr<hostlink::OidClient> client) : slot_(slot), client_(std::move(client)) {}

  DWORD Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) override {
    if (bytes) *bytes = 0;
    if (!data || size == 0) return ERROR_INVALID_PARAMETER;
    DWORD error = ERROR_SUCCESS;
    if (TryRead(data, size, bytes, &error)) return error;
    if (overlapped) return reads_.Queue(data, size, overlapped);
    // Without an OVERLAPPED the caller waits here for its frame.
    for (;;) {
      if (reads_.Stopped()) return ERROR_OPERATION_ABORTED;
      std::this_thread::sleep_for(kPollInterval);
      if (TryRead(data, size, bytes, &error)) return error;
    }
  }

  DWORD Write(const void* data, DWORD size, DWORD* bytes) override {
    if (bytes) *bytes = 0;
    // One whole 802.3 frame: its header and at most 1500 bytes.
    if (!data || size < hostlink::kPacketFrameMin || size > hostlink::kPacketFrameMax) return ERROR_INVALID_PARAMETER;
    const auto* frame = static_cast<const uint8_t*>(data);
    const hostlink::OidReply reply =
        Call([&](hostlink::OidClient& c) { return c.SendFrame(slot_, std::vector<uint8_t>(frame, frame + size)); });
    if (!reply.sent || reply.result != hostlink::kOidRequestDone || reply.status != 0) return ERROR_GEN_FAILURE;
    if (bytes) *bytes = size;
    return ERROR_SUCCESS;
  }

  void Cancel() override { reads_.CancelAll(); }

  void Close() override {
    reads_.Stop();
    reads_.CancelAll();
  }

  DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (returned) *returned = 0;
    if (code == kIoctlReset) {
      const hostlink::OidReply reply = Call([&](hostlink::OidClient& c) { return c.PacketReset(slot_); });
      return reply.sent && reply.result == hostlink::kOidRequestDone ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
    }
    if (code != kIoctlQueryOid && code != kIoctlSetOid) return ERROR_NOT_SUPPORTED;
    // One buffer in and out: the OID, then the data.
    if (!in || in != out || inSize < 4 || outSize < inSize || inSize - 4 > hostlink::kOidRequestBufferMax)
      return ERROR_INVALID_PARAMETER;
    auto* bytes = static_cast<uint8_t*>(out);
    uint32_t oid = 0;
    std::memcpy(&oid, bytes, 4);
    const uint32_t length = inSize - 4;
    const hostlink::OidReply reply = Call([&](hostlink::OidClient& c) {
      return code == kIoctlQueryOid ? c.PacketQuery(slot_, oid, length)
                                    : c.PacketSet(slot_, oid, std::vector<uint8_t>(bytes + 4, bytes + inSize));
    });
    if (!reply.sent || reply.result != hostlink::kOidRequestDone || reply.status != 0) return ERROR_GEN_FAILURE;
    if (!reply.data.empty()) std::memcpy(bytes + 4, reply.data.data(), std::min<size_t>(reply.data.size(), length));
    if (returned) *returned = 4 + reply.bytesDone;
    return ERROR_SUCCESS;
  }

 private:
  static constexpr std::chrono::milliseconds kPollInterval{1};

  // One call on the connection; a connection the machine dropped (one
  // that stalled mid-record, or a machine that restarted its socket) is
  // made again once.
  template <typename Request>
  hostlink::OidReply Call(Request request) {
    std::lock_guard<std::mutex> hold(lock_);
    hostlink::OidReply reply = request(*client_);
    if (reply.sent) return reply;
    auto fresh = std::make_unique<hostlink::OidClient>();
    std::string why;
    if (!fresh->Connect(win32::MachineRootFolder(), why)) return reply;
    client_ = std::move(fresh);
    return request(*client_);
  }

  // Asks for the oldest frame; true when the read is over (a frame, cut to
  // the buffer with ERROR_MORE_DATA when longer, or a failure in *error).
  bool TryRead(void* data, DWORD size, DWORD* bytes, DWORD* error) {
    const hostlink::OidReply reply = Call([&](hostlink::OidClient& c) { return c.ReceiveFrame(slot_, size); });
    if (!reply.sent || reply.result != hostlink::kOidRequestDone) {
      *error = ERROR_GEN_FAILURE;
      return true;
    }
    if (reply.status == hostlink::kPacketNoFrame) return false;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(reply.data.size(), size));
    std::memcpy(data, reply.data.data(), n);
    if (bytes) *bytes = n;
    *error = reply.bytesNeeded > size ? DWORD(ERROR_MORE_DATA) : DWORD(ERROR_SUCCESS);
    return true;
  }

  unsigned slot_;
  std::mutex lock_;
  std::unique_ptr<hostlink::OidClient> client_;
  // Last, so that its reader stops before the rest goes.
  win32::PolledReads reads_{[this](void* data, DWORD size, DWORD* bytes, DWORD* error) {
                              return TryRead(data, size, bytes, error);
                            },
                            kPollInterval};
};

std::shared_ptr<win32::DeviceFile> Open(const std::string& name, DWORD, DWORD* error) {
  *error = ERROR_FILE_NOT_FOUND;
  if (!ServiceRunning() || !Exported(name)) return nullptr;
  const std::string guid = name.substr(sizeof kPrefix - 1);
  for (const acsdk::PortEntry& port : acsdk::ListPorts()) {
    if (strcasecmp(port.symbolicName.c_str(), guid.c_str()) != 0) continue;
    auto client = std::make_unique<hostlink::OidClient>();
    std::string why;
    if (!client->Connect(win32::MachineRootFolder(), why)) return nullptr;
    *error = ERROR_SUCCESS;
    return std::make_shared<Device>(port.slot, std::move(client));
  }
  return nullptr;
}

}  // namespace

void RegisterDevices() { win32::RegisterDeviceNamespace(kPrefix, Open); }
void UnregisterDevices() { win32::UnregisterDeviceNamespace(kPrefix); }

}  // namespace tqmpkt
