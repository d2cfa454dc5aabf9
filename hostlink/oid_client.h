// The user-mode client of a running machine's request socket: connects to
// <root>/sockets/ndis-requests and sends OID queries and sets to the
// driver of a card, and device requests to the machine's device tree, one
// request record at a time (oid_request_record.h). The one path from user
// mode to the driver: the host command, the packet protocol drivers, the
// 802.1X SDK stand-in and the SetupAPI/configuration-manager calls of
// platform/win32 use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hostlink/oid_request_record.h"

namespace hostlink {

struct OidReply {
  bool sent = false;       // the request went out and a whole reply came back
  std::string error;       // why not, when not
  uint32_t result = 0;     // OidRequestResult
  uint32_t status = 0;     // the driver's NDIS status (result kOidRequestDone)
  uint32_t bytesDone = 0;  // BytesWritten of a query, BytesRead of a set
  uint32_t bytesNeeded = 0;
  std::vector<uint8_t> data;  // what a query wrote
};

class OidClient {
 public:
  OidClient() = default;
  ~OidClient();
  OidClient(const OidClient&) = delete;
  OidClient& operator=(const OidClient&) = delete;

  // Connects to the machine whose root is `root`. False with `error` set
  // when no machine serves there (or it refuses this user).
  bool Connect(const std::filesystem::path& root, std::string& error);

  // A query into a buffer of `length` bytes, and a set of `data`.
  OidReply Query(uint32_t slot, uint32_t oid, uint32_t length);
  OidReply Set(uint32_t slot, uint32_t oid, const std::vector<uint8_t>& data);
  // Stops the driver of a device instance of the machine (before user mode
  // removes the instance), and re-enumerates the machine's device tree.
  OidReply StopDevice(const std::string& instanceId);
  OidReply StartDevice(const std::string& instanceId);
  OidReply Reenumerate();
  // Starts and stops a kernel driver's service in the host; a start's
  // reply status is its Win32 error.
  OidReply StartService(const std::string& name);
  OidReply StopService(const std::string& name);
  // The packet protocol driver's binding above the card in `slot`: one
  // 802.3 frame sent (the reply's status is its completion), the oldest
  // frame received into a buffer of `length` bytes (status kPacketNoFrame
  // when none waits), OID requests through the binding, and its reset.
  OidReply SendFrame(uint32_t slot, const std::vector<uint8_t>& frame);
  OidReply ReceiveFrame(uint32_t slot, uint32_t length);
  OidReply PacketQuery(uint32_t slot, uint32_t oid, uint32_t length);
  OidReply PacketSet(uint32_t slot, uint32_t oid, const std::vector<uint8_t>& data);
  OidReply PacketReset(uint32_t slot);
  // Plays a pcap file's 802.11 frames into the machine's air on a channel
  // (the reply's status NDIS_STATUS_SUCCESS and bytesDone the frames played).
  OidReply PlayIntoAir(unsigned channel, const std::vector<uint8_t>& pcap);
  // Switches the machine's access point of that [peer] name off or on the
  // air, and pulls the card in `slot` out of the machine (surprise removal).
  OidReply SwitchOffAccessPoint(const std::string& name);
  OidReply SwitchOnAccessPoint(const std::string& name);
  OidReply PullCard(uint32_t slot);
  // A request of any kind: its record built for `slot`, `oid` and a
  // buffer of `bufferLength` bytes, carrying `data`.
  OidReply Call(uint32_t kind, uint32_t slot, uint32_t oid, uint32_t bufferLength,
                const std::vector<uint8_t>& data);
  // Sends `record` and `data` as they are (tests send records that lie).
  OidReply Send(const OidRequestRecord& record, const std::vector<uint8_t>& data);

 private:
  int fd_ = -1;
};

// One request on a connection of its own (connect, the record, close), so
// that a caller holds the socket only while its request runs; not sent
// (with the error) when no machine serves at `root`.
OidReply AskOnce(const std::filesystem::path& root, uint32_t kind, uint32_t slot, uint32_t oid, uint32_t bufferLength,
                 const std::vector<uint8_t>& data);

}  // namespace hostlink
