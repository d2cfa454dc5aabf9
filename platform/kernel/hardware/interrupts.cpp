// Interrupt lines: the connections of miniport ISR/DPC pairs (and foreign
// devices) to the line of each interrupt level, the passes that run the
// ISRs at device level while a line is asserted, the DPC with the
// EnableInterrupt call after it, synchronisation with an ISR, and the flush
// of queued DPCs. All state is guarded by the clock's lock, so every wait
// here lets virtual time move on.
//
// A pass runs on the clock's dispatcher thread as soon as the callback
// that asserted the line (the device's work, a DPC) ends, before the next
// callback, as a processor takes an interrupt once the code that raised it
// lets it; so the device's own thread takes its interrupts without a
// thread switch. A line asserted while the dispatcher waits (idle, or
// inside a callback, as a DPC waiting for an interrupt) is taken by the
// interrupt thread. One pass runs at a time.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_interrupt.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/memory/physical_memory.h"

namespace kernel {

namespace {

struct Connection;

// The line one source (a function, or a foreign device) drives.
class SourceLine final : public InterruptLine {
 public:
  explicit SourceLine(Connection* connection) : connection_(connection) {}
  void Set(bool asserted) override;

 private:
  Connection* connection_;
};

struct Connection {
  UINT level = 0;
  bool shared = true;
  // A miniport's connection.
  NDIS_HANDLE adapter = nullptr;  // its miniport handle
  NDIS_HANDLE context = nullptr;
  W_ISR_HANDLER isr = nullptr;
  W_HANDLE_INTERRUPT_HANDLER handleInterrupt = nullptr;
  W_ENABLE_INTERRUPT_HANDLER enableInterrupt = nullptr;
  PciFunction* function = nullptr;
  // A foreign device's.
  std::function<bool()> foreignIsr;
  uint64_t foreignRecognised = 0;

  SourceLine line{this};
  // Under the clock's lock.
  bool asserted = false;
  bool isrLockHeld = false;  // its ISR or a synchronised routine runs
  bool dpcQueued = false;
  bool dpcRunning = false;
};

// Passes over a line that stays asserted without any change before the
// line counts as storming: reported, then left alone until it changes.
constexpr unsigned kStormPasses = 1000;

struct LineState {
  std::vector<Connection*> connections;  // registration order
  uint64_t changes = 0;                  // bumped by every level change and new connection
  uint64_t stormAt = UINT64_MAX;         // `changes` when the line was found storming
  unsigned passesUnchanged = 0;          // passes since the line last changed
  bool passRunning = false;
};

struct Lines {
  std::map<UINT, LineState> byLevel;
  std::set<Connection*> miniportConnections;
  bool passRunning = false;  // a pass over some line runs
  bool threadStarted = false;
  bool failNext = false;
  InterruptCounts counts;
};
Lines& State() {
  static Lines* lines = new Lines;
  return *lines;
}

bool AnyAsserted(const LineState& line) {
  return std::any_of(line.connections.begin(), line.connections.end(),
                     [](const Connection* c) { return c->asserted; });
}

bool NeedsPass(const LineState& line) {
  return !line.passRunning && line.stormAt != line.changes && AnyAsserted(line);
}

// A line's pass, from its claim to its end.
struct Pass {
  UINT level = 0;
  uint64_t seen = 0;  // the line's changes when it was claimed
  std::vector<Connection*> chain;
};

// Whether a pass can be claimed now. Caller holds the clock's lock.
bool PassDueLocked() {
  if (State().passRunning) return false;
  for (const auto& [level, line] : State().byLevel) {
    if (NeedsPass(line)) return true;
  }
  return false;
}

// Claims the pass over the first line that needs one. Caller holds the
// clock's lock.
bool ClaimPassLocked(Pass& pass) {
  if (State().passRunning) return false;
  for (auto& [level, line] : State().byLevel) {
    if (!NeedsPass(line)) continue;
    pass.level = level;
    pass.seen = line.changes;
    pass.chain = line.connections;
    line.passRunning = true;
    State().passRunning = true;
    return true;
  }
  return false;
}

void SourceLine::Set(bool asserted) {
  Clock& clock = Clock::Get();
  {
    auto lock = clock.Lock();
    if (connection_->asserted == asserted) return;
    connection_->asserted = asserted;
    ++State().byLevel[connection_->level].changes;
  }
  clock.Notify();
}

// The connection's interrupt lock: held by its ISR and by synchronised
// routines. Waits on the clock.
void AcquireIsrLock(Connection* c) {
  Clock::Get().WaitUntil(Clock::kForever, [c] {
    if (c->isrLockHeld) return false;
    c->isrLockHeld = true;
    return true;
  });
}

void ReleaseIsrLock(Connection* c) {
  Clock& clock = Clock::Get();
  {
    auto lock = clock.Lock();
    c->isrLockHeld = false;
  }
  clock.Notify();
}

void RunDpc(Connection* c) {
  Clock& clock = Clock::Get();
  {
    auto lock = clock.Lock();
    c->dpcQueued = false;
    c->dpcRunning = true;
    ++State().counts.DpcRuns;
  }
  {
    AdapterScope adapter(c->adapter);
    c->handleInterrupt(c->context);
    if (c->enableInterrupt != nullptr) c->enableInterrupt(c->context);
  }
  {
    auto lock = clock.Lock();
    c->dpcRunning = false;
  }
  clock.Notify();
}

// One ISR call at device level; true when it recognised the interrupt.
bool RunIsr(Connection* c) {
  AcquireIsrLock(c);
  BOOLEAN recognised = FALSE;
  BOOLEAN queueDpc = FALSE;
  {
    IrqlScope level(DEVICE_LEVEL);
    AdapterScope adapter(c->adapter);
    size_t heldBefore = HeldLockCount();
    if (c->foreignIsr) {
      recognised = c->foreignIsr() ? TRUE : FALSE;
    } else {
      c->isr(&recognised, &queueDpc, c->context);
    }
    if (HeldLockCount() != heldBefore) ReportViolation(ViolationKind::LockHeldOnReturn, "ISR");
  }
  bool queue = false;
  Clock& clock = Clock::Get();
  {
    auto lock = clock.Lock();
    InterruptCounts& counts = State().counts;
    if (c->foreignIsr) {
      if (recognised) ++c->foreignRecognised;
    } else {
      ++counts.IsrCalls;
      if (recognised) ++counts.Recognised;
    }
    if (recognised && queueDpc && c->handleInterrupt != nullptr && !c->dpcQueued) {
      c->dpcQueued = true;
      queue = true;
    }
    c->isrLockHeld = false;
  }
  clock.Notify();
  if (queue) QueueDpc([c] { RunDpc(c); });
  return recognised;
}

// One pass over the chain of a claimed line, until an ISR recognises the
// interrupt. The lines are level lines: one still asserted after a pass is
// offered again, as the processor takes the interrupt again once the pass
// ends.
void RunPass(const Pass& pass) {
  Clock& clock = Clock::Get();
  bool claimed = false;
  for (Connection* c : pass.chain) {
    if (RunIsr(c)) {
      claimed = true;
      break;
    }
  }
  {
    auto lock = clock.Lock();
    LineState& line = State().byLevel[pass.level];
    line.passRunning = false;
    State().passRunning = false;
    if (!claimed) ++State().counts.Unclaimed;
    line.passesUnchanged = line.changes == pass.seen ? line.passesUnchanged + 1 : 0;
    if (line.passesUnchanged >= kStormPasses && AnyAsserted(line)) {
      // Reported before the line counts as quiet, so that whoever waits
      // for the lines to settle sees the report.
      ReportViolation(ViolationKind::InterruptStorm,
                      "line " + std::to_string(pass.level) + " held asserted through " +
                          std::to_string(line.passesUnchanged) + " passes" +
                          (claimed ? ", claimed without being quietened" : ", claimed by no ISR"));
      line.stormAt = line.changes;
      line.passesUnchanged = 0;
    }
  }
  clock.Notify();
}

// The dispatcher's safe point: the passes due once a callback has ended.
void RunDuePasses() {
  for (;;) {
    Pass pass;
    {
      auto lock = Clock::Get().Lock();
      if (!ClaimPassLocked(pass)) return;
    }
    RunPass(pass);
  }
}

// The interrupt thread: the passes the dispatcher does not reach.
void InterruptLoop() {
  Clock& clock = Clock::Get();
  Clock::NameThread("interrupt lines");
  for (;;) {
    Pass pass;
    clock.WaitUntil(Clock::kForever,
                    [&] { return !clock.DispatcherReachesSafePointLocked() && ClaimPassLocked(pass); });
    RunPass(pass);
  }
}

// Joins a connection to its line; true when the interrupt thread is yet to
// be started. Caller holds the clock's lock.
bool ConnectLocked(Connection* c) {
  LineState& line = State().byLevel[c->level];
  line.connections.push_back(c);
  ++line.changes;
  bool start = !State().threadStarted;
  State().threadStarted = true;
  return start;
}

void StartThread() {
  Clock& clock = Clock::Get();
  clock.SetDispatcherSafePoint(PassDueLocked, RunDuePasses);
  clock.SpawnParticipant(InterruptLoop);
}

// Takes the connection off its line and waits until nothing of it runs.
void Disconnect(Connection* c) {
  Clock& clock = Clock::Get();
  {
    auto lock = clock.Lock();
    auto& connections = State().byLevel[c->level].connections;
    connections.erase(std::remove(connections.begin(), connections.end(), c), connections.end());
  }
  clock.Notify();
  clock.WaitUntil(Clock::kForever, [c] {
    const LineState& line = State().byLevel[c->level];
    return !line.passRunning && !c->isrLockHeld && !c->dpcQueued && !c->dpcRunning;
  });
  // The device stops driving our line object before it goes.
  if (c->function != nullptr) c->function->Attach(&HostPhysicalMemory(), nullptr);
}

}  // namespace

struct ForeignInterrupt::Record {
  Connection connection;
};

ForeignInterrupt::ForeignInterrupt(UINT level, std::function<bool()> isr) : record_(new Record) {
  record_->connection.level = level;
  record_->connection.foreignIsr = std::move(isr);
  bool start = false;
  {
    auto lock = Clock::Get().Lock();
    start = ConnectLocked(&record_->connection);
  }
  if (start) StartThread();
  Clock::Get().Notify();
}

ForeignInterrupt::~ForeignInterrupt() {
  Disconnect(&record_->connection);
  delete record_;
}

InterruptLine& ForeignInterrupt::Line() { return record_->connection.line; }

uint64_t ForeignInterrupt::Recognised() const {
  auto lock = Clock::Get().Lock();
  return record_->connection.foreignRecognised;
}

void FailNextInterruptRegistration() {
  auto lock = Clock::Get().Lock();
  State().failNext = true;
}

InterruptCounts InterruptActivity() {
  auto lock = Clock::Get().Lock();
  return State().counts;
}

void WaitForInterruptsIdle() {
  Clock::Get().WaitUntil(Clock::kForever, [] {
    for (const auto& [level, line] : State().byLevel) {
      if (line.passRunning || NeedsPass(line)) return false;
      for (const Connection* c : line.connections) {
        if (c->dpcQueued || c->dpcRunning) return false;
      }
    }
    return true;
  });
}

void ResetInterrupts() {
  std::set<Connection*> connections;
  {
    auto lock = Clock::Get().Lock();
    connections.swap(State().miniportConnections);
    State().failNext = false;
    State().counts = InterruptCounts{};
  }
  for (Connection* c : connections) {
    Disconnect(c);
    delete c;
  }
}

}  // namespace kernel

using kernel::Connection;

NDIS_STATUS NdisMRegisterInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt,
                                   NDIS_HANDLE miniportAdapterHandle, UINT interruptVector,
                                   UINT interruptLevel, BOOLEAN requestIsr,
                                   BOOLEAN sharedInterrupt, NDIS_INTERRUPT_MODE interruptMode) {
  kernel::detail::CheckCallLevel("NdisMRegisterInterrupt");
  interrupt->Connection = nullptr;
  kernel::PciFunction* function = kernel::MiniportFunction(miniportAdapterHandle);
  const NDIS_MINIPORT_CHARACTERISTICS* handlers = kernel::MiniportHandlers(miniportAdapterHandle);
  if (!requestIsr || function == nullptr || handlers->ISRHandler == nullptr) {
    return NDIS_STATUS_FAILURE;
  }
  auto* c = new Connection;
  c->level = interruptLevel;
  c->shared = sharedInterrupt != FALSE;
  c->adapter = miniportAdapterHandle;
  c->context = kernel::MiniportContext(miniportAdapterHandle);
  c->isr = handlers->ISRHandler;
  c->handleInterrupt = handlers->HandleInterruptHandler;
  c->enableInterrupt = handlers->EnableInterruptHandler;
  c->function = function;
  bool start = false;
  {
    auto lock = kernel::Clock::Get().Lock();
    kernel::Lines& lines = kernel::State();
    bool conflict = lines.failNext;
    lines.failNext = false;
    for (const Connection* other : lines.byLevel[interruptLevel].connections) {
      if (!other->shared || !c->shared) conflict = true;
    }
    if (conflict) {
      delete c;
      return NDIS_STATUS_RESOURCE_CONFLICT;
    }
    start = kernel::ConnectLocked(c);
    lines.miniportConnections.insert(c);
  }
  if (start) kernel::StartThread();
  function->Attach(&kernel::HostPhysicalMemory(), &c->line);
  interrupt->Connection = c;
  kernel::Clock::Get().Notify();
  return NDIS_STATUS_SUCCESS;
}

void NdisMDeregisterInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt) {
  kernel::detail::CheckCallLevel("NdisMDeregisterInterrupt");
  auto* c = static_cast<Connection*>(interrupt->Connection);
  interrupt->Connection = nullptr;
  if (c == nullptr) return;
  {
    auto lock = kernel::Clock::Get().Lock();
    // Dropped already by an environment reset.
    if (kernel::State().miniportConnections.erase(c) == 0) return;
  }
  kernel::Disconnect(c);
  delete c;
}

BOOLEAN NdisMSynchronizeWithInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt,
                                      PVOID synchronizeFunction, PVOID synchronizeContext) {
  auto routine = reinterpret_cast<PKSYNCHRONIZE_ROUTINE>(synchronizeFunction);
  auto* c = static_cast<Connection*>(interrupt->Connection);
  // Without a connection there is no ISR to exclude.
  if (c != nullptr) kernel::AcquireIsrLock(c);
  BOOLEAN result = FALSE;
  {
    kernel::IrqlScope level(DEVICE_LEVEL);
    kernel::detail::SynchronizeScope inside;
    result = routine(synchronizeContext);
  }
  if (c != nullptr) kernel::ReleaseIsrLock(c);
  return result;
}

void KeFlushQueuedDpcs() {
  kernel::detail::CheckCallLevel("KeFlushQueuedDpcs");
  kernel::Clock::Get().WaitDispatcherIdle();
}
