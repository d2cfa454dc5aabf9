// The counting protocol's start and its indication handlers.
#include "platform/kernel/protocols/counting_protocol.h"

#include <cstring>

#include "platform/kernel/miniport/miniport_records.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace kernel {

namespace {

// Binds a protocol to a miniport, configures it step by step and then tallies what is indicated to
// it. Queries use the miniport handle while sets go through the binding, so Start has to bind
// before its first set. Start keeps one status per step and carries on after a failure, leaving
// the caller to judge the result with Succeeded. The handlers add to one set of counters under
// mutex_, and Counts copies them out under the same lock.
NDIS_STATUS QueryUlong(NDIS_HANDLE miniport, NDIS_OID oid, uint32_t* value) {
  ULONG written = 0;
  ULONG needed = 0;
  return QueryInformation(miniport, oid, value, sizeof *value, &written, &needed);
}

// Through the binding: the lookahead, multicast list and packet filter are
// this protocol's own.
NDIS_STATUS SetBytes(NDIS_HANDLE binding, NDIS_OID oid, const void* data, ULONG length) {
  ULONG read = 0;
  ULONG needed = 0;
  return BindingSetInformation(binding, oid, const_cast<void*>(data), length, &read, &needed);
}

}  // namespace

bool ProtocolStart::Succeeded() const {
  return supportedListStatus == NDIS_STATUS_SUCCESS && lookaheadStatus == NDIS_STATUS_SUCCESS &&
         addressStatus == NDIS_STATUS_SUCCESS && multicastStatus == NDIS_STATUS_SUCCESS &&
         packetFilterStatus == NDIS_STATUS_SUCCESS;
}

ProtocolStart CountingProtocol::Start(NDIS_HANDLE miniport, const ProtocolStartOptions& options) {
  binding_ = BindProtocol(miniport, this);
  ProtocolStart start;

  // The supported list: its size first, as a protocol does.
  ULONG written = 0;
  ULONG needed = 0;
  start.supportedListStatus = QueryInformation(miniport, OID_GEN_SUPPORTED_LIST, nullptr, 0, &written, &needed);
  // A size that is no multiple of 4, such as 10, cannot be a list of 32-bit OIDs; the short-buffer
  // status then stands and the list stays empty.
  if (start.supportedListStatus == NDIS_STATUS_BUFFER_TOO_SHORT && needed % 4 == 0) {
    start.supportedOids.resize(needed / 4);
    start.supportedListStatus = QueryInformation(miniport, OID_GEN_SUPPORTED_LIST, start.supportedOids.data(),
                                                 needed, &written, &needed);
    // Trims the list to what was written: room for 40 bytes with 32 written leaves 8 OIDs.
    start.supportedOids.resize(written / 4);
  }

  uint32_t lookahead = options.lookahead;
  // A lookahead given by the caller skips the query and counts as success, so the set below still
  // runs.
  start.lookaheadStatus = lookahead != 0 ? NDIS_STATUS_SUCCESS
                                         : QueryUlong(miniport, OID_GEN_MAXIMUM_LOOKAHEAD, &lookahead);
  if (start.lookaheadStatus == NDIS_STATUS_SUCCESS) {
    start.lookaheadStatus = SetBytes(binding_, OID_GEN_CURRENT_LOOKAHEAD, &lookahead, sizeof lookahead);
    // Kept even if the set failed; it stays 0 only when the maximum could not be queried.
    start.lookahead = lookahead;
  }

  start.addressStatus = QueryInformation(miniport, OID_802_3_CURRENT_ADDRESS, start.address.data(),
                                         sizeof start.address, &written, &needed);

  std::vector<uint8_t> list;
  // Packs the addresses end to end, so three give 18 bytes; with none, a set of length 0 is still
  // made.
  for (const auto& a : options.multicast) list.insert(list.end(), a.begin(), a.end());
  start.multicastStatus = SetBytes(binding_, OID_802_3_MULTICAST_LIST, list.data(),
                                   static_cast<ULONG>(list.size()));
  start.packetFilterStatus =
      SetBytes(binding_, OID_GEN_CURRENT_PACKET_FILTER, &options.packetFilter, sizeof options.packetFilter);
  return start;
}

ProtocolCounts CountingProtocol::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void CountingProtocol::SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.sendCompletions;
}

void CountingProtocol::Status(NDIS_STATUS status, const void* buffer, UINT length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == NDIS_STATUS_MEDIA_CONNECT) {
    ++counts_.mediaConnects;
  } else if (status == NDIS_STATUS_MEDIA_DISCONNECT) {
    ++counts_.mediaDisconnects;
  } else {
    ++counts_.otherStatuses;
  }
}

bool CountingProtocol::Receive(PNDIS_PACKET packet) {
  uint8_t destination[6];
  UINT total = 0;
  NdisQueryPacket(packet, nullptr, nullptr, nullptr, &total);
  const bool whole = detail::PacketDestination(packet, destination);
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.packets;
  counts_.bytes += total;
  if (!whole) return false;
  static constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Broadcast goes first because its first byte also has the group bit set and would otherwise
  // count as multicast.
  if (std::memcmp(destination, kBroadcast, 6) == 0) {
    ++counts_.broadcast;
  } else if (destination[0] & 1) {
    ++counts_.multicast;
  } else {
    ++counts_.directed;
  }
  return false;
}

}  // namespace kernel
