// TqmPkt's devices over the Win32 layer's device files.
#include "outside/tqmpkt/tqmpkt.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "machine/host/oid_client.h"
#include "machine/host/oid_request_record.h"
#include "outside/sdk/machine_ports.h"
#include "platform/win32/device_files.h"
#include "platform/win32/drives.h"
#include "platform/win32/service_manager.h"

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

class Device : public win32::DeviceFile {
 public:
  Device(unsigned slot, std::unique_ptr<machine::OidClient> client) : slot_(slot), client_(std::move(client)) {}
  DWORD Read(void*, DWORD, OVERLAPPED*, DWORD*) override { return ERROR_NOT_SUPPORTED; }
  DWORD Write(const void*, DWORD, DWORD*) override { return ERROR_NOT_SUPPORTED; }
  void Cancel() override {}
  DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (returned) *returned = 0;
    if (code == kIoctlReset) return ERROR_SUCCESS;
    if (code != kIoctlQueryOid && code != kIoctlSetOid) return ERROR_NOT_SUPPORTED;
    // One buffer in and out: the OID, then the data.
    if (!in || in != out || inSize < 4 || outSize < inSize || inSize - 4 > machine::kOidRequestBufferMax)
      return ERROR_INVALID_PARAMETER;
    auto* bytes = static_cast<uint8_t*>(out);
    uint32_t oid = 0;
    std::memcpy(&oid, bytes, 4);
    const uint32_t length = inSize - 4;
    machine::OidRequestRecord record{};
    record.Magic = machine::kOidRequestMagic;
    record.Version = machine::kOidRequestVersion;
    record.Kind = code == kIoctlQueryOid ? machine::kOidRequestQuery : machine::kOidRequestSet;
    record.Slot = slot_;
    record.Oid = oid;
    record.BufferLength = length;
    record.DataLength = length;
    machine::OidReply reply;
    {
      std::lock_guard<std::mutex> hold(lock_);
      reply = client_->Send(record, std::vector<uint8_t>(bytes + 4, bytes + inSize));
    }
    if (!reply.sent || reply.result != machine::kOidRequestDone || reply.status != 0) return ERROR_GEN_FAILURE;
    if (!reply.data.empty()) std::memcpy(bytes + 4, reply.data.data(), std::min<size_t>(reply.data.size(), length));
    if (returned) *returned = 4 + reply.bytesDone;
    return ERROR_SUCCESS;
  }

 private:
  unsigned slot_;
  std::mutex lock_;
  std::unique_ptr<machine::OidClient> client_;
};

std::shared_ptr<win32::DeviceFile> Open(const std::string& name, DWORD, DWORD* error) {
  *error = ERROR_FILE_NOT_FOUND;
  if (!ServiceRunning() || !Exported(name)) return nullptr;
  const std::string guid = name.substr(sizeof kPrefix - 1);
  for (const acsdk::PortEntry& port : acsdk::ListPorts()) {
    if (strcasecmp(port.symbolicName.c_str(), guid.c_str()) != 0) continue;
    auto client = std::make_unique<machine::OidClient>();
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
