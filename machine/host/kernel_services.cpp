// The host's kernel services; see kernel_services.h.
#include "machine/host/kernel_services.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/win32/registry/registry.h"

namespace machine {

using namespace hostlink;  // the request protocol the host serves
namespace {

// The packet protocol drivers the host has, and the first of the five
// request kinds (send, receive, query, set, reset) of each one's bindings.
struct PacketService {
  const char* name;  // upper case
  uint32_t firstKind;
  bool vxd;  // the 9x family's packet VxD: bound by device request, no service
};
// The order matters: ServePacketRequest picks the AEGISP entry by its index, 2. Names must be
// upper case, because they are compared with the output of Upper and serve as keys of
// packetProtocols_.
constexpr PacketService kPacketServices[] = {
    {"TQMPKT", kPacketRequestSend, false},
    {"DERIRO", kDeriroRequestSend, false},
    {"AEGISP", kAegispRequestSend, false},
    {kPacketVxdName, kVxdRequestSend, true},
};
// ServePacketRequest matches a kind against firstKind to firstKind + 4 and translates it by its
// offset, so each driver's kinds must span exactly that range.
static_assert(kPacketRequestReset - kPacketRequestSend == 4 && kDeriroRequestReset - kDeriroRequestSend == 4 &&
              kAegispRequestReset - kAegispRequestSend == 4 && kVxdRequestReset - kVxdRequestSend == 4);

// Skips the VxD's entry, so its name cannot be started as a packet service; its bindings come from
// BindVxd.
bool IsPacketService(const std::string& upperName) {
  for (const PacketService& s : kPacketServices)
    if (!s.vxd && upperName == s.name) return true;
  return false;
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The entries of the packet driver's Linkage "Bind" ("\Device\{GUID}").
std::vector<std::string> BindEntries(const std::string& service) {
  std::vector<std::string> entries;
  HKEY key = nullptr;
  const std::string path = std::string(win32::kServicesKey) + "\\" + service + "\\Linkage";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return entries;
  // A list larger than this 64 KB buffer fails the read and counts as no entries.
  std::string data(64 * 1024, '\0');
  DWORD size = DWORD(data.size()), type = 0;
  const LONG result = RegQueryValueExA(key, "Bind", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_MULTI_SZ) return entries;
  data.resize(size);
  // Walks the NUL-separated strings up to the empty one that ends the list: "A", NUL, "B", NUL,
  // NUL gives A and B. Data that lacks the final NULs ends the loop as well.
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

// The image path is not used; the name alone decides. The miniport's service is only marked as
// running, while a packet driver gets its slots and bindings here. The Bind list is read only at
// this point, so a changed list takes effect at the next start.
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
    if (!IsPacketService(key)) return ERROR_FILE_NOT_FOUND;
    // The protocol binds to each card of the machine its Bind list names.
    std::vector<unsigned>& slots = packetSlots_[key];
    slots.clear();
    const std::string prefix = "\\DEVICE\\";
    for (const std::string& entry : BindEntries(name)) {
      // The prefix is compared without regard to case, then its 8 characters are cut off:
      // "\Device\{GUID}" leaves "{GUID}" for the lookup.
      if (Upper(entry).rfind(prefix, 0) != 0) continue;
      const int slot = cardOfInterface_ ? cardOfInterface_(entry.substr(prefix.size())) : -1;
      // Two entries that lead to the same card give one slot.
      if (slot >= 0 && std::find(slots.begin(), slots.end(), unsigned(slot)) == slots.end())
        slots.push_back(unsigned(slot));
    }
    if (miniportOfSlot_) {
      for (unsigned slot : slots) {
        const NDIS_HANDLE miniport = miniportOfSlot_(slot);
        // A slot without a miniport stays in the slot list but gets no binding, so a request on it
        // answers kOidRequestNoSuchCard.
        if (miniport != nullptr) packetProtocols_[key][slot] = std::make_unique<PacketProtocol>(miniport);
      }
    }
    running_.insert(key);
    line = "service " + name + " started:";
    if (slots.empty()) line += " bound to no card";
    for (unsigned slot : slots) line += " bound to the card in slot " + std::to_string(slot);
  }
  // Called after the mutex is released, so the callback may call back into this class without
  // deadlock.
  if (note_) note_(line);
  return ERROR_SUCCESS;
}

void KernelServices::StopKernelService(const std::string& name) {
  const std::string key = Upper(name);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_.erase(key) == 0) return;
    // The miniport's service has no bindings to drop, and its stop is not noted.
    if (!IsPacketService(key)) return;
    packetSlots_.erase(key);
    // Destroys the driver's bindings under the mutex, so none goes while ServePacketRequest is
    // using it.
    packetProtocols_.erase(key);
  }
  if (note_) note_("service " + name + " stopped");
}

std::vector<unsigned> KernelServices::PacketDriverSlots(const std::string& service) const {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = packetSlots_.find(Upper(service));
  return found == packetSlots_.end() ? std::vector<unsigned>() : found->second;
}

void KernelServices::SetMiniportOfSlot(std::function<NDIS_HANDLE(unsigned)> miniportOfSlot) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Used by later starts and VxD binds; bindings already made stay as they are.
  miniportOfSlot_ = std::move(miniportOfSlot);
}

void KernelServices::DropCard(unsigned slot) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& service : packetProtocols_) service.second.erase(slot);
  // The count goes with the binding: a late UnbindVxd then answers kOidRequestNoSuchCard, and a
  // new BindVxd counts from one again.
  vxdUsers_.erase(slot);
}

OidRequestResult KernelServices::BindVxd(unsigned slot) {
  std::string line;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto& bindings = packetProtocols_[kPacketVxdName];
    if (bindings.count(slot) == 0) {
      const NDIS_HANDLE miniport = miniportOfSlot_ ? miniportOfSlot_(slot) : nullptr;
      // Returns before the count is raised, so a failed bind needs no unbind.
      if (miniport == nullptr) return kOidRequestNoSuchCard;
      bindings[slot] = std::make_unique<PacketProtocol>(miniport);
      line = "packet VxD bound to the card in slot " + std::to_string(slot);
    }
    // Two binds make the count 2; the first unbind leaves 1 and keeps the binding, the second
    // reaches 0 and removes it.
    ++vxdUsers_[slot];
  }
  // The line is empty when the binding already existed, so only the first bind is noted.
  if (note_ && !line.empty()) note_(line);
  return kOidRequestDone;
}

OidRequestResult KernelServices::UnbindVxd(unsigned slot) {
  std::string line;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto users = vxdUsers_.find(slot);
    if (users == vxdUsers_.end()) return kOidRequestNoSuchCard;
    if (--users->second > 0) return kOidRequestDone;
    vxdUsers_.erase(users);
    packetProtocols_[kPacketVxdName].erase(slot);
    line = "packet VxD unbound from the card in slot " + std::to_string(slot);
  }
  if (note_) note_(line);
  return kOidRequestDone;
}

// Finds the driver by the request kind, then its binding by slot, and runs the request there. The
// return value tells whether a binding took the request; the outcome of the operation itself is in
// call.status.
OidRequestResult KernelServices::ServePacketRequest(OidCall& call) {
  const PacketService* service = nullptr;
  for (const PacketService& s : kPacketServices)
    if (call.kind >= s.firstKind && call.kind <= s.firstKind + 4) service = &s;
  if (call.kind == kAegispRequestStatus) service = &kPacketServices[2];
  if (service == nullptr) return kOidRequestMalformed;
  // Held for the whole request, because a stop, DropCard or UnbindVxd could otherwise destroy the
  // binding in use.
  std::lock_guard<std::mutex> hold(mutex_);
  const auto bindings = packetProtocols_.find(service->name);
  if (bindings == packetProtocols_.end()) return kOidRequestNoSuchCard;
  const auto found = bindings->second.find(call.slot);
  if (found == bindings->second.end()) return kOidRequestNoSuchCard;
  PacketProtocol& protocol = *found->second;
  ULONG done = 0;
  ULONG needed = 0;
  // Handled ahead of the switch, which knows just the five common kinds.
  if (call.kind == kAegispRequestStatus) {
    std::vector<uint8_t> buffer;
    if (!protocol.TakeStatus(call.status, buffer)) {
      call.status = kPacketNoFrame;
      return kOidRequestDone;
    }
    const uint32_t length = static_cast<uint32_t>(buffer.size());
    // Copies what fits and reports the full length: a 20-byte status in an 8-byte buffer gives
    // bytesDone 8 and bytesNeeded 20.
    const uint32_t fits = std::min(length, call.length);
    if (fits) std::memcpy(call.buffer, buffer.data(), fits);
    call.bytesDone = fits;
    call.bytesNeeded = length;
    return kOidRequestDone;
  }
  // The kind as TqmPkt's, whichever driver's binding it is on.
  switch (call.kind - service->firstKind + kPacketRequestSend) {
    case kPacketRequestSend:
      call.status = protocol.Send(static_cast<const uint8_t*>(call.buffer), call.length);
      call.bytesDone = call.status == 0 ? call.length : 0;
      return kOidRequestDone;
    case kPacketRequestReceive: {
      std::vector<uint8_t> frame;
      if (!protocol.Receive(frame)) {
        // An empty queue is a served request: the caller learns of it from the status, not from
        // the result.
        call.status = kPacketNoFrame;
        return kOidRequestDone;
      }
      const uint32_t length = static_cast<uint32_t>(frame.size());
      const uint32_t fits = std::min(length, call.length);
      std::memcpy(call.buffer, frame.data(), fits);
      call.status = 0;
      call.bytesDone = fits;
      call.bytesNeeded = length;
      return kOidRequestDone;
    }
    case kPacketRequestQuery:
      call.status = protocol.Query(call.oid, call.buffer, call.length, &done, &needed);
      break;
    case kPacketRequestSet:
      call.status = protocol.Set(call.oid, call.buffer, call.length, &done, &needed);
      break;
    case kPacketRequestReset:
      protocol.Reset();
      call.status = 0;
      return kOidRequestDone;
    default:
      return kOidRequestMalformed;
  }
  // Reached by query and set alone; the other kinds fill in their own counts and return above.
  call.bytesDone = done;
  call.bytesNeeded = needed;
  return kOidRequestDone;
}

bool KernelServices::Running(const std::string& name) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return running_.count(Upper(name)) != 0;
}

}  // namespace machine
