// Attached PCI functions: port I/O routed by I/O window, configuration space
// through the adapter handle, and the interrupt line each function drives.
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/miniport/miniport_records.h"
#include "platform/kernel/ndis/ndis_io.h"
#include "platform/kernel/memory/physical_memory.h"

namespace kernel {

namespace {

// The line a function drives; interrupt registration reads it.
class FunctionLine final : public InterruptLine {
 public:
  void Set(bool asserted) override { asserted_ = asserted; }
  bool Asserted() const { return asserted_; }

 private:
  // Starts deasserted. Being atomic, it lets Set and Asserted run on different threads without
  // taking the mutex of Attached.
  std::atomic<bool> asserted_{false};
};

// The mutex guards the map, and the map owns the lines. Each line sits behind a unique_ptr, so the
// raw pointer a function receives in AttachPciFunction stays valid while other entries come and
// go, until its own entry is detached.
struct Attached {
  std::mutex mutex;
  std::map<PciFunction*, std::unique_ptr<FunctionLine>> functions;
};
// Allocated on first use and never freed, so port calls made during static destruction still find
// it.
Attached& Functions() {
  static Attached* attached = new Attached;
  return *attached;
}

// Finds the function whose I/O window holds the whole access, not just its first port. With a
// window of 0x100 ports at 0xD000, a 4-byte access at 0xD0FC ends at 0xD100 and is decoded, while
// one at 0xD0FD is not. Resources() is called with the mutex held, so an implementation must not
// attach or detach functions from there. The mutex is released on return, so the access itself
// runs without it.
PciFunction* Decoder(ULONG_PTR port, unsigned width) {
  std::lock_guard<std::mutex> lock(Functions().mutex);
  for (const auto& [function, line] : Functions().functions) {
    PciResources resources = function->Resources();
    // The end is summed in 64 bits because a window that reaches the top of the 32-bit range would
    // wrap: 0xFFFFFF00 + 0x100 would become 0. A window of length 0 matches nothing, since width
    // is at least 1.
    if (port >= resources.IoBase && port + width <= uint64_t{resources.IoBase} + resources.IoLength) {
      return function;
    }
  }
  return nullptr;
}

uint32_t ReadPort(ULONG_PTR port, unsigned width) {
  PciFunction* function = Decoder(port, width);
  if (function == nullptr) {
    char text[48];
    std::snprintf(text, sizeof text, "read of port 0x%lx", static_cast<unsigned long>(port));
    ReportViolation(ViolationKind::PortOutsideWindow, text);
    return 0xFFFFFFFFu;  // an undecoded port floats high
  }
  return function->ReadPort(static_cast<uint32_t>(port), width);
}

void WritePort(ULONG_PTR port, uint32_t value, unsigned width) {
  PciFunction* function = Decoder(port, width);
  if (function == nullptr) {
    char text[48];
    std::snprintf(text, sizeof text, "write of port 0x%lx", static_cast<unsigned long>(port));
    ReportViolation(ViolationKind::PortOutsideWindow, text);
    // With no function to receive it, the value is dropped after the report.
    return;
  }
  function->WritePort(static_cast<uint32_t>(port), value, width);
}

}  // namespace

// Attaching a function a second time does nothing: it keeps the line it already has.
void AttachPciFunction(PciFunction* function) {
  FunctionLine* line = nullptr;
  {
    std::lock_guard<std::mutex> lock(Functions().mutex);
    // operator[] creates an empty slot for a new function, so a non-null slot means it is already
    // attached.
    auto& slot = Functions().functions[function];
    if (slot) return;
    slot = std::make_unique<FunctionLine>();
    line = slot.get();
  }
  // Called after the mutex is released, so the function may do port I/O from its Attach without
  // deadlocking in Decoder.
  function->Attach(&HostPhysicalMemory(), line);
}

// Does nothing for a function that is not attached.
void DetachPciFunction(PciFunction* function) {
  std::unique_ptr<FunctionLine> line;
  {
    std::lock_guard<std::mutex> lock(Functions().mutex);
    auto found = Functions().functions.find(function);
    if (found == Functions().functions.end()) return;
    // Ownership moves to the local, which keeps the line alive until Attach(nullptr, nullptr) has
    // returned. Erasing the entry alone would destroy the line while the function still held its
    // pointer.
    line = std::move(found->second);
    Functions().functions.erase(found);
  }
  function->Attach(nullptr, nullptr);
}

namespace detail {
void ResetPorts() {
  // The pointers are copied out first because DetachPciFunction takes the same non-recursive mutex
  // and erases from the map being walked.
  std::vector<PciFunction*> functions;
  {
    std::lock_guard<std::mutex> lock(Functions().mutex);
    for (const auto& entry : Functions().functions) functions.push_back(entry.first);
  }
  for (PciFunction* function : functions) DetachPciFunction(function);
}
}  // namespace detail

}  // namespace kernel

// The cast keeps the low bits, so a read of an undecoded port yields 0xFF here and 0xFFFF in the
// Ushort variant.
void NdisRawReadPortUchar(ULONG_PTR port, PUCHAR data) {
  *data = static_cast<UCHAR>(kernel::ReadPort(port, 1));
}
void NdisRawReadPortUshort(ULONG_PTR port, PUSHORT data) {
  *data = static_cast<USHORT>(kernel::ReadPort(port, 2));
}
void NdisRawReadPortUlong(ULONG_PTR port, PULONG data) { *data = kernel::ReadPort(port, 4); }
void NdisRawWritePortUchar(ULONG_PTR port, UCHAR data) { kernel::WritePort(port, data, 1); }
void NdisRawWritePortUshort(ULONG_PTR port, USHORT data) { kernel::WritePort(port, data, 2); }
void NdisRawWritePortUlong(ULONG_PTR port, ULONG data) { kernel::WritePort(port, data, 4); }

// Returns the bytes transferred as the function reports them, and 0 when the adapter is refused as
// halted or has no PCI function. slotNumber plays no part: the adapter handle alone selects the
// function.
ULONG NdisReadPciSlotInformation(NDIS_HANDLE ndisAdapterHandle, ULONG slotNumber, ULONG offset,
                                 PVOID buffer, ULONG length) {
  kernel::detail::CheckCallLevel("NdisReadPciSlotInformation");
  if (kernel::detail::RefuseHaltedAdapter(ndisAdapterHandle, "NdisReadPciSlotInformation")) return 0;
  kernel::PciFunction* function = kernel::MiniportFunction(ndisAdapterHandle);
  if (function == nullptr) return 0;
  return function->ReadConfig(offset, buffer, length);
}

// Takes the same path as the read: a return of 0 can mean a refused or missing function, so
// callers compare the result with length.
ULONG NdisWritePciSlotInformation(NDIS_HANDLE ndisAdapterHandle, ULONG slotNumber, ULONG offset,
                                  PVOID buffer, ULONG length) {
  kernel::detail::CheckCallLevel("NdisWritePciSlotInformation");
  if (kernel::detail::RefuseHaltedAdapter(ndisAdapterHandle, "NdisWritePciSlotInformation")) return 0;
  kernel::PciFunction* function = kernel::MiniportFunction(ndisAdapterHandle);
  if (function == nullptr) return 0;
  return function->WriteConfig(offset, buffer, length);
}
