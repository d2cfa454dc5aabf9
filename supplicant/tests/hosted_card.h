// A machine run in the test's process on real time, as the supplicant's
// tests on the machine's card need it: a description of the test's own
// (a brand card in slot 3, and what the test adds), the host's report and
// notes, the card's interface GUID, and the DERIro service installed as
// the installer leaves it (bound to the card through its Linkage).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "machine/host/host_run.h"
#include "machine/host/run_loop.h"
#include "outside/deriro/deriro.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/tests/card_interface_id.h"

namespace tamsoguard_test {

class HostedCard {
 public:
  // Starts the machine; empty when it is up, else why not.
  std::string Start(const std::string& extraDescription = "") {
    char pattern[] = "/tmp/tamsoguard-card-XXXXXX";
    if (!mkdtemp(pattern)) return "no scratch folder";
    base_ = pattern;
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    kernel::ResetEnvironment();
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    machine::ClearStopRequest();
    std::ofstream(base_ / "card.machine") << "os-version 5.1\nroot " << (base_ / "root").string()
                                          << "\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\n"
                                             "subsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
                                          << extraDescription;
    machine::HostOptions options;
    options.keepRunning = true;
    options.cardNote = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      notes_.push_back(line);
    };
    options.started = [this](const machine::HostReport& report) {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = report;
      ready_.notify_all();
    };
    thread_ = std::thread([this, options] {
      run_ = machine::RunMachine(base_ / "card.machine", options);
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      ready_.notify_all();
    });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A machine that cannot start reports at once; one that starts, once
      // up, however long a busy machine takes.
      ready_.wait(lock, [this] { return started_.has_value() || ended_; });
      if (!started_.has_value()) return "the machine did not start";
      if (!started_->Succeeded()) return machine::FormatReport(*started_);
    }
    guid_ = win32_testing::CardInterfaceId();
    if (guid_.empty()) return "the card has no interface GUID";
    deriro::UseSimulatedCards(true);
    return {};
  }
  // Stops the machine (its capture is complete then).
  void Stop() {
    if (!thread_.joinable()) return;
    machine::RequestStop();
    thread_.join();
  }
  ~HostedCard() {
    deriro::UseSimulatedCards(false);
    Stop();
    machine::ClearStopRequest();
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
    kernel::UnloadAllDrivers();
    kernel::ResetEnvironment();
    win32::SetRegistryDatabase("");
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }

  // The DERIro service as the installer leaves it: a kernel driver bound
  // to the card, exporting its device.
  void InstallService() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = CreateServiceA(manager, "DERIro", "DERIro", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       "C:\\WINDOWS\\System32\\Drivers\\DERIro.sys", nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    HKEY linkage = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\DERIro\\Linkage", &linkage),
              ERROR_SUCCESS);
    const std::string bind = "\\Device\\" + guid_ + std::string(2, '\0');
    const std::string exported = "\\Device\\DERIro_" + guid_ + std::string(2, '\0');
    RegSetValueExA(linkage, "Bind", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(bind.data()), DWORD(bind.size()));
    RegSetValueExA(linkage, "Export", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(exported.data()),
                   DWORD(exported.size()));
    RegCloseKey(linkage);
  }

  const machine::HostReport& Report() const { return *started_; }
  const machine::HostRun& Run() const { return run_; }
  const std::string& Guid() const { return guid_; }
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }
  const std::filesystem::path& Folder() const { return base_; }

 private:
  std::filesystem::path base_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<machine::HostReport> started_;
  bool ended_ = false;  // RunMachine returned
  std::vector<std::string> notes_;
  std::thread thread_;
  machine::HostRun run_;
  std::string guid_;
};

}  // namespace tamsoguard_test
