// Protocols bound above an adapter instance: several at once, each with its
// own packet filter, multicast list and lookahead. The miniport is asked for
// what all of them want together, and every indicated packet goes only to
// the bindings whose filter it passes, as NDIS's filter does for each open.
#include <algorithm>
#include <cstring>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_records.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace kernel {

namespace detail {
namespace {

ProtocolBinding* Binding(NDIS_HANDLE handle) { return static_cast<ProtocolBinding*>(handle); }

}  // namespace

bool PacketDestination(PNDIS_PACKET packet, UCHAR (&address)[6]) {
  PNDIS_BUFFER buffer = nullptr;
  NdisQueryPacket(packet, nullptr, nullptr, &buffer, nullptr);
  size_t have = 0;
  while (buffer != nullptr && have < sizeof address) {
    PVOID data = nullptr;
    UINT length = 0;
    NdisQueryBuffer(buffer, &data, &length);
    const size_t take = std::min<size_t>(length, sizeof address - have);
    if (take > 0) std::memcpy(address + have, data, take);
    have += take;
    NdisGetNextBuffer(buffer, &buffer);
  }
  return have == sizeof address;
}

namespace {

// The filter of one binding over a destination (`whole` false: the packet
// is too short to have one, and only a promiscuous binding takes it).
// Under the instance's binding lock.
bool Passes(const MiniportInstance* instance, const ProtocolBinding& binding, const UCHAR* destination,
            bool whole) {
  if (!binding.filterSet) return true;
  const ULONG filter = binding.packetFilter;
  if (filter & NDIS_PACKET_TYPE_PROMISCUOUS) return true;
  if (!whole) return false;
  static constexpr UCHAR kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (std::memcmp(destination, kBroadcast, 6) == 0) return (filter & NDIS_PACKET_TYPE_BROADCAST) != 0;
  if (destination[0] & 1) {
    if (filter & NDIS_PACKET_TYPE_ALL_MULTICAST) return true;
    if (!(filter & NDIS_PACKET_TYPE_MULTICAST)) return false;
    return std::any_of(binding.multicast.begin(), binding.multicast.end(),
                       [&](const std::array<UCHAR, 6>& a) { return std::memcmp(a.data(), destination, 6) == 0; });
  }
  return (filter & NDIS_PACKET_TYPE_DIRECTED) != 0 && instance->stationAddressKnown &&
         std::memcmp(instance->stationAddress.data(), destination, 6) == 0;
}

// What all bindings ask together, from their records (under the lock).
ULONG FilterUnion(const MiniportInstance* instance) {
  ULONG filter = 0;
  for (const auto& b : instance->bindings)
    if (b->filterSet) filter |= b->packetFilter;
  return filter;
}
std::vector<UCHAR> MulticastUnion(const MiniportInstance* instance) {
  std::vector<std::array<UCHAR, 6>> all;
  for (const auto& b : instance->bindings)
    for (const auto& a : b->multicast)
      if (std::find(all.begin(), all.end(), a) == all.end()) all.push_back(a);
  std::vector<UCHAR> bytes;
  for (const auto& a : all) bytes.insert(bytes.end(), a.begin(), a.end());
  return bytes;
}
ULONG LookaheadMax(const MiniportInstance* instance) {
  ULONG lookahead = 0;
  for (const auto& b : instance->bindings) lookahead = std::max(lookahead, b->lookahead);
  return lookahead;
}

NDIS_STATUS SetMiniport(NDIS_HANDLE miniport, NDIS_OID oid, void* data, ULONG length) {
  ULONG read = 0;
  ULONG needed = 0;
  return SetInformation(miniport, oid, data, length, &read, &needed);
}

bool Accepted(NDIS_STATUS status) { return status == NDIS_STATUS_SUCCESS || status == NDIS_STATUS_PENDING; }

// The miniport's current address, for the directed filter.
void LearnStationAddress(MiniportInstance* instance) {
  UCHAR address[6] = {};
  ULONG written = 0;
  ULONG needed = 0;
  const NDIS_STATUS status =
      QueryInformation(instance, OID_802_3_CURRENT_ADDRESS, address, sizeof address, &written, &needed);
  std::lock_guard<std::mutex> lock(instance->bindingMutex);
  instance->stationAddressKnown = status == NDIS_STATUS_SUCCESS && written == sizeof address;
  if (instance->stationAddressKnown) std::memcpy(instance->stationAddress.data(), address, 6);
}

// Stores the binding's part of one of the shared settings, asks the
// miniport for the new whole (the miniport judges it, and answers the
// value it has already without change), and takes the binding's part back
// when the miniport refuses it.
template <typename Apply, typename Whole>
NDIS_STATUS SetShared(ProtocolBinding* binding, NDIS_OID oid, Apply apply, Whole whole) {
  MiniportInstance* instance = binding->instance;
  std::vector<UCHAR> after;
  ProtocolBinding saved;
  {
    std::lock_guard<std::mutex> lock(instance->bindingMutex);
    saved.filterSet = binding->filterSet;
    saved.packetFilter = binding->packetFilter;
    saved.multicast = binding->multicast;
    saved.lookahead = binding->lookahead;
    apply(*binding);
    after = whole(instance);
  }
  const NDIS_STATUS status = SetMiniport(instance, oid, after.data(), static_cast<ULONG>(after.size()));
  if (!Accepted(status)) {
    std::lock_guard<std::mutex> lock(instance->bindingMutex);
    binding->filterSet = saved.filterSet;
    binding->packetFilter = saved.packetFilter;
    binding->multicast = saved.multicast;
    binding->lookahead = saved.lookahead;
  }
  return status;
}

std::vector<UCHAR> UlongBytes(ULONG value) {
  std::vector<UCHAR> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

void RestoreAddressing(MiniportInstance* instance) {
  bool filterSet = false;
  ULONG filter = 0;
  std::vector<UCHAR> multicast;
  ULONG lookahead = 0;
  {
    std::lock_guard<std::mutex> lock(instance->bindingMutex);
    for (const auto& b : instance->bindings) filterSet = filterSet || b->filterSet;
    filter = FilterUnion(instance);
    multicast = MulticastUnion(instance);
    lookahead = LookaheadMax(instance);
  }
  if (filterSet) SetMiniport(instance, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
  if (!multicast.empty()) {
    SetMiniport(instance, OID_802_3_MULTICAST_LIST, multicast.data(), static_cast<ULONG>(multicast.size()));
  }
  if (lookahead != 0) SetMiniport(instance, OID_GEN_CURRENT_LOOKAHEAD, &lookahead, sizeof lookahead);
}

BindingList EnterBindings(MiniportInstance* instance, PNDIS_PACKET packet) {
  UCHAR destination[6] = {};
  const bool whole = packet != nullptr && PacketDestination(packet, destination);
  BindingList list;
  std::lock_guard<std::mutex> lock(instance->bindingMutex);
  for (const auto& b : instance->bindings) {
    if (b->closing) continue;
    if (packet != nullptr && !Passes(instance, *b, destination, whole)) continue;
    ++b->calls;
    list.push_back(b);
  }
  return list;
}

BindingList EnterBinding(MiniportInstance* instance, const std::shared_ptr<ProtocolBinding>& binding) {
  std::lock_guard<std::mutex> lock(instance->bindingMutex);
  if (binding == nullptr || binding->closing) return {};
  ++binding->calls;
  return {binding};
}

void LeaveBindings(MiniportInstance* instance, const BindingList& bindings) {
  if (bindings.empty()) return;
  {
    std::lock_guard<std::mutex> lock(instance->bindingMutex);
    for (const auto& b : bindings) --b->calls;
  }
  instance->bindingIdle.notify_all();
}

}  // namespace detail

using detail::Binding;
using detail::MiniportInstance;
using detail::ProtocolBinding;

NDIS_HANDLE BindProtocol(NDIS_HANDLE miniport, BoundProtocol* protocol) {
  auto* instance = static_cast<MiniportInstance*>(miniport);
  auto binding = std::make_shared<ProtocolBinding>();
  binding->instance = instance;
  binding->protocol = protocol;
  std::lock_guard<std::mutex> lock(instance->bindingMutex);
  instance->bindings.push_back(binding);
  return binding.get();
}

void UnbindProtocol(NDIS_HANDLE handle) {
  ProtocolBinding* binding = Binding(handle);
  MiniportInstance* instance = binding->instance;
  std::shared_ptr<ProtocolBinding> held;
  {
    std::unique_lock<std::mutex> lock(instance->bindingMutex);
    auto at = std::find_if(instance->bindings.begin(), instance->bindings.end(),
                           [&](const auto& b) { return b.get() == binding; });
    if (at == instance->bindings.end()) return;
    held = *at;
    held->closing = true;
    {
      Clock::IdleScope idle;
      instance->bindingIdle.wait(lock, [&] { return held->calls == 0; });
    }
  }
  // What it asked of the miniport goes with it; the others keep theirs.
  // Its record leaves the list only now, so the changes are worked out
  // from the list with and without it.
  const bool hadFilter = held->filterSet;
  const bool hadList = !held->multicast.empty();
  const bool hadLookahead = held->lookahead != 0;
  if (hadFilter) {
    detail::SetShared(
        held.get(), OID_GEN_CURRENT_PACKET_FILTER, [](ProtocolBinding& b) { b.filterSet = false; },
        [](const MiniportInstance* i) { return detail::UlongBytes(detail::FilterUnion(i)); });
  }
  if (hadList) {
    detail::SetShared(
        held.get(), OID_802_3_MULTICAST_LIST, [](ProtocolBinding& b) { b.multicast.clear(); },
        detail::MulticastUnion);
  }
  if (hadLookahead) {
    // A lookahead of 0 asks for nothing; the miniport keeps the one it had
    // when no binding is left.
    std::vector<UCHAR> rest;
    {
      std::lock_guard<std::mutex> lock(instance->bindingMutex);
      held->lookahead = 0;
      rest = detail::UlongBytes(detail::LookaheadMax(instance));
    }
    ULONG value = 0;
    std::memcpy(&value, rest.data(), sizeof value);
    if (value != 0) detail::SetMiniport(instance, OID_GEN_CURRENT_LOOKAHEAD, &value, sizeof value);
  }
  std::lock_guard<std::mutex> lock(instance->bindingMutex);
  instance->bindings.erase(std::remove(instance->bindings.begin(), instance->bindings.end(), held),
                           instance->bindings.end());
}

NDIS_HANDLE BindingMiniport(NDIS_HANDLE binding) { return Binding(binding)->instance; }

NDIS_STATUS BindingQueryInformation(NDIS_HANDLE handle, NDIS_OID oid, void* buffer, ULONG length,
                                    ULONG* bytesWritten, ULONG* bytesNeeded) {
  return QueryInformation(Binding(handle)->instance, oid, buffer, length, bytesWritten, bytesNeeded);
}

NDIS_STATUS BindingSetInformation(NDIS_HANDLE handle, NDIS_OID oid, void* buffer, ULONG length,
                                  ULONG* bytesRead, ULONG* bytesNeeded) {
  ProtocolBinding* binding = Binding(handle);
  MiniportInstance* instance = binding->instance;
  // A request of the wrong shape goes to the miniport as it is, for its
  // own answer; nothing of it is kept.
  const bool ulong = length == sizeof(ULONG) && buffer != nullptr;
  const bool list = length % 6 == 0 && (length == 0 || buffer != nullptr);
  NDIS_STATUS status;
  if (oid == OID_GEN_CURRENT_PACKET_FILTER && ulong) {
    ULONG filter = 0;
    std::memcpy(&filter, buffer, sizeof filter);
    detail::LearnStationAddress(instance);
    status = detail::SetShared(
        binding, oid,
        [&](ProtocolBinding& b) {
          b.filterSet = true;
          b.packetFilter = filter;
        },
        [](const MiniportInstance* i) { return detail::UlongBytes(detail::FilterUnion(i)); });
  } else if (oid == OID_802_3_MULTICAST_LIST && list) {
    std::vector<std::array<UCHAR, 6>> addresses(length / 6);
    if (length != 0) std::memcpy(addresses.data(), buffer, length);
    status = detail::SetShared(
        binding, oid, [&](ProtocolBinding& b) { b.multicast = addresses; }, detail::MulticastUnion);
  } else if (oid == OID_GEN_CURRENT_LOOKAHEAD && ulong) {
    ULONG lookahead = 0;
    std::memcpy(&lookahead, buffer, sizeof lookahead);
    // The miniport judges the value itself (its maximum); the largest of
    // the bindings' is what it is given.
    ULONG largest = 0;
    {
      std::lock_guard<std::mutex> lock(instance->bindingMutex);
      largest = lookahead;
      for (const auto& b : instance->bindings)
        if (b.get() != binding) largest = std::max(largest, b->lookahead);
    }
    status = detail::SetMiniport(instance, oid, &largest, sizeof largest);
    if (detail::Accepted(status)) {
      std::lock_guard<std::mutex> lock(instance->bindingMutex);
      binding->lookahead = lookahead;
    }
  } else {
    return SetInformation(instance, oid, buffer, length, bytesRead, bytesNeeded);
  }
  if (bytesRead != nullptr) *bytesRead = detail::Accepted(status) ? length : 0;
  if (bytesNeeded != nullptr) *bytesNeeded = 0;
  return status;
}

}  // namespace kernel
