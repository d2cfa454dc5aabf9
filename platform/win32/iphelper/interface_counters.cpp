// The interface counters from the card's statistics; see interface_counters.h.
#include "platform/win32/iphelper/interface_counters.h"

#include <cstring>
#include <string>

#include "hostlink/oid_client.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/files/drives.h"

namespace win32::detail {
namespace {

// Fills the packet, byte and error counters of an interface row from the card driver's statistics.
// PutCardCounters turns the row's index into a slot, connects one client, and has Statistic make a
// separate query for each value, so one unanswered statistic does not spoil the others.
constexpr DWORD kFirstCardIndex = 2;

// A statistic as the driver answers it (4 or 8 bytes, the low 32 bits
// kept as the row's counters keep them); 0 when it does not.
DWORD Statistic(hostlink::OidClient& client, uint32_t slot, uint32_t oid) {
  // Offers room for 8 bytes, so a driver may answer with either width.
  const hostlink::OidReply reply = client.Query(slot, oid, sizeof(uint64_t));
  if (!reply.sent || reply.result != hostlink::kOidRequestDone || reply.status != 0) return 0;
  if (reply.bytesDone < sizeof(uint32_t) || reply.data.size() < sizeof(uint32_t)) return 0;
  uint32_t low = 0;
  // On a little-endian host the first four bytes are the low half: 0x100000005 is kept as 5.
  std::memcpy(&low, reply.data.data(), sizeof low);
  return low;
}

}  // namespace

void PutCardCounters(MIB_IFROW& row) {
  // Also keeps the subtraction below from wrapping: index 5 gives slot 3, while 0 and 1 stand for
  // no card.
  if (row.dwIndex < kFirstCardIndex) return;
  const std::string root = MachineRootFolder();
  hostlink::OidClient client;
  std::string why;
  // Returns with the counters as the caller left them; GetIfEntry has zeroed them beforehand.
  if (root.empty() || !client.Connect(root, why)) return;
  const uint32_t slot = row.dwIndex - kFirstCardIndex;
  auto ask = [&](uint32_t oid) { return Statistic(client, slot, oid); };
  row.dwOutUcastPkts = ask(OID_GEN_DIRECTED_FRAMES_XMIT);
  row.dwOutNUcastPkts = ask(OID_GEN_MULTICAST_FRAMES_XMIT) + ask(OID_GEN_BROADCAST_FRAMES_XMIT);
  row.dwOutOctets =
      ask(OID_GEN_DIRECTED_BYTES_XMIT) + ask(OID_GEN_MULTICAST_BYTES_XMIT) + ask(OID_GEN_BROADCAST_BYTES_XMIT);
  row.dwOutErrors = ask(OID_GEN_XMIT_ERROR);
  row.dwInUcastPkts = ask(OID_GEN_DIRECTED_FRAMES_RCV);
  row.dwInNUcastPkts = ask(OID_GEN_MULTICAST_FRAMES_RCV) + ask(OID_GEN_BROADCAST_FRAMES_RCV);
  row.dwInOctets =
      ask(OID_GEN_DIRECTED_BYTES_RCV) + ask(OID_GEN_MULTICAST_BYTES_RCV) + ask(OID_GEN_BROADCAST_BYTES_RCV);
  row.dwInErrors = ask(OID_GEN_RCV_ERROR);
  row.dwInDiscards = ask(OID_GEN_RCV_NO_BUFFER);
}

}  // namespace win32::detail
