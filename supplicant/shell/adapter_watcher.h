// The adapter watcher of Tamsoguard's view: one supplicant context per
// brand adapter present, in ten slots, started when the adapter comes and
// stopped (on a stop worker) when it goes. Arrivals and removals are the
// difference between the slots' driver keys and a fresh enumeration, so an
// exchanged card is noticed even when the count stays the same.
#pragma once

#include "supplicant/eapol/eapol_context.h"
#include "supplicant/shell/adapter_enumeration.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct AdapterSlot {
  char interfaceGuid[50] = {};
  char driverKey[300] = {};  // the record's size: a long key is never cut
  std::unique_ptr<CNdisAdaper> adapter;
  std::unique_ptr<EapolContext> context;
  bool InUse() const { return context != nullptr; }
};

inline constexpr size_t kAdapterSlots = 10;

// What each supplicant runs with. The defaults are the program's: the
// network name "ZX_Velnir", no configuration file, EAP-MD5.
struct SupplicantSettings {
  std::string networkName = "ZX_Velnir";
  std::string configPath;
  int eapType = EAP_TYPE_MD5;
};

class AdapterWatcher {
 public:
  explicit AdapterWatcher(SupplicantSettings settings = {}) : settings_(std::move(settings)) {}
  ~AdapterWatcher();

  // Opening an adapter is tried `attempts` times, `pauseMs` apart.
  void SetOpenRetries(int attempts, DWORD pauseMs) {
    openAttempts_ = attempts;
    openPauseMs_ = pauseMs;
  }
  // One run (not re-entered): stops the slots whose adapter went, starts
  // contexts for the adapters that came while a slot is free.
  void watch_adapters();
  // Stops every supplicant and waits for the stop workers.
  void Shutdown();
  // Starts the supplicant of the adapter with the driver key afresh (a new
  // EAPOL-Start and authentication), on a worker; false when none runs on
  // it.
  bool Reauthenticate(const std::string& driverKey);

  size_t ActiveCount() const { return active_; }
  const AdapterSlot& Slot(size_t i) const { return slots_[i]; }

 private:
  void StartStopWorker(AdapterSlot&& slot);

  SupplicantSettings settings_;
  AdapterSlot slots_[kAdapterSlots];
  std::unique_ptr<AdapterRecordList> list_ = std::make_unique<AdapterRecordList>();
  std::atomic<size_t> active_{0};
  std::atomic<bool> watching_{false};
  std::mutex workersLock_;
  std::vector<std::thread> stopWorkers_;
  // The contexts whose supplicant runs; held while one is stopped or
  // started again.
  std::mutex contextsLock_;
  std::set<EapolContext*> live_;
  int openAttempts_ = 20;
  DWORD openPauseMs_ = 1000;
};
