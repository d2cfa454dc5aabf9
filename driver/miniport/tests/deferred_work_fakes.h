// Test stand-ins for the work of every timer and work item: each records
// that it ran, the OutstandingRefs count it saw and the level it ran at,
// and may run a hook the test sets for it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "platform/kernel/execution/execution.h"

namespace deferred_test {

struct Call {
  std::string Name;
  LONG Refs;
  KIRQL Level;
};

struct Recorder {
  std::mutex Mutex;
  std::vector<Call> Calls;
  std::map<std::string, std::function<void(AdapterContext*)>> Hooks;

  static Recorder& Get() {
    static Recorder recorder;
    return recorder;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Mutex);
    Calls.clear();
    Hooks.clear();
  }
  size_t Count(const std::string& name) {
    std::lock_guard<std::mutex> lock(Mutex);
    size_t n = 0;
    for (const Call& call : Calls) n += call.Name == name ? 1 : 0;
    return n;
  }
  std::vector<Call> Snapshot() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Calls;
  }
  void Record(AdapterContext* adapter, const char* name) {
    std::function<void(AdapterContext*)> hook;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Calls.push_back({name, std::atomic_ref<LONG>(adapter->OutstandingRefs).load(),
                       kernel::CurrentIrql()});
      auto found = Hooks.find(name);
      if (found != Hooks.end()) hook = found->second;
    }
    if (hook) hook(adapter);
  }
};

}  // namespace deferred_test

// Defines the recording stand-ins; used once per test program.
#define TAMSO_DEFINE_DEFERRED_WORK_FAKES()                                             \
  TAMSO_TIMER_WORK(TAMSO_RECORDING_WORK)                                               \
  TAMSO_WORK_ITEM_ROUTINES(TAMSO_RECORDING_WORK)
#define TAMSO_RECORDING_WORK(name) \
  void name(AdapterContext* Adapter) { deferred_test::Recorder::Get().Record(Adapter, #name); }
