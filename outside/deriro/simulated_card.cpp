// DERIro's back end for the machine's cards: each device reaches the
// host's binding of the DERIro service above its card over the machine's
// request socket. Every call is one connection of its own (connect, one
// record, close), so that an open device never holds the socket while
// another program waits for it. Reads that find no frame wait: an
// overlapped one is completed by the device's reader thread, which asks
// the host again every two milliseconds until a frame comes.
#include "outside/deriro/deriro.h"
#include "outside/deriro/device_namespace.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "hostlink/oid_client.h"
#include "hostlink/oid_request_record.h"
#include "outside/sdk/machine_ports.h"
#include "platform/win32/files/drives.h"
#include "platform/win32/devices/polled_reads.h"

namespace deriro {
namespace {

constexpr uint32_t kOidCurrentAddress = 0x01010102;
constexpr size_t kOidHeader = 8;
constexpr std::chrono::milliseconds kPollInterval{2};

// The open devices of this process (one open per device) and the last
// NDIS status of each GUID's OID requests.
std::mutex g_lock;
std::set<std::string> g_open;
std::map<std::string, uint32_t> g_lastStatus;

hostlink::OidReply Call(uint32_t kind, uint32_t slot, uint32_t oid, uint32_t bufferLength,
                       const std::vector<uint8_t>& data) {
  return hostlink::AskOnce(win32::MachineRootFolder(), kind, slot, oid, bufferLength, data);
}

bool Done(const hostlink::OidReply& reply) { return reply.sent && reply.result == hostlink::kOidRequestDone; }

class SimulatedDevice : public win32::DeviceFile {
 public:
  SimulatedDevice(std::string guid, unsigned slot) : guid_(std::move(guid)), slot_(slot) {}

  DWORD Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) override {
    if (bytes) *bytes = 0;
    if (!data || size == 0) return ERROR_INVALID_PARAMETER;
    if (reads_.Stopped()) return ERROR_INVALID_HANDLE;
    DWORD error = ERROR_SUCCESS;
    if (TryRead(data, size, bytes, &error)) return error;
    if (!overlapped) return ERROR_INVALID_PARAMETER;  // every DERIro read here is overlapped
    return reads_.Queue(data, size, overlapped);
  }

  DWORD Write(const void* data, DWORD size, DWORD* bytes) override {
    if (bytes) *bytes = 0;
    if (!data || size < hostlink::kPacketFrameMin || size > hostlink::kPacketFrameMax) return ERROR_INVALID_PARAMETER;
    const auto* frame = static_cast<const uint8_t*>(data);
    const hostlink::OidReply reply =
        Call(hostlink::kDeriroRequestSend, slot_, 0, size, std::vector<uint8_t>(frame, frame + size));
    if (!Done(reply) || reply.status != 0) return ERROR_GEN_FAILURE;
    if (bytes) *bytes = size;
    return ERROR_SUCCESS;
  }

  DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (returned) *returned = 0;
    if (code == kIoctlReset) {
      return Done(Call(hostlink::kDeriroRequestReset, slot_, 0, 0, {})) ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
    }
    if (code != kIoctlSetOid && code != kIoctlQueryOid) return ERROR_NOT_SUPPORTED;
    // The record {OID, data length, data} is passed in and out; its size
    // bounds the data part.
    if (!in || !out || in != out || inSize < kOidHeader || outSize < inSize) return ERROR_INVALID_PARAMETER;
    auto* record = static_cast<uint8_t*>(out);
    uint32_t oid, length;
    std::memcpy(&oid, record, 4);
    std::memcpy(&length, record + 4, 4);
    const uint32_t capacity = std::min<uint32_t>({length, inSize - uint32_t(kOidHeader), hostlink::kOidRequestBufferMax});
    uint8_t* data = record + kOidHeader;
    const bool set = code == kIoctlSetOid;
    const hostlink::OidReply reply =
        set ? Call(hostlink::kDeriroRequestSet, slot_, oid, capacity, std::vector<uint8_t>(data, data + capacity))
            : Call(hostlink::kDeriroRequestQuery, slot_, oid, capacity, {});
    // A card gone or a host not answering is a failure of the request too.
    const uint32_t status = Done(reply) ? reply.status : 0xC0000001 /* NDIS_STATUS_FAILURE */;
    uint32_t written = kOidFailedLength;
    if (status == 0) {
      if (!set && !reply.data.empty())
        std::memcpy(data, reply.data.data(), std::min<size_t>(reply.data.size(), capacity));
      written = std::min(reply.bytesDone, capacity);
    }
    std::memcpy(record + 4, &written, 4);
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_lastStatus[guid_] = status;
    }
    if (returned) *returned = inSize;
    return status == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
  }

  void Cancel() override { reads_.CancelAll(); }

  void Close() override {
    reads_.Stop();
    reads_.CancelAll();
    std::lock_guard<std::mutex> hold(g_lock);
    g_open.erase(guid_);
  }

 private:
  // Asks for the oldest frame; true when the read is over (a frame, cut
  // to the buffer when longer, or a failure in *error).
  bool TryRead(void* data, DWORD size, DWORD* bytes, DWORD* error) {
    const hostlink::OidReply reply = Call(hostlink::kDeriroRequestReceive, slot_, 0, size, {});
    if (!Done(reply)) {
      *error = ERROR_GEN_FAILURE;
      return true;
    }
    if (reply.status == hostlink::kPacketNoFrame) return false;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(reply.data.size(), size));
    if (n > 0) std::memcpy(data, reply.data.data(), n);
    if (bytes) *bytes = n;
    *error = ERROR_SUCCESS;
    return true;
  }

  std::string guid_;
  unsigned slot_;
  // Last, so that its reader stops before the rest goes.
  win32::PolledReads reads_{[this](void* data, DWORD size, DWORD* bytes, DWORD* error) {
                              return TryRead(data, size, bytes, error);
                            },
                            kPollInterval};
};

}  // namespace

namespace detail {

std::shared_ptr<win32::DeviceFile> OpenSimulatedDevice(const std::string& interfaceGuid, DWORD* error) {
  *error = ERROR_FILE_NOT_FOUND;
  for (const acsdk::PortEntry& port : acsdk::ListPorts()) {
    if (strcasecmp(port.symbolicName.c_str(), interfaceGuid.c_str()) != 0) continue;
    // The device exists while the host binds the service above the card.
    if (!Done(Call(hostlink::kDeriroRequestQuery, port.slot, kOidCurrentAddress, 6, {}))) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_open.insert(interfaceGuid).second) {
      *error = ERROR_SHARING_VIOLATION;  // one open per device: no sharing
      return nullptr;
    }
    *error = ERROR_SUCCESS;
    return std::make_shared<SimulatedDevice>(interfaceGuid, port.slot);
  }
  return nullptr;
}

bool SimulatedLastOidStatus(const std::string& interfaceGuid, uint32_t* status) {
  std::lock_guard<std::mutex> hold(g_lock);
  const auto found = g_lastStatus.find(interfaceGuid);
  if (found == g_lastStatus.end()) return false;
  *status = found->second;
  return true;
}

}  // namespace detail

void UseSimulatedCards(bool inUse) { detail::UseBackEnd(detail::BackEnd::kSimulatedCard, inUse); }

}  // namespace deriro
