// The host's kernel services; see kernel_services.h.
#include "machine/host/kernel_services.h"

#include <algorithm>
#include <cctype>

#include "platform/win32/registry.h"

namespace machine {
namespace {

constexpr const char* kPacketService = "TQMPKT";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The entries of the packet driver's Linkage "Bind" ("\Device\{GUID}").
std::vector<std::string> BindEntries(const std::string& service) {
  std::vector<std::string> entries;
  HKEY key = nullptr;
  const std::string path = std::string(win32::kServicesKey) + "\\" + service + "\\Linkage";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return entries;
  std::string data(64 * 1024, '\0');
  DWORD size = DWORD(data.size()), type = 0;
  const LONG result = RegQueryValueExA(key, "Bind", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_MULTI_SZ) return entries;
  data.resize(size);
  for (size_t at = 0; at < data.size();) {
    const size_t end = data.find('\0', at);
    std::string entry = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (entry.empty()) break;
    entries.push_back(std::move(entry));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return entries;
}

}  // namespace

KernelServices::KernelServices(std::string miniportService, std::function<int(const std::string&)> cardOfInterface,
                               std::function<void(const std::string&)> note)
    : miniportService_(Upper(std::move(miniportService))),
      cardOfInterface_(std::move(cardOfInterface)),
      note_(std::move(note)) {}

DWORD KernelServices::StartKernelService(const std::string& name, const std::string&) {
  const std::string key = Upper(name);
  std::string line;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_.count(key) != 0) return ERROR_SERVICE_ALREADY_RUNNING;
    if (key == miniportService_) {
      running_.insert(key);
      return ERROR_SUCCESS;
    }
    if (key != kPacketService) return ERROR_FILE_NOT_FOUND;
    // The protocol binds to each card of the machine its Bind list names.
    packetSlots_.clear();
    const std::string prefix = "\\DEVICE\\";
    for (const std::string& entry : BindEntries(name)) {
      if (Upper(entry).rfind(prefix, 0) != 0) continue;
      const int slot = cardOfInterface_ ? cardOfInterface_(entry.substr(prefix.size())) : -1;
      if (slot >= 0 && std::find(packetSlots_.begin(), packetSlots_.end(), unsigned(slot)) == packetSlots_.end())
        packetSlots_.push_back(unsigned(slot));
    }
    running_.insert(key);
    line = "service " + name + " started:";
    if (packetSlots_.empty()) line += " bound to no card";
    for (unsigned slot : packetSlots_) line += " bound to the card in slot " + std::to_string(slot);
  }
  if (note_) note_(line);
  return ERROR_SUCCESS;
}

void KernelServices::StopKernelService(const std::string& name) {
  const std::string key = Upper(name);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_.erase(key) == 0) return;
    if (key != kPacketService) return;
    packetSlots_.clear();
  }
  if (note_) note_("service " + name + " stopped");
}

std::vector<unsigned> KernelServices::PacketDriverSlots() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return packetSlots_;
}

bool KernelServices::Running(const std::string& name) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return running_.count(Upper(name)) != 0;
}

}  // namespace machine
