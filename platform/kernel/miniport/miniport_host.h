// What a host (the machine's PnP, or a test standing in for NDIS and the
// protocols) does with a registered miniport: create an adapter instance,
// bind a protocol stand-in to it, call its handlers as NDIS does (at the
// level NDIS calls them at), and check it left nothing behind.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/hardware/hardware.h"
#include "platform/kernel/ndis/ndis_miniport.h"

namespace kernel {

// The protocol bound above a miniport. Calls arrive at dispatch level.
class BoundProtocol {
 public:
  virtual ~BoundProtocol() = default;
  virtual void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) {}
  virtual void Status(NDIS_STATUS status, const void* buffer, UINT length) {}
  virtual void StatusComplete() {}
  // True keeps the packet (status SUCCESS only); it must come back later
  // through ReturnPacket.
  virtual bool Receive(PNDIS_PACKET packet) { return false; }
};

// A new adapter instance of the driver registered for `service`, decoding
// `function` (may be null). Null when no such driver registered.
NDIS_HANDLE CreateMiniportInstance(const std::string& service, PciFunction* function);
void DestroyMiniportInstance(NDIS_HANDLE miniport);
// Binds a protocol above the adapter instance, beside those bound already,
// and returns the binding (NDIS's binding handle). Each binding has its own
// packet filter, multicast list and lookahead, set through
// BindingSetInformation; until it sets a packet filter it sees every packet
// the miniport indicates. Indications and status go to every binding the
// packet passes; a send completes to the binding it was sent through.
NDIS_HANDLE BindProtocol(NDIS_HANDLE miniport, BoundProtocol* protocol);
// Takes the binding away: no call reaches its protocol after this returns
// (it waits for calls under way; never call it from inside one). What the
// binding asked of the miniport is withdrawn. Its sends still with the
// miniport complete to nobody: the protocol waits for them first.
void UnbindProtocol(NDIS_HANDLE binding);
// Requests through a binding, as NDIS carries a protocol's requests: the
// packet filter, the multicast list and the lookahead are kept for the
// binding and the miniport is given what all bindings together ask (the
// filters' union, the lists' union, the largest lookahead); every other
// request goes to the miniport as it is.
NDIS_STATUS BindingQueryInformation(NDIS_HANDLE binding, NDIS_OID oid, void* buffer, ULONG length,
                                    ULONG* bytesWritten, ULONG* bytesNeeded);  // dispatch
NDIS_STATUS BindingSetInformation(NDIS_HANDLE binding, NDIS_OID oid, void* buffer, ULONG length,
                                  ULONG* bytesRead, ULONG* bytesNeeded);  // dispatch
// Sends through a binding: each packet completes to its protocol.
void BindingSendPackets(NDIS_HANDLE binding, PNDIS_PACKET* packets, UINT count);  // dispatch
// The adapter instance a binding is bound to.
NDIS_HANDLE BindingMiniport(NDIS_HANDLE binding);
// The context the miniport gave NdisMSetAttributesEx.
NDIS_HANDLE MiniportContext(NDIS_HANDLE miniport);
const NDIS_MINIPORT_CHARACTERISTICS* MiniportHandlers(NDIS_HANDLE miniport);
PciFunction* MiniportFunction(NDIS_HANDLE miniport);

// The handler calls. Each is a no-op returning NDIS_STATUS_NOT_SUPPORTED
// (or nothing) when the slot is empty.
NDIS_STATUS InitializeMiniport(NDIS_HANDLE miniport);  // passive, 802.3 offered
void HaltMiniport(NDIS_HANDLE miniport);               // passive
// Sends through the instance's handle: the packets complete to the binding
// made first.
void SendPackets(NDIS_HANDLE miniport, PNDIS_PACKET* packets, UINT count);  // dispatch
void CancelSendPackets(NDIS_HANDLE miniport, PVOID cancelId);              // dispatch
// A packet a protocol kept goes back to the miniport once every protocol
// that kept it has given it back (dispatch).
void ReturnPacket(NDIS_HANDLE miniport, PNDIS_PACKET packet);
void PnPEventNotify(NDIS_HANDLE miniport, NDIS_DEVICE_PNP_EVENT event);  // passive
NDIS_STATUS QueryInformation(NDIS_HANDLE miniport, NDIS_OID oid, void* buffer, ULONG length,
                             ULONG* bytesWritten, ULONG* bytesNeeded);  // dispatch
NDIS_STATUS SetInformation(NDIS_HANDLE miniport, NDIS_OID oid, void* buffer, ULONG length,
                           ULONG* bytesRead, ULONG* bytesNeeded);  // dispatch
// The hang check NDIS makes every 2 s (dispatch); FALSE with no handler.
BOOLEAN CheckForHang(NDIS_HANDLE miniport);
// NDIS's own periodic hang check, on by default: from a successful
// initialise until the halt, every CheckForHangTimeInSeconds the miniport
// gave NdisMSetAttributesEx (2 s when it gave 0) the hang check runs on
// the clock's dispatcher, none while the miniport is set to a low-power
// state; when it reports a hang the reset follows, and the bindings'
// addressing OIDs again when the reset asks for them. A host that makes
// these calls by hand turns it off (before the initialise, or at any time).
void SetPeriodicHangCheck(NDIS_HANDLE miniport, bool on);
// What the periodic hang checks of an instance have done so far.
struct PeriodicHangChecks {
  unsigned Calls = 0;   // hang checks made
  unsigned Resets = 0;  // hangs reported, each answered by a reset
};
PeriodicHangChecks PeriodicHangCheckCounts(NDIS_HANDLE miniport);
// The reset NDIS makes after a hang check reported a hang (dispatch): the
// handler's synchronous status and its addressing-reset answer (FALSE with
// no handler). With the answer TRUE the caller sets the addressing OIDs
// again, as NDIS does.
NDIS_STATUS ResetMiniport(NDIS_HANDLE miniport, BOOLEAN* addressingReset);
// The shutdown handler, at device level: the one registered through
// NdisMRegisterAdapterShutdownHandler, else the characteristics slot. Only
// between a successful initialise and the halt; otherwise nothing.
void Shutdown(NDIS_HANDLE miniport);
// The handler registered through NdisMRegisterAdapterShutdownHandler (null
// when none) and, when asked, its context. The halt forgets it.
ADAPTER_SHUTDOWN_HANDLER RegisteredShutdownHandler(NDIS_HANDLE miniport, PVOID* context = nullptr);

// Quiesce point: every packet still with the miniport is reported as never
// completed (and forgotten).
void CheckQuiescent();

struct ErrorLogRecord {
  NDIS_HANDLE Adapter;
  NDIS_ERROR_CODE Code;
  std::vector<ULONG> Values;
};
std::vector<ErrorLogRecord> ErrorLog();

// Puts the environment back to its start between tests: cancels timers and
// queued work, forgets instances, lock orders, memory faults, the error log,
// attached functions and violations; leaves drivers loaded.
void ResetEnvironment();

// Attaches a function outside any miniport instance (its ports become
// reachable); instances attach theirs themselves.
void AttachPciFunction(PciFunction* function);
void DetachPciFunction(PciFunction* function);

}  // namespace kernel
