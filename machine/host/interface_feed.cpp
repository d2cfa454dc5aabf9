// The protocol side's record of each running card; see interface_feed.h.
#include "machine/host/interface_feed.h"

#include <mutex>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/registry/registry.h"

namespace machine {

// Keeps a registry record under HKLM for a running card and updates its link value while the card
// runs. Publish finds the card's interface id, queries the driver and writes the whole record;
// Status notes a media change and schedules WriteLink on the clock; Withdraw deletes the record.
// They meet in this shared state, whose mutex guards both fields. An empty key means there is no
// record, so a write that runs after Withdraw does nothing.
struct FeedingProtocol::Shared {
  std::mutex mutex;
  std::string key;  // the record's key; empty while there is none
  bool connected = false;
};

namespace {

constexpr DWORD kFirstIndex = 2;

void SetNumber(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}


// Writes the link under the record's key, when there is a record.
void WriteLink(FeedingProtocol::Shared& shared) {
  // Held across the registry calls as well: otherwise Withdraw could delete the key after the
  // check below, and RegCreateKeyA would create it anew.
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.key.empty()) return;
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, shared.key.c_str(), &key) != ERROR_SUCCESS) return;
  SetNumber(key, "MediaConnected", shared.connected ? 1 : 0);
  RegCloseKey(key);
}

}  // namespace

std::string InterfaceIdOfDriverKey(const std::string& driverKeyIndex) {
  HKEY key = nullptr;
  const std::string path = std::string(win32::kClassRootKey) + "\\" + win32::kNetClassGuid + "\\" + driverKeyIndex;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char text[64] = {};
  // One byte less than the zeroed buffer, so the text ends in a NUL even if the stored value has
  // none. A value over 63 bytes fails the read and gives an empty id.
  DWORD size = sizeof text - 1;
  const LONG read = RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? std::string(text) : std::string();
}

FeedingProtocol::FeedingProtocol(unsigned slot) : slot_(slot), shared_(std::make_shared<Shared>()) {}

FeedingProtocol::~FeedingProtocol() = default;

void FeedingProtocol::Publish(NDIS_HANDLE miniport, const kernel::ProtocolStart& start,
                              const std::string& driverKeyIndex) {
  const std::string interfaceId = InterfaceIdOfDriverKey(driverKeyIndex);
  if (interfaceId.empty()) return;
  uint32_t media = 1, speed = 0;
  ULONG written = 0, needed = 0;
  // Both queries run before the mutex is taken, so a media indication raised while the driver
  // answers can still enter Status.
  const bool mediaRead = kernel::QueryInformation(miniport, OID_GEN_MEDIA_CONNECT_STATUS, &media, sizeof media,
                                                  &written, &needed) == NDIS_STATUS_SUCCESS;
  if (kernel::QueryInformation(miniport, OID_GEN_LINK_SPEED, &speed, sizeof speed, &written, &needed) !=
      NDIS_STATUS_SUCCESS)
    speed = 0;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->key = std::string(win32::kTcpipInterfacesKey) + "\\" + interfaceId;
  // When the query failed, the link stays as the last indication left it, or false if there was
  // none.
  if (mediaRead) shared_->connected = media == NdisMediaStateConnected;
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, shared_->key.c_str(), &key) != ERROR_SUCCESS) return;
  RegSetValueExA(key, "PhysicalAddress", 0, REG_BINARY, start.address.data(), DWORD(start.address.size()));
  // Slot 3 gets index 5.
  SetNumber(key, "InterfaceIndex", kFirstIndex + slot_);
  SetNumber(key, "MediaConnected", shared_->connected ? 1 : 0);
  SetNumber(key, "LinkSpeed", speed);
  RegCloseKey(key);
}

void FeedingProtocol::Withdraw() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->key.empty()) return;
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, shared_->key.c_str());
  shared_->key.clear();
}

std::string FeedingProtocol::RecordKey() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->key;
}

void FeedingProtocol::Status(NDIS_STATUS status, const void* buffer, UINT length) {
  CountingProtocol::Status(status, buffer, length);
  if (status != NDIS_STATUS_MEDIA_CONNECT && status != NDIS_STATUS_MEDIA_DISCONNECT) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Noted even while there is no record.
    shared_->connected = status == NDIS_STATUS_MEDIA_CONNECT;
  }
  kernel::Clock& clock = kernel::Clock::Get();
  // The write reads the link when it runs, not when it is scheduled: a connect and a disconnect
  // queued together both write 0.
  clock.ScheduleAt(clock.Now(), [shared = shared_] { WriteLink(*shared); });
}

}  // namespace machine
