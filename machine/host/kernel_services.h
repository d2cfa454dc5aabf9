// The kernel services the host runs for the machine's processes: a start
// or stop of a kernel driver through the service manager, in the host's
// process or asked by another process over the request socket
// (kServiceRequestStart / kServiceRequestStop), comes here. The host has
// the drivers of its own machine: the miniport's service, which runs while
// the host runs it, and the packet protocol drivers "TqmPkt" (the adapter
// library's) and "DERIro" (the supplicant's), each of which binds to the
// cards its Linkage "Bind" value names while it runs (and lets go of them
// when it stops), with bindings of its own. On the 9x family the adapter
// library's packet driver is the VxD "Packet" (DERIRO9x.VXD) instead: no
// service, it binds above a card when user mode's bind device request
// names the card (BindVxd), with a binding of its own too. A start of any other kernel
// driver fails with ERROR_FILE_NOT_FOUND, as Windows fails one whose image
// is not there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "machine/host/packet_protocol.h"
#include "machine/host/request_socket.h"
#include "platform/win32/services/service_manager.h"

namespace machine {

// The packet VxD's name, upper case, as its bindings are kept.
inline constexpr const char* kPacketVxdName = "PACKET";

class KernelServices : public win32::ServiceHost {
 public:
  // `cardOfInterface` gives the slot of the up card whose interface GUID
  // (NetCfgInstanceId) is the text, or -1; `note` hears a line for each
  // start and stop.
  KernelServices(std::string miniportService, std::function<int(const std::string&)> cardOfInterface,
                 std::function<void(const std::string&)> note);

  DWORD StartKernelService(const std::string& name, const std::string& imagePath) override;
  void StopKernelService(const std::string& name) override;

  // The slots a packet protocol driver is bound to; empty while it is
  // stopped.
  std::vector<unsigned> PacketDriverSlots(const std::string& service) const;
  bool Running(const std::string& name) const;

  // The miniport of the up card in a slot (null: none); with it the packet
  // protocol driver binds a PacketProtocol above each card it is bound to
  // while it runs. Without it the binding is a record only.
  void SetMiniportOfSlot(std::function<NDIS_HANDLE(unsigned)> miniportOfSlot);
  // The card in the slot goes: its bindings go first.
  void DropCard(unsigned slot);
  // The packet VxD's binding above the up card in the slot: made by the
  // first bind, kept while any binder has not unbound (one count per
  // bind). kOidRequestNoSuchCard: no up card (bind), no binding (unbind).
  hostlink::OidRequestResult BindVxd(unsigned slot);
  hostlink::OidRequestResult UnbindVxd(unsigned slot);
  // A packet request of user mode on a binding above the card in
  // call.slot: kPacketRequestSend to kPacketRequestReset on TqmPkt's,
  // kDeriroRequestSend to kDeriroRequestReset on DERIro's, the aegisp
  // kinds on the SDK's, kVxdRequestSend to kVxdRequestReset on the VxD's.
  hostlink::OidRequestResult ServePacketRequest(OidCall& call);

 private:
  std::string miniportService_;
  std::function<int(const std::string&)> cardOfInterface_;
  std::function<void(const std::string&)> note_;
  mutable std::mutex mutex_;
  std::set<std::string> running_;  // names in upper case
  // Per packet protocol driver (upper-case name): its slots and bindings.
  std::map<std::string, std::vector<unsigned>> packetSlots_;
  std::function<NDIS_HANDLE(unsigned)> miniportOfSlot_;
  std::map<std::string, std::map<unsigned, std::unique_ptr<PacketProtocol>>> packetProtocols_;
  std::map<unsigned, int> vxdUsers_;  // binds not yet unbound, per slot
};

}  // namespace machine
