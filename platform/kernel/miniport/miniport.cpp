// Wrapper and registration of miniports, adapter instances and the handler
// calls a host makes on them, and the completions and indications by which a
// miniport answers, with the checks of checking mode.
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/miniport/miniport_records.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/memory/physical_memory.h"

namespace kernel {

namespace detail {
namespace {

// Process-wide tables shared by registration and instance management, guarded by `mutex`, which is
// not held across a call into a miniport. Records sit behind unique_ptr because their addresses
// serve as wrapper handles and as `instance->driver`, and must stay put when the vector grows. The
// instance pointers are owning: DestroyMiniportInstance or ResetMiniports deletes what
// CreateMiniportInstance inserted.
struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<DriverRecord>> drivers;
  std::set<MiniportInstance*> instances;
  RegistrationPolicy policy;
};
// Allocated once and not deleted, so threads and static destructors that run late in process exit
// still find a live registry.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// Pairs a handler's field name with its byte offset, so a registration can be scanned through raw
// bytes without touching fields beyond the length the driver passed.
struct SlotName {
  const char* name;
  size_t offset;
};
// The stringized name and the offset come from the same token, so a slot cannot be listed under
// another slot's name.
#define TAMSO_SLOT(field) {#field, offsetof(NDIS51_MINIPORT_CHARACTERISTICS, field)}
constexpr SlotName kSlots[] = {
    TAMSO_SLOT(CheckForHangHandler),     TAMSO_SLOT(DisableInterruptHandler),
    TAMSO_SLOT(EnableInterruptHandler),  TAMSO_SLOT(HaltHandler),
    TAMSO_SLOT(HandleInterruptHandler),  TAMSO_SLOT(InitializeHandler),
    TAMSO_SLOT(ISRHandler),              TAMSO_SLOT(QueryInformationHandler),
    TAMSO_SLOT(ReconfigureHandler),      TAMSO_SLOT(ResetHandler),
    TAMSO_SLOT(SendHandler),             TAMSO_SLOT(SetInformationHandler),
    TAMSO_SLOT(TransferDataHandler),     TAMSO_SLOT(ReturnPacketHandler),
    TAMSO_SLOT(SendPacketsHandler),      TAMSO_SLOT(AllocateCompleteHandler),
    TAMSO_SLOT(CoCreateVcHandler),       TAMSO_SLOT(CoDeleteVcHandler),
    TAMSO_SLOT(CoActivateVcHandler),     TAMSO_SLOT(CoDeactivateVcHandler),
    TAMSO_SLOT(CoSendPacketsHandler),    TAMSO_SLOT(CoRequestHandler),
    TAMSO_SLOT(CancelSendPacketsHandler), TAMSO_SLOT(PnPEventNotifyHandler),
    TAMSO_SLOT(AdapterShutdownHandler),
};
#undef TAMSO_SLOT
// Fails the build when a slot is added to or dropped from the structure but not the table: 25
// names here require a slot count of 29.
static_assert(std::size(kSlots) == kCharacteristicsSlots51 - 4);  // the four reserved slots unnamed

// Copies a counted string that need not be terminated. Length is in bytes, so 16 gives 8
// characters. A code unit of 0x80 or above becomes '?', so a surrogate pair gives two of them. A
// null string or buffer yields an empty result.
std::string Narrow(const UNICODE_STRING* text) {
  std::string out;
  if (text == nullptr || text->Buffer == nullptr) return out;
  for (USHORT i = 0; i < text->Length / sizeof(WCHAR); ++i) {
    WCHAR c = text->Buffer[i];
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

// Minimum characteristics length of a version, or 0 for one not known.
size_t RequiredLength(UCHAR major, UCHAR minor) {
  // Each older version's structure is a prefix of the 5.1 one, which is why a length alone tells
  // the layouts apart. For 4.0 the prefix ends just before CoCreateVcHandler.
  if (major == 5 && minor == 1) return sizeof(NDIS51_MINIPORT_CHARACTERISTICS);
  if (major == 5 && minor == 0) return kCharacteristics50Bytes;
  if (major == 4 && minor == 0) return offsetof(NDIS51_MINIPORT_CHARACTERISTICS, CoCreateVcHandler);
  return 0;
}

// An adapter handle is the MiniportInstance pointer itself. The cast checks nothing, so calls that
// a miniport may make late go through RefuseHaltedAdapter before they dereference the result.
MiniportInstance* Instance(NDIS_HANDLE handle) { return static_cast<MiniportInstance*>(handle); }

// Calls into the miniport of `instance` at `level`, working for that
// adapter, and checks it gave back its locks.
template <typename Call>
void CallMiniport(MiniportInstance* instance, KIRQL level, const char* what, Call call) {
  // Both scopes last until this function returns, so the lock check below still runs at the
  // handler's level and on behalf of its adapter.
  IrqlScope scope(level);
  AdapterScope adapter(instance);
  size_t heldBefore = HeldLockCount();
  call();
  // Compared with the count taken before the call, not with zero, as the calling thread may
  // already hold locks when handlers nest.
  if (HeldLockCount() != heldBefore) ReportViolation(ViolationKind::LockHeldOnReturn, what);
}

}  // namespace

// Reports every packet still with the miniport as never completed (`when`
// says where it was found) and forgets them.
void ReportUncompleted(MiniportInstance* instance, const char* when) {
  // The lock is held over the whole walk, so a completion arriving from another thread cannot
  // erase an entry under the iteration. Because the map is emptied afterwards, a second call
  // reports none of these packets again.
  std::lock_guard<std::mutex> lock(instance->mutex);
  for (const auto& [packet, sender] : instance->atMiniport) {
    char text[96];
    std::snprintf(text, sizeof text, "packet %p%s", static_cast<void*>(packet), when);
    ReportViolation(ViolationKind::NeverCompleted, text);
    packet->WrapperOwner = kPacketIdle;
  }
  instance->atMiniport.clear();
}

namespace {

// Must be called without `instance->mutex`: the handler may indicate the packet again at once, and
// NdisMIndicateReceivePacket takes that mutex. A driver without the handler is simply not told.
void ReturnToMiniport(MiniportInstance* instance, PNDIS_PACKET packet) {
  W_RETURN_PACKET_HANDLER handler = instance->driver->characteristics.ReturnPacketHandler;
  if (handler == nullptr) return;
  CallMiniport(instance, DISPATCH_LEVEL, "ReturnPacketHandler",
               [&] { handler(instance->context, packet); });
}

// NDIS's period between hang checks when the miniport asks for none of
// its own.
constexpr UINT kDefaultHangCheckSeconds = 2;

// One periodic hang check: none while the adapter is in a low-power state;
// a hang reported is answered by the reset, and by the addressing OIDs
// again when the reset asks for them.
void RunHangCheck(HangCheckState& state) {
  MiniportInstance* instance = state.instance;
  {
    // The flag is written by SetInformation on other threads. The guard is dropped before the
    // handlers run, since they may complete packets and so need the same mutex.
    std::lock_guard<std::mutex> guard(instance->mutex);
    if (instance->lowPower) return;
  }
  ++state.calls;
  if (!CheckForHang(instance)) return;
  ++state.resets;
  BOOLEAN addressing = FALSE;
  // Addressing is restored only when the reset itself returned success and raised its flag; any
  // other status, pending included, skips it.
  if (ResetMiniport(instance, &addressing) == NDIS_STATUS_SUCCESS && addressing) RestoreAddressing(instance);
}

// Needs the driver's Initialize handler to have run, since that is where NdisMSetAttributesEx
// stores the interval. Does nothing when checks already run, so one adapter has at most one
// checking thread.
void StartHangChecks(MiniportInstance* instance) {
  if (instance->hangCheck != nullptr) return;
  auto state = std::make_shared<HangCheckState>();
  state->instance = instance;
  const UINT seconds = instance->checkForHangSeconds != 0 ? instance->checkForHangSeconds : kDefaultHangCheckSeconds;
  const Clock::Time period = Clock::Time{seconds} * Clock::kSecond;
  Clock& clock = Clock::Get();
  // The first check comes one full period after the start: with the default of 2 seconds and a
  // clock at 10 s, checks fall due at 12, 14 and 16 s.
  const Clock::Time first = clock.Now() + period;
  instance->hangCheck = state;
  // The thread captures the shared state by value, so the state outlives the instance's own
  // pointer to it. The instance is reached through a raw pointer, so StopHangChecks must finish
  // before the instance is deleted.
  clock.SpawnParticipant([state, first, period] {
    Clock& c = Clock::Get();
    Clock::NameThread("NDIS hang check");
    // The next deadline is computed from the previous deadline and not from the current time, so a
    // slow check does not shift the ones after it.
    for (Clock::Time next = first;; next += period) {
      // A true result means `stopped` was seen and ends the loop; otherwise the deadline passed
      // and a check is due.
      if (c.WaitUntil(next, [&state] { return state->stopped; })) break;
      RunHangCheck(*state);
    }
    {
      auto lock = c.Lock();
      // Set under the clock's lock and followed by a notify, because StopHangChecks sleeps on this
      // flag. The thread does not touch the instance after this point.
      state->finished = true;
    }
    c.Notify();
    c.Leave();
  });
}

// Stops the hang checks and waits for the check under way, if any (the
// wait lets the clock go on, as the check may be waiting on it).
void StopHangChecks(MiniportInstance* instance) {
  // Moving the pointer out makes a second stop a no-op and lets StartHangChecks begin anew with
  // fresh state. Must not be called from within a hang check: it would wait for `finished`, which
  // is set only after that check returns.
  std::shared_ptr<HangCheckState> state = std::move(instance->hangCheck);
  if (state == nullptr) return;
  Clock& clock = Clock::Get();
  {
    auto lock = clock.Lock();
    state->stopped = true;
  }
  clock.Notify();
  clock.WaitUntil(Clock::kForever, [&state] { return state->finished; });
  // Added only after the thread has finished, so the totals include the last check and carry over
  // when checks are stopped and started again.
  instance->stoppedHangChecks += state->calls;
  instance->stoppedHangResets += state->resets;
}

}  // namespace

// The returned pointer is used after the lock is released; it stays valid until ForgetDrivers
// clears the records. Null when no wrapper was initialized for this driver object.
DriverRecord* FindDriverRecord(PDRIVER_OBJECT driverObject) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  for (auto& record : Reg().drivers) {
    if (record->driverObject == driverObject) return record.get();
  }
  return nullptr;
}

void ForgetDrivers() {
  // Instances go first because each points into a driver record, and a hang check still running
  // reads its handlers from there. It also has to come before the lock below, as ResetMiniports
  // takes the same non-recursive mutex.
  ResetMiniports();
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Reg().drivers.clear();
}

void ResetMiniports() {
  std::set<MiniportInstance*> instances;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    // Swapping the set out lets the loop below wait for hang checks without holding the registry
    // lock, which a handler still running may need.
    instances.swap(Reg().instances);
  }
  for (MiniportInstance* instance : instances) {
    StopHangChecks(instance);
    if (instance->function != nullptr) DetachPciFunction(instance->function);
    delete instance;
  }
}

}  // namespace detail

using detail::Instance;
using detail::MiniportInstance;

void SetRegistrationPolicy(const RegistrationPolicy& policy) {
  std::lock_guard<std::mutex> lock(detail::Reg().mutex);
  // Affects later registrations only; drivers already registered stay so.
  detail::Reg().policy = policy;
}

// Returns the handle by which the host and the miniport both name the adapter, or null when no
// registered driver has this service name. The driver's Initialize handler is not called here;
// InitializeMiniport does that.
NDIS_HANDLE CreateMiniportInstance(const std::string& service, PciFunction* function) {
  auto* instance = new MiniportInstance;
  {
    std::lock_guard<std::mutex> lock(detail::Reg().mutex);
    for (auto& record : detail::Reg().drivers) {
      // The loop does not stop at the first match, so when a service was registered more than once
      // the latest registered record is used.
      if (record->registered && record->service == service) instance->driver = record.get();
    }
    if (instance->driver == nullptr) {
      delete instance;
      return nullptr;
    }
    // Inserted under the same lock as the lookup, so ForgetDrivers cannot clear the chosen record
    // between the two steps.
    detail::Reg().instances.insert(instance);
  }
  instance->function = function;
  if (function != nullptr) AttachPciFunction(function);
  // A new instance may have the address of one halted and destroyed.
  detail::AdapterLives(instance);
  return instance;
}

// Does not call the halt handler; a running adapter is to be halted with HaltMiniport first. The
// handle must not be used afterwards.
void DestroyMiniportInstance(NDIS_HANDLE miniport) {
  MiniportInstance* instance = Instance(miniport);
  {
    std::lock_guard<std::mutex> lock(detail::Reg().mutex);
    // Removed from the set before anything is torn down, so that ResetMiniports and CheckQuiescent
    // no longer pick it up.
    detail::Reg().instances.erase(instance);
  }
  // Waits out a check in progress, whose thread still uses the instance, before the PCI function
  // is detached and the memory freed.
  detail::StopHangChecks(instance);
  if (instance->function != nullptr) DetachPciFunction(instance->function);
  delete instance;
}

// The value the miniport passed to NdisMSetAttributesEx, so it has no use before the Initialize
// handler has made that call.
NDIS_HANDLE MiniportContext(NDIS_HANDLE miniport) { return Instance(miniport)->context; }
const NDIS_MINIPORT_CHARACTERISTICS* MiniportHandlers(NDIS_HANDLE miniport) {
  return &Instance(miniport)->driver->characteristics;
}
PciFunction* MiniportFunction(NDIS_HANDLE miniport) { return Instance(miniport)->function; }

NDIS_STATUS InitializeMiniport(NDIS_HANDLE miniport) {
  MiniportInstance* instance = Instance(miniport);
  W_INITIALIZE_HANDLER handler = instance->driver->characteristics.InitializeHandler;
  if (handler == nullptr) return NDIS_STATUS_NOT_SUPPORTED;
  // Ethernet is the sole medium offered, so index 0 is the one valid selection. A miniport that
  // reports success with another index is answered with NDIS_STATUS_UNSUPPORTED_MEDIA and is not
  // marked running.
  NDIS_MEDIUM media[] = {NdisMedium802_3};
  UINT selected = 0;
  NDIS_STATUS openError = NDIS_STATUS_SUCCESS;
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  // Initialised again after a halt: its handle is alive once more.
  detail::AdapterLives(miniport);
  detail::CallMiniport(instance, PASSIVE_LEVEL, "InitializeHandler", [&] {
    // The handle is passed twice: as the adapter handle and as the wrapper configuration context
    // the miniport uses to open its configuration.
    status = handler(&openError, &selected, media, 1, miniport, miniport);
  });
  if (status == NDIS_STATUS_SUCCESS && selected != 0) return NDIS_STATUS_UNSUPPORTED_MEDIA;
  instance->running = status == NDIS_STATUS_SUCCESS;
  // Started only now because the interval was set during the handler, and because a failed
  // initialization must leave no thread calling into the miniport.
  if (instance->running && instance->periodicHangCheck) detail::StartHangChecks(instance);
  return status;
}

// Adds the totals of earlier, stopped rounds to those of the round now running. For example, 3
// calls before a stop and 2 since the restart give 5.
PeriodicHangChecks PeriodicHangCheckCounts(NDIS_HANDLE miniport) {
  MiniportInstance* instance = Instance(miniport);
  PeriodicHangChecks counts{instance->stoppedHangChecks, instance->stoppedHangResets};
  if (const std::shared_ptr<detail::HangCheckState> state = instance->hangCheck) {
    counts.Calls += state->calls;
    counts.Resets += state->resets;
  }
  return counts;
}

void SetPeriodicHangCheck(NDIS_HANDLE miniport, bool on) {
  MiniportInstance* instance = Instance(miniport);
  // Remembered even when the adapter is not running: InitializeMiniport reads it and starts the
  // checks then. Switching off waits for a check under way.
  instance->periodicHangCheck = on;
  if (!on) {
    detail::StopHangChecks(instance);
  } else if (instance->running) {
    detail::StartHangChecks(instance);
  }
}

// The order matters: hang checks end before the handler frees the adapter's memory, and the handle
// is marked halted only at the end, so that the NDIS calls the handler itself makes, such as
// completing sends or deregistering shutdown, are still accepted.
void HaltMiniport(NDIS_HANDLE miniport) {
  MiniportInstance* instance = Instance(miniport);
  // NDIS makes no hang check once it has decided to halt.
  detail::StopHangChecks(instance);
  W_HALT_HANDLER handler = instance->driver->characteristics.HaltHandler;
  if (handler != nullptr) {
    detail::CallMiniport(instance, PASSIVE_LEVEL, "HaltHandler", [&] { handler(instance->context); });
  }
  // The halt has freed what the contexts point at: a shutdown registration
  // left behind is the miniport's fault, and is forgotten so that the
  // host's shutdown never calls into freed memory.
  instance->running = false;
  // No handler is called after the halt: a packet it did not complete
  // never will be.
  detail::ReportUncompleted(instance, " still with the miniport after HaltHandler");
  if (instance->shutdownHandler != nullptr) {
    ReportViolation(ViolationKind::ShutdownHandlerLeft, "HaltHandler");
    instance->shutdownHandler = nullptr;
    instance->shutdownContext = nullptr;
  }
  // What the halt left behind, and no NDIS call on the handle from now on.
  detail::AdapterHalted(miniport);
}

namespace detail {

// Hands packets to the send handler, each noted with the binding whose
// protocol its completion goes to, and with its scatter-gather list where
// the miniport set up scatter-gather DMA.
void SendThrough(MiniportInstance* instance, const std::shared_ptr<ProtocolBinding>& sender,
                 PNDIS_PACKET* packets, UINT count) {
  // The common path of SendPackets and BindingSendPackets. A null `sender` marks packets sent
  // through the adapter's own handle; NdisMSendComplete then picks the binding.
  W_SEND_PACKETS_HANDLER handler = instance->driver->characteristics.SendPacketsHandler;
  if (handler == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(instance->mutex);
    for (UINT i = 0; i < count; ++i) {
      packets[i]->WrapperOwner = kPacketAtMiniport;
      packets[i]->WrapperMiniport = instance;
      // Recorded before the handler runs, since the miniport may complete a packet from inside it,
      // and NdisMSendComplete reports a packet missing from this map as completed twice. The
      // shared pointer also keeps the sending binding alive while its packet is out.
      instance->atMiniport[packets[i]] = sender;
    }
  }
  for (UINT i = 0; i < count; ++i) AttachScatterGatherList(instance, packets[i]);
  // Called after the mutex is released, because a completion made inside the handler takes it.
  CallMiniport(instance, DISPATCH_LEVEL, "SendPacketsHandler", [&] { handler(instance->context, packets, count); });
}

}  // namespace detail

void SendPackets(NDIS_HANDLE miniport, PNDIS_PACKET* packets, UINT count) {
  detail::SendThrough(Instance(miniport), nullptr, packets, count);
}

void BindingSendPackets(NDIS_HANDLE binding, PNDIS_PACKET* packets, UINT count) {
  auto* b = static_cast<detail::ProtocolBinding*>(binding);
  MiniportInstance* instance = b->instance;
  std::shared_ptr<detail::ProtocolBinding> sender;
  {
    std::lock_guard<std::mutex> lock(instance->bindingMutex);
    // Turns the raw handle into the shared pointer that owns it. The handle must be that of a live
    // binding, as its instance has already been read. If it is no longer in the list, `sender`
    // stays null and the packets count as sent through the adapter.
    for (const auto& each : instance->bindings)
      if (each.get() == b) sender = each;
  }
  detail::SendThrough(instance, sender, packets, count);
}

// Only passes the request on. The cancelled packets stay recorded with the miniport until it
// completes each with NdisMSendComplete.
void CancelSendPackets(NDIS_HANDLE miniport, PVOID cancelId) {
  MiniportInstance* instance = Instance(miniport);
  W_CANCEL_SEND_PACKETS_HANDLER handler = instance->driver->characteristics.CancelSendPacketsHandler;
  if (handler == nullptr) return;
  detail::CallMiniport(instance, DISPATCH_LEVEL, "CancelSendPacketsHandler",
                       [&] { handler(instance->context, cancelId); });
}

// Gives up one protocol's hold on a received packet. With two protocols keeping it, the count
// stands at 2 after the indication: the first return leaves 1 and stops there, the second reaches
// 0 and hands the packet to the miniport.
void ReturnPacket(NDIS_HANDLE miniport, PNDIS_PACKET packet) {
  MiniportInstance* instance = Instance(miniport);
  {
    std::lock_guard<std::mutex> lock(instance->mutex);
    auto held = instance->heldByProtocols.find(packet);
    // Catches a return of a packet that no protocol holds, whether it was already returned or was
    // not indicated on this adapter. It is reported and goes no further, so the miniport is not
    // given the packet again.
    if (packet->WrapperOwner != detail::kPacketAtProtocol || held == instance->heldByProtocols.end()) {
      char text[64];
      std::snprintf(text, sizeof text, "packet %p", static_cast<void*>(packet));
      ReportViolation(ViolationKind::ReturnedTwice, text);
      return;
    }
    // Back to the miniport when the last protocol that kept it is done.
    if (--held->second != 0) return;
    instance->heldByProtocols.erase(held);
    packet->WrapperOwner = detail::kPacketIdle;
  }
  // Outside the lock, since the miniport may reuse the packet for a new indication from within its
  // handler.
  detail::ReturnToMiniport(instance, packet);
}

void PnPEventNotify(NDIS_HANDLE miniport, NDIS_DEVICE_PNP_EVENT event) {
  MiniportInstance* instance = Instance(miniport);
  W_PNP_EVENT_NOTIFY_HANDLER handler = instance->driver->characteristics.PnPEventNotifyHandler;
  if (handler == nullptr) return;
  // The event is passed without an information buffer: a null pointer and length 0.
  detail::CallMiniport(instance, PASSIVE_LEVEL, "PnPEventNotifyHandler",
                       [&] { handler(instance->context, event, nullptr, 0); });
}

NDIS_STATUS QueryInformation(NDIS_HANDLE miniport, NDIS_OID oid, void* buffer, ULONG length,
                             ULONG* bytesWritten, ULONG* bytesNeeded) {
  MiniportInstance* instance = Instance(miniport);
  W_QUERY_INFORMATION_HANDLER handler = instance->driver->characteristics.QueryInformationHandler;
  if (handler == nullptr) return NDIS_STATUS_NOT_SUPPORTED;
  // Starts as a failure and is overwritten by the handler's own return value. The status is passed
  // through as it is, so a pending request is seen by the caller as pending.
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  detail::CallMiniport(instance, DISPATCH_LEVEL, "QueryInformationHandler", [&] {
    status = handler(instance->context, oid, buffer, length, bytesWritten, bytesNeeded);
  });
  return status;
}

NDIS_STATUS SetInformation(NDIS_HANDLE miniport, NDIS_OID oid, void* buffer, ULONG length,
                           ULONG* bytesRead, ULONG* bytesNeeded) {
  MiniportInstance* instance = Instance(miniport);
  W_SET_INFORMATION_HANDLER handler = instance->driver->characteristics.SetInformationHandler;
  if (handler == nullptr) return NDIS_STATUS_NOT_SUPPORTED;
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  detail::CallMiniport(instance, DISPATCH_LEVEL, "SetInformationHandler", [&] {
    status = handler(instance->context, oid, buffer, length, bytesRead, bytesNeeded);
  });
  // NDIS makes no hang checks while the adapter is in a low-power state.
  if (oid == OID_PNP_SET_POWER && status == NDIS_STATUS_SUCCESS && buffer != nullptr && length >= sizeof(ULONG)) {
    ULONG state = 0;
    std::memcpy(&state, buffer, sizeof state);
    std::lock_guard<std::mutex> lock(instance->mutex);
    // Every state other than D0 suspends the periodic checks; setting D0 again resumes them at the
    // next period, as the thread keeps running meanwhile.
    instance->lowPower = state != NdisDeviceStateD0;
  }
  return status;
}

BOOLEAN CheckForHang(NDIS_HANDLE miniport) {
  MiniportInstance* instance = Instance(miniport);
  W_CHECK_FOR_HANG_HANDLER handler = instance->driver->characteristics.CheckForHangHandler;
  // A miniport without the handler counts as not hung, so the periodic check does not reset it.
  if (handler == nullptr) return FALSE;
  BOOLEAN hung = FALSE;
  detail::CallMiniport(instance, DISPATCH_LEVEL, "CheckForHangHandler", [&] { hung = handler(instance->context); });
  return hung;
}

NDIS_STATUS ResetMiniport(NDIS_HANDLE miniport, BOOLEAN* addressingReset) {
  MiniportInstance* instance = Instance(miniport);
  W_RESET_HANDLER handler = instance->driver->characteristics.ResetHandler;
  BOOLEAN addressing = FALSE;
  NDIS_STATUS status = NDIS_STATUS_NOT_SUPPORTED;
  if (handler != nullptr) {
    detail::CallMiniport(instance, DISPATCH_LEVEL, "ResetHandler", [&] { status = handler(&addressing, instance->context); });
  }
  // Written even when there is no reset handler, so the caller reads FALSE and not a stale value.
  // Passing null is allowed.
  if (addressingReset != nullptr) *addressingReset = addressing;
  return status;
}

void Shutdown(NDIS_HANDLE miniport) {
  MiniportInstance* instance = Instance(miniport);
  // An adapter that was halted or not successfully initialized has no usable context, so nothing
  // is called for it.
  if (!instance->running) return;
  ADAPTER_SHUTDOWN_HANDLER handler = instance->shutdownHandler;
  PVOID context = instance->shutdownContext;
  // A handler registered at run time takes precedence and gets the context registered with it. The
  // one in the characteristics is the fallback and gets the adapter context instead.
  if (handler == nullptr) {
    handler = instance->driver->characteristics.AdapterShutdownHandler;
    context = instance->context;
  }
  if (handler == nullptr) return;
  detail::CallMiniport(instance, DEVICE_LEVEL, "AdapterShutdownHandler", [&] { handler(context); });
}

ADAPTER_SHUTDOWN_HANDLER RegisteredShutdownHandler(NDIS_HANDLE miniport, PVOID* context) {
  MiniportInstance* instance = Instance(miniport);
  if (context != nullptr) *context = instance->shutdownContext;
  return instance->shutdownHandler;
}

// Reports packets still out on every instance, for a point where all sends should have completed.
// The list is copied so the registry lock is not held while reporting; no instance may be
// destroyed during the call.
void CheckQuiescent() {
  std::vector<MiniportInstance*> instances;
  {
    std::lock_guard<std::mutex> lock(detail::Reg().mutex);
    instances.assign(detail::Reg().instances.begin(), detail::Reg().instances.end());
  }
  for (MiniportInstance* instance : instances) detail::ReportUncompleted(instance, "");
}

}  // namespace kernel

using kernel::detail::DriverRecord;

void NdisMInitializeWrapper(PNDIS_HANDLE ndisWrapperHandle, PVOID systemSpecific1,
                            PVOID systemSpecific2, PVOID systemSpecific3) {
  kernel::detail::CheckCallLevel("NdisMInitializeWrapper");
  auto record = std::make_unique<DriverRecord>();
  auto* driverObject = static_cast<PDRIVER_OBJECT>(systemSpecific1);
  record->driverObject = driverObject;
  std::string name = kernel::detail::Narrow(driverObject != nullptr ? &driverObject->DriverName : nullptr);
  std::string prefix = "\\Driver\\";
  // The service is the driver name without its directory: "\Driver\sample" gives "sample". A name
  // without that prefix is kept whole. CreateMiniportInstance looks drivers up by this value.
  record->service = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
  record->registryPath = kernel::detail::Narrow(static_cast<PUNICODE_STRING>(systemSpecific2));
  *ndisWrapperHandle = record.get();
  // The handle was taken from the record before this move; moving the unique_ptr leaves the record
  // at the same address.
  std::lock_guard<std::mutex> lock(kernel::detail::Reg().mutex);
  kernel::detail::Reg().drivers.push_back(std::move(record));
}

NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE ndisWrapperHandle,
                                  PNDIS_MINIPORT_CHARACTERISTICS miniportCharacteristics,
                                  UINT characteristicsLength) {
  kernel::detail::CheckCallLevel("NdisMRegisterMiniport");
  auto* record = static_cast<DriverRecord*>(ndisWrapperHandle);
  // The attempt is filled in before any verdict, so refused registrations are recorded with their
  // version, length and handlers too.
  kernel::RegistrationAttempt attempt;
  attempt.MajorVersion = miniportCharacteristics->MajorNdisVersion;
  attempt.MinorVersion = miniportCharacteristics->MinorNdisVersion;
  attempt.CharacteristicsLength = characteristicsLength;
  // The handlers are those of the version's own record: a 5.0 registration
  // has no 5.1 slots, whatever length it passes.
  size_t ownRecord = kernel::detail::RequiredLength(attempt.MajorVersion, attempt.MinorVersion);
  // The smaller of what the driver passed and what its version defines, so nothing past either end
  // is read. For an unknown version the 5.1 size is the upper bound.
  size_t visible = std::min<size_t>(
      characteristicsLength, ownRecord != 0 ? ownRecord : sizeof(NDIS51_MINIPORT_CHARACTERISTICS));
  const auto* bytes = reinterpret_cast<const unsigned char*>(miniportCharacteristics);
  for (const auto& slot : kernel::detail::kSlots) {
    // A slot counts only if it lies wholly within the visible bytes; a pointer cut off by a short
    // length is skipped.
    if (slot.offset + sizeof(PVOID) > visible) continue;
    PVOID handler = nullptr;
    std::memcpy(&handler, bytes + slot.offset, sizeof handler);
    if (handler != nullptr) attempt.Handlers.push_back(slot.name);
  }

  kernel::RegistrationPolicy policy;
  {
    std::lock_guard<std::mutex> lock(kernel::detail::Reg().mutex);
    policy = kernel::detail::Reg().policy;
  }
  size_t required = kernel::detail::RequiredLength(attempt.MajorVersion, attempt.MinorVersion);
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
  // The tests go from wrapper to version to length, and the first that fails decides the status. A
  // 5.1 registration with a 5.0 length is thus a bad version when 5.1 is refused, and bad
  // characteristics otherwise.
  if (record == nullptr || record->terminated) {
    status = NDIS_STATUS_FAILURE;
  } else if (required == 0 ||
             (policy.RefuseNdis51 && attempt.MajorVersion == 5 && attempt.MinorVersion == 1) ||
             (policy.RefuseNdis50 && attempt.MajorVersion == 5 && attempt.MinorVersion == 0)) {
    status = NDIS_STATUS_BAD_VERSION;
  } else if (characteristicsLength < required) {
    status = NDIS_STATUS_BAD_CHARACTERISTICS;
  } else {
    // Cleared first and then filled only up to the version's own length, so handlers a 4.0 or 5.0
    // driver does not have stay null, which the callers test before each call.
    record->characteristics = NDIS_MINIPORT_CHARACTERISTICS{};
    std::memcpy(&record->characteristics, miniportCharacteristics, required);
    record->registered = true;
  }
  attempt.Result = status;
  if (record != nullptr) record->attempts.push_back(std::move(attempt));
  return status;
}

void NdisTerminateWrapper(NDIS_HANDLE ndisWrapperHandle, PVOID systemSpecific) {
  kernel::detail::CheckCallLevel("NdisTerminateWrapper");
  auto* record = static_cast<DriverRecord*>(ndisWrapperHandle);
  if (record == nullptr) return;
  // The record is kept, as existing instances still point at it and its attempts can still be
  // read. `terminated` makes a later registration on this handle fail, and clearing `registered`
  // hides the driver from CreateMiniportInstance.
  record->terminated = true;
  record->registered = false;
}

void NdisMSetAttributesEx(NDIS_HANDLE miniportAdapterHandle, NDIS_HANDLE miniportAdapterContext,
                          UINT checkForHangTimeInSeconds, ULONG attributeFlags,
                          NDIS_INTERFACE_TYPE adapterType) {
  kernel::detail::CheckCallLevel("NdisMSetAttributesEx");
  // Comes before the handle is dereferenced: the check compares only the pointer value, so it also
  // works when the halted instance has since been deleted.
  if (kernel::detail::RefuseHaltedAdapter(miniportAdapterHandle, "NdisMSetAttributesEx")) return;
  auto* instance = kernel::detail::Instance(miniportAdapterHandle);
  // Every later handler call passes this context, so the miniport makes this call from its
  // Initialize handler.
  instance->context = miniportAdapterContext;
  instance->checkForHangSeconds = checkForHangTimeInSeconds;
  instance->attributeFlags = attributeFlags;
}

void NdisMRegisterAdapterShutdownHandler(NDIS_HANDLE miniportHandle, PVOID shutdownContext,
                                         ADAPTER_SHUTDOWN_HANDLER shutdownHandler) {
  kernel::detail::CheckCallLevel("NdisMRegisterAdapterShutdownHandler");
  if (kernel::detail::RefuseHaltedAdapter(miniportHandle, "NdisMRegisterAdapterShutdownHandler")) return;
  auto* instance = kernel::detail::Instance(miniportHandle);
  // Replaces an earlier registration. The miniport has to deregister it before its halt returns,
  // or HaltMiniport reports it and drops it.
  instance->shutdownHandler = shutdownHandler;
  instance->shutdownContext = shutdownContext;
}

void NdisMDeregisterAdapterShutdownHandler(NDIS_HANDLE miniportHandle) {
  kernel::detail::CheckCallLevel("NdisMDeregisterAdapterShutdownHandler");
  if (kernel::detail::RefuseHaltedAdapter(miniportHandle, "NdisMDeregisterAdapterShutdownHandler")) return;
  auto* instance = kernel::detail::Instance(miniportHandle);
  instance->shutdownHandler = nullptr;
  instance->shutdownContext = nullptr;
}

// Ends a send: the packet leaves the adapter's map, its scatter-gather list is released, and the
// protocol that sent it is told.
void NdisMSendComplete(NDIS_HANDLE miniportAdapterHandle, PNDIS_PACKET packet, NDIS_STATUS status) {
  kernel::detail::CheckCallLevel("NdisMSendComplete");
  if (kernel::detail::RefuseHaltedAdapter(miniportAdapterHandle, "NdisMSendComplete")) return;
  auto* instance = kernel::detail::Instance(miniportAdapterHandle);
  std::shared_ptr<kernel::detail::ProtocolBinding> sender;
  {
    std::lock_guard<std::mutex> lock(instance->mutex);
    auto at = instance->atMiniport.find(packet);
    // No entry means the packet is not with this miniport, because it was completed before or was
    // not sent here. No protocol is called for it.
    if (at == instance->atMiniport.end()) {
      char text[64];
      std::snprintf(text, sizeof text, "packet %p", static_cast<void*>(packet));
      kernel::ReportViolation(kernel::ViolationKind::CompletedTwice, text);
      return;
    }
    sender = std::move(at->second);
    const bool throughHandle = sender == nullptr;
    // Bookkeeping is finished before the protocol hears of the completion, because from then on
    // the packet is the protocol's and may be sent again from within SendComplete.
    instance->atMiniport.erase(at);
    packet->WrapperOwner = kernel::detail::kPacketIdle;
    kernel::detail::ReleaseScatterGatherList(packet);
    if (throughHandle) {
      // Sent through the instance's handle: the first binding's.
      std::lock_guard<std::mutex> bindings(instance->bindingMutex);
      // `bindingMutex` is taken inside `instance->mutex` here; code that needs both must keep this
      // order to avoid a deadlock. With no bindings, `sender` stays null.
      if (!instance->bindings.empty()) sender = instance->bindings.front();
    }
  }
  // The callbacks run with neither mutex held, so a protocol may send from inside them. Each Enter
  // call is paired with LeaveBindings on the same list.
  const kernel::detail::BindingList to = kernel::detail::EnterBinding(instance, sender);
  for (const auto& b : to) b->protocol->SendComplete(packet, status);
  kernel::detail::LeaveBindings(instance, to);
}

void NdisMIndicateStatus(NDIS_HANDLE miniportAdapterHandle, NDIS_STATUS generalStatus,
                         PVOID statusBuffer, UINT statusBufferSize) {
  kernel::detail::CheckCallLevel("NdisMIndicateStatus");
  if (kernel::detail::RefuseHaltedAdapter(miniportAdapterHandle, "NdisMIndicateStatus")) return;
  auto* instance = kernel::detail::Instance(miniportAdapterHandle);
  // Status has no single addressee, unlike a send completion, so it goes to the list of bindings
  // entered for the adapter and not to one sender.
  const kernel::detail::BindingList to = kernel::detail::EnterBindings(instance);
  for (const auto& b : to) b->protocol->Status(generalStatus, statusBuffer, statusBufferSize);
  kernel::detail::LeaveBindings(instance, to);
}

void NdisMIndicateStatusComplete(NDIS_HANDLE miniportAdapterHandle) {
  kernel::detail::CheckCallLevel("NdisMIndicateStatusComplete");
  if (kernel::detail::RefuseHaltedAdapter(miniportAdapterHandle, "NdisMIndicateStatusComplete")) return;
  auto* instance = kernel::detail::Instance(miniportAdapterHandle);
  const kernel::detail::BindingList to = kernel::detail::EnterBindings(instance);
  for (const auto& b : to) b->protocol->StatusComplete();
  kernel::detail::LeaveBindings(instance, to);
}

void NdisMIndicateReceivePacket(NDIS_HANDLE miniportAdapterHandle, PPNDIS_PACKET receivePackets,
                                UINT numberOfPackets) {
  kernel::detail::CheckCallLevel("NdisMIndicateReceivePacket");
  if (kernel::detail::RefuseHaltedAdapter(miniportAdapterHandle, "NdisMIndicateReceivePacket")) return;
  auto* instance = kernel::detail::Instance(miniportAdapterHandle);
  std::vector<PNDIS_PACKET> done;
  for (UINT i = 0; i < numberOfPackets; ++i) {
    PNDIS_PACKET packet = receivePackets[i];
    // With NDIS_STATUS_RESOURCES the miniport takes the packet back as soon as this call returns,
    // so a protocol's wish to keep it is not counted.
    bool mayKeep = NDIS_GET_PACKET_STATUS(packet) != NDIS_STATUS_RESOURCES;
    packet->WrapperMiniport = miniportAdapterHandle;
    packet->WrapperOwner = kernel::detail::kPacketAtProtocol;
    // Held while the protocols look at it, so that one returning it from
    // inside its receive handler does not hand it back before the rest.
    {
      std::lock_guard<std::mutex> lock(instance->mutex);
      // The count starts at 1 for the indication itself, to which the keepers are added once all
      // protocols have been asked.
      instance->heldByProtocols[packet] = 1;
    }
    const kernel::detail::BindingList to = kernel::detail::EnterBindings(instance, packet);
    unsigned keepers = 0;
    for (const auto& b : to) {
      if (b->protocol->Receive(packet) && mayKeep) ++keepers;
    }
    kernel::detail::LeaveBindings(instance, to);
    bool backNow = false;
    {
      std::lock_guard<std::mutex> lock(instance->mutex);
      auto held = instance->heldByProtocols.find(packet);
      // The indication's own hold goes; the keepers' stay.
      if (held != instance->heldByProtocols.end()) {
        // With two keepers the count goes 1 + 2 = 3 and then, less the indication's own hold, to
        // 2, so two ReturnPacket calls are awaited. With none it goes from 1 to 0 and the packet
        // is free now.
        held->second += keepers;
        backNow = --held->second == 0;
        if (backNow) instance->heldByProtocols.erase(held);
      }
    }
    if (!backNow) continue;
    packet->WrapperOwner = kernel::detail::kPacketIdle;
    // A packet marked with NDIS_STATUS_RESOURCES is left out, since the miniport reclaims it by
    // itself when the call returns; its return handler must not see it as well.
    if (mayKeep) done.push_back(packet);
  }
  // Returned only after the whole array has been indicated, so the miniport's return handler does
  // not run between two packets of the same indication.
  for (PNDIS_PACKET packet : done) kernel::detail::ReturnToMiniport(instance, packet);
}
