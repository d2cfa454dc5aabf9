/*
 * Keeps supplicants running on the adapters present by comparing the driver keys of a fresh
 * enumeration with those held in the slots. A scan first empties the slots of departed adapters,
 * then opens the newcomers and starts a context on each. Stops and restarts run on worker threads,
 * which take contextsLock_ in turn and use live_ to tell whether a context still exists. Shutdown
 * empties the slots and joins the workers, and the destructor relies on it.
 */
#include "supplicant/shell/adapter_watcher.h"

#include "supplicant/packet_driver/packet_driver.h"

#include <cstring>
#include <set>

AdapterWatcher::~AdapterWatcher() { Shutdown(); }

void AdapterWatcher::StartStopWorker(AdapterSlot&& slot) {
  // The worker owns this heap copy and deletes it, because the caller resets the slot in the array
  // right away.
  auto* moved = new AdapterSlot(std::move(slot));
  std::lock_guard<std::mutex> hold(workersLock_);
  stopWorkers_.emplace_back([this, moved] {
    {
      std::lock_guard<std::mutex> running(contextsLock_);
      // Erasing under the same lock as the stop makes a restart still waiting for the lock find
      // its context gone and leave it alone.
      live_.erase(moved->context.get());
      eapol_stop(moved->context.get());
    }
    // The context was built on the adapter's pointer, so it has to go before the adapter is
    // closed.
    moved->context.reset();
    close_adapter(std::move(moved->adapter));
    delete moved;
    --active_;
  });
}

void AdapterWatcher::watch_adapters() {
  // A call made while another run is under way returns at once.
  if (watching_.exchange(true)) return;
  size_t count = enumerate_adapters(list_.get());
  std::set<std::string> present;
  for (size_t i = 0; i < count; ++i) present.insert(list_->records[i].driverKey);

  // Adapters that went away.
  for (AdapterSlot& slot : slots_) {
    if (slot.InUse() && !present.count(slot.driverKey)) {
      StartStopWorker(std::move(slot));
      slot = AdapterSlot{};
    }
  }
  // Adapters that came.
  for (size_t i = 0; i < count; ++i) {
    const AdapterRecord& record = list_->records[i];
    bool known = false;
    AdapterSlot* free = nullptr;
    for (AdapterSlot& slot : slots_) {
      known = known || (slot.InUse() && std::strcmp(slot.driverKey, record.driverKey) == 0);
      if (!slot.InUse() && !free) free = &slot;
    }
    // An adapter without a free slot is passed over and considered again in the next run.
    if (known || !free) continue;
    std::unique_ptr<CNdisAdaper> adapter;
    // With the defaults of 20 attempts and 1000 ms, an adapter that never opens holds up the
    // caller for at least 19 seconds of pauses.
    for (int attempt = 0; attempt < openAttempts_; ++attempt) {
      if (attempt) Sleep(openPauseMs_);
      adapter = open_adapter(record.driverKey, record.exportPath);
      if (adapter && adapter->IsOpen()) break;
      close_adapter(std::move(adapter));
    }
    if (!adapter || !adapter->IsOpen()) continue;
    set_current_adapter(adapter.get());
    OidRequestBuffer address{};
    request_oid_on(adapter.get(), false, OID_802_3_CURRENT_ADDRESS, &address, kOidDataSize);
    static const uint8_t kZero[6] = {};
    // The buffer starts zeroed, so an address never filled in also ends here. No slot has been
    // taken yet, so a later run tries again.
    if (std::memcmp(address.Data, kZero, 6) == 0) {
      close_adapter(std::move(adapter));
      continue;
    }
    std::strcpy(free->interfaceGuid, record.netCfgInstanceId);
    std::strcpy(free->driverKey, record.driverKey);
    free->context = std::make_unique<EapolContext>(adapter.get());
    {
      std::lock_guard<std::mutex> running(contextsLock_);
      live_.insert(free->context.get());
    }
    // Moving the owner does not move the adapter object, so the pointer given to the context stays
    // valid.
    free->adapter = std::move(adapter);
    eapol_start(free->context.get(), settings_.networkName.c_str(),
                settings_.configPath.empty() ? nullptr : settings_.configPath.c_str(), settings_.eapType);
    ++active_;
  }
  watching_ = false;
}

void AdapterWatcher::Shutdown() {
  for (AdapterSlot& slot : slots_) {
    if (slot.InUse()) {
      StartStopWorker(std::move(slot));
      slot = AdapterSlot{};
    }
  }
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(workersLock_);
    // The threads are taken out under the lock but joined without it. Finished workers also stay
    // in the list until this point.
    workers.swap(stopWorkers_);
  }
  for (std::thread& worker : workers) worker.join();
}

bool AdapterWatcher::Reauthenticate(const std::string& driverKey) {
  for (AdapterSlot& slot : slots_) {
    if (!slot.InUse() || driverKey != slot.driverKey) continue;
    // On a worker, as a stop waits for the supplicant's workers, and one
    // of them may be waiting for the user's answer in a dialog of this
    // (the UI) thread.
    EapolContext* context = slot.context.get();
    std::lock_guard<std::mutex> hold(workersLock_);
    // The raw pointer may outlive its context, so the worker uses it only as a key until live_
    // confirms it.
    stopWorkers_.emplace_back([this, context] {
      std::lock_guard<std::mutex> running(contextsLock_);
      // A stop worker may have ended the supplicant first.
      if (!live_.count(context)) return;
      eapol_stop(context);
      eapol_start(context, settings_.networkName.c_str(),
                  settings_.configPath.empty() ? nullptr : settings_.configPath.c_str(), settings_.eapType);
    });
    return true;
  }
  return false;
}
