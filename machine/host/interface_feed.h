// The protocol side's record of each card the host runs, which IP Helper
// reads in the machine's processes (platform/win32/iphelper/ip_helper.h): under HKLM
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\<the card's
// NetCfgInstanceId>
//   PhysicalAddress  the station address the protocol read at its start
//   InterfaceIndex   2 + the card's PCI slot
//   MediaConnected   1 while the card reports its link up, else 0
//   LinkSpeed        the card's OID_GEN_LINK_SPEED answer (100 bit/s)
// written when the card is up and the device tree has its driver key,
// MediaConnected again at each media indication of the card, and the
// record removed when the card stops.
#pragma once

#include <memory>
#include <string>

#include "platform/kernel/protocols/counting_protocol.h"

namespace machine {

// The NetCfgInstanceId the network class's driver key `driverKeyIndex`
// ("0003") holds; empty when it has none.
std::string InterfaceIdOfDriverKey(const std::string& driverKeyIndex);

class FeedingProtocol : public kernel::CountingProtocol {
 public:
  explicit FeedingProtocol(unsigned slot);
  ~FeedingProtocol() override;

  // After Start: writes the record of the card whose driver key is
  // `driverKeyIndex` ("0003") of the network class; the link as the card
  // answers now. Passive level, the card up.
  void Publish(NDIS_HANDLE miniport, const kernel::ProtocolStart& start, const std::string& driverKeyIndex);
  // Removes the record; later indications write nothing.
  void Withdraw();

  // The counting protocol's count, then the new link written (on the
  // clock's dispatcher, outside the driver's indication).
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override;

  // The record's key under HKLM; empty before Publish.
  std::string RecordKey() const;

  // The record's key and the link, shared with the writes scheduled on
  // the dispatcher (which may run after the protocol has gone).
  struct Shared;

 private:
  unsigned slot_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace machine
