// The packet VxD's test double; see fake_vxd.h.
#include "adapterlib/tests/fake_vxd.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/win32/devices/device_files.h"
#include "platform/win32/registry/registry.h"

namespace fake_vxd {

// Registers a device namespace whose devices answer control codes from the shared script and note
// each request in the shared record. Install must run before the library opens the device; every
// open makes a new Device, but all of them share the same script and record.
Script script;
Record record;

namespace {

constexpr uint32_t kBind = 0x8000001C, kUnbind = 0x80000020;
constexpr uint32_t kQuery = 0x80000000, kSet = 0x80000004, kGeneral = 0x80000008;

class Device : public win32::DeviceFile {
 public:
  DWORD Read(void*, DWORD, OVERLAPPED*, DWORD*) override { return ERROR_NOT_SUPPORTED; }
  DWORD Write(const void*, DWORD, DWORD*) override { return ERROR_NOT_SUPPORTED; }
  void Cancel() override {}
  void Close() override { ++record.closes; }
  // The payload is read through out, so the caller must pass the same buffer both ways; in is only
  // checked for null.
  DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD, DWORD* returned) override {
    auto* bytes = static_cast<uint8_t*>(out);
    Request r{code, inSize, 0, 0, {}};
    if (code == kBind || code == kUnbind) {
      if (in) r.data.assign(bytes, bytes + inSize);
      record.requests.push_back(r);
      const std::string name(reinterpret_cast<const char*>(bytes),
                             strnlen(reinterpret_cast<const char*>(bytes), inSize));
      // The bind is recorded before it is refused; an unbind succeeds for any name.
      if (code == kBind && script.instances.count(name) == 0) return ERROR_FILE_NOT_FOUND;
      if (returned) *returned = inSize;
      return ERROR_SUCCESS;
    }
    if (code != kQuery && code != kSet && code != kGeneral) {
      record.requests.push_back(r);
      return ERROR_NOT_SUPPORTED;
    }
    // The buffer holds the OID, the length and then the data from byte 8, so it must span 8 +
    // length bytes.
    std::memcpy(&r.oid, bytes, 4);
    std::memcpy(&r.length, bytes + 4, 4);
    r.data.assign(bytes + 8, bytes + 8 + r.length);
    // Binds do not count: after bind, query, set, the set has index 1, and refuse holding 1 fails
    // it.
    size_t index = 0;
    for (const Request& earlier : record.requests)
      if (earlier.code == kQuery || earlier.code == kSet || earlier.code == kGeneral) ++index;
    record.requests.push_back(r);
    if (script.refuse.count(index) != 0) return ERROR_GEN_FAILURE;
    if (code == kSet) return ERROR_SUCCESS;
    const auto answer = script.answers.find(r.oid);
    if (answer == script.answers.end()) return ERROR_GEN_FAILURE;
    std::memcpy(bytes + 8, answer->second.data(), std::min<size_t>(answer->second.size(), r.length));
    if (returned) *returned = inSize;
    return ERROR_SUCCESS;
  }
};

}  // namespace

void Install() {
  script = {};
  record = {};
  win32::RegisterDeviceNamespace("DERIRO9x.VXD", [](const std::string&, DWORD, DWORD* error) {
    *error = ERROR_SUCCESS;
    ++record.opens;
    return std::make_shared<Device>();
  });
}

void Remove() { win32::UnregisterDeviceNamespace("DERIRO9x.VXD"); }

}  // namespace fake_vxd
