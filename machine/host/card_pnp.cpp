// Starting and stopping a card through the kernel environment's PnP calls.
#include "machine/host/card_pnp.h"

#include <cstdio>

#include "platform/kernel/system/configuration.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/win32/registry/registry.h"

namespace machine {

namespace {

// The card's class key instance, created when missing.
std::string CreateClassKey(unsigned index) {
  // The index becomes part of the key's path, and success is told by an empty string, which Start
  // stores straight into report.startError.
  const std::string path = kernel::AdapterClassKeyPath(index);
  HKEY key = nullptr;
  const LONG result = RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key);
  if (result != ERROR_SUCCESS) {
    return "cannot create the class key HKLM\\" + path + " (error " + std::to_string(result) + ")";
  }
  // Only the key's existence matters here, so the handle is closed at once. RegCreateKeyA opens a
  // key that already exists and leaves its values alone.
  RegCloseKey(key);
  return "";
}

}  // namespace

PnpCard::~PnpCard() { Stop(); }

void PnpCard::Start(const std::string& service, HostCardReport& report, std::optional<unsigned> classIndex) {
  const unsigned index = classIndex.value_or(card_.description->classIndex);
  char name[16];
  // Zero-padded to four digits, so index 7 is reported as "0007".
  std::snprintf(name, sizeof name, "%04u", index);
  report.classKeyIndex = name;
  report.startAttempted = true;
  // A card can be started again with the same report, so what an earlier start left in it is
  // cleared first.
  report.errorLog.clear();
  report.initializeStatus = 0;
  report.startError = CreateClassKey(index);
  if (!report.startError.empty()) return;
  miniport_ = kernel::CreateMiniportInstance(service, card_.card);
  if (miniport_ == nullptr) {
    report.startError = "no driver registered as " + service;
    return;
  }
  kernel::SetAdapterClassKey(miniport_, index);
  timer_ = std::make_unique<ChipTimer>(*card_.card);

  // The error log is system-wide: what this card's initialise added to it.
  const size_t logged = kernel::ErrorLog().size();
  report.initializeStatus = kernel::InitializeMiniport(miniport_);
  const std::vector<kernel::ErrorLogRecord> log = kernel::ErrorLog();
  // With 3 entries logged before and 5 after, only entries 3 and 4 are looked at, and of those
  // only the ones that name this instance.
  for (size_t i = logged; i < log.size(); ++i) {
    if (log[i].Adapter != miniport_) continue;
    report.errorLog.push_back({log[i].Code, {log[i].Values.begin(), log[i].Values.end()}});
  }
  up_ = report.initializeStatus == NDIS_STATUS_SUCCESS;
  // Remove and not Stop: the halt handler is not called for an initialise that failed.
  if (!up_) Remove();
}

void PnpCard::Stop() {
  if (up_) kernel::HaltMiniport(miniport_);
  // Cleared so that a second Stop, such as the destructor's after an explicit one, does not halt
  // again.
  up_ = false;
  Remove();
}

void PnpCard::Remove() {
  // The timer works on the card, so it goes first; the class key binding is dropped while the
  // handle it is keyed by still names an instance.
  timer_.reset();
  if (miniport_ == nullptr) return;
  kernel::ForgetAdapterClassKey(miniport_);
  kernel::DestroyMiniportInstance(miniport_);
  miniport_ = nullptr;
}

}  // namespace machine
