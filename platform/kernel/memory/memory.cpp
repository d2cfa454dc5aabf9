// Tagged non-paged memory: allocation with injectable failures, the record
// of live blocks, and the checks made when a block is freed.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/ndis/ndis_memory.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace kernel {

namespace {

// Wraps malloc and free with a record of live blocks keyed by address, so that a bad free, or
// memory left when an adapter halts, can be reported. An allocation first passes the planned
// faults and is then recorded with its length, tag and current adapter; a free removes the record
// before the memory goes back. One mutex guards the record and the fault plans.
struct Block {
  size_t length;
  uint32_t tag;
  NDIS_HANDLE adapter;  // the one the allocating thread worked for, until its halt is checked
};

struct MemoryState {
  std::mutex mutex;
  std::map<const void*, Block> live;
  unsigned failCountdown = 0;  // 0: no failure planned
  std::set<uint32_t> failingTags;
};
MemoryState& State() {
  // Never deleted, so it stays usable by code that runs during static destruction.
  static MemoryState* state = new MemoryState;
  return *state;
}

}  // namespace

void FailNthAllocation(unsigned n) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failCountdown = n;
}

void FailAllocationsWithTag(uint32_t tag) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failingTags.insert(tag);
}

// Copies the record under the lock, so the caller gets a snapshot in address order.
std::vector<Allocation> LiveAllocations() {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<Allocation> blocks;
  for (const auto& [address, block] : State().live) {
    blocks.push_back({address, block.length, block.tag});
  }
  return blocks;
}

namespace detail {
void ClearTaggedFaults() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failCountdown = 0;
  State().failingTags.clear();
}

void ReportMemoryAllocatedFor(NDIS_HANDLE adapter) {
  size_t blocks = 0, bytes = 0;
  std::string tags;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    for (auto& [address, block] : State().live) {
      if (block.adapter != adapter) continue;
      ++blocks;
      bytes += block.length;
      char tag[5];
      for (int i = 0; i < 4; ++i) {
        // Takes the lowest byte first: tag 0x31304136 prints as "6A01". Unprintable bytes become
        // dots.
        const char c = static_cast<char>(block.tag >> (8 * i));
        tag[i] = c >= 0x20 && c < 0x7F ? c : '.';
      }
      tag[4] = '\0';
      if (tags.find(tag) == std::string::npos) tags += std::string(tags.empty() ? "" : " ") + tag;
      block.adapter = nullptr;  // reported once
    }
  }
  if (blocks == 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "%zu blocks (%zu bytes, tags %s) still allocated when HaltHandler returned",
                blocks, bytes, tags.c_str());
  ReportViolation(ViolationKind::MemoryLeftAtHalt, text);
}

void ResetMemory() {
  // Blocks left by a test stay recorded (their owners may still free
  // them); only the planned faults are forgotten.
  ClearTaggedFaults();
}
}  // namespace detail

}  // namespace kernel

NDIS_STATUS NdisAllocateMemoryWithTag(PVOID* virtualAddress, UINT length, ULONG tag) {
  kernel::detail::CheckCallLevel("NdisAllocateMemoryWithTag");
  kernel::MemoryState& state = kernel::State();
  *virtualAddress = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    bool fail = state.failingTags.count(tag) != 0;
    // With a countdown of 3, two calls leave 2 and 1 and the third reaches 0 and fails. Zero then
    // means no plan. Calls refused by tag count down too.
    if (state.failCountdown != 0 && --state.failCountdown == 0) fail = true;
    if (fail) return NDIS_STATUS_RESOURCES;
  }
  // malloc(0) may return null, which would pass for a failure, so an empty request takes one byte;
  // its recorded length stays 0.
  void* block = std::malloc(length == 0 ? 1 : length);
  if (block == nullptr) return NDIS_STATUS_RESOURCES;
  std::lock_guard<std::mutex> lock(state.mutex);
  state.live[block] = {length, tag, kernel::CurrentAdapter()};
  *virtualAddress = block;
  return NDIS_STATUS_SUCCESS;
}

void NdisFreeMemory(PVOID virtualAddress, UINT length, UINT memoryFlags) {
  kernel::detail::CheckCallLevel("NdisFreeMemory");
  kernel::MemoryState& state = kernel::State();
  size_t blockLength = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.live.find(virtualAddress);
    if (found == state.live.end()) {
      char text[64];
      std::snprintf(text, sizeof text, "NdisFreeMemory(%p)", virtualAddress);
      kernel::ReportViolation(kernel::ViolationKind::BadFree, text);
      return;
    }
    blockLength = found->second.length;
    // The record must go before the memory does: once freed, the address may be handed to another
    // thread, whose new record would then be erased.
    state.live.erase(found);
  }
  // These take the recorded length, not the caller's, and run while the block still exists.
  kernel::detail::CheckTimersIn(virtualAddress, blockLength);
  kernel::detail::CheckWorkItemsIn(virtualAddress, blockLength);
  kernel::detail::ForgetLocksIn(virtualAddress, blockLength);
  std::free(virtualAddress);
}
