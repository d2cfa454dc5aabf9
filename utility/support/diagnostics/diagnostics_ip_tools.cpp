// The diagnostics dialog's address tools: release, renewal and repair of
// the adapter's address (run by the Help page's workers and the main
// dialog's reconnection); see diagnostics_dlg.h.
#include <cstring>
#include <vector>

#include "platform/afx/messages/message_pump.h"
#include "platform/win32/processes/processes.h"
#include "utility/support/diagnostics/diagnostics_dlg.h"

namespace {

// The system's clean-up commands after a repair's renewal.
constexpr const char* kRepairCommands[] = {"arp -d *", "nbtstat -R", "ipconfig /flushdns", "nbtstat -RR",
                                           "ipconfig /registerdns"};
// Command lines of at most 24 characters.
constexpr size_t kCommandLineSize = 25;
constexpr ULONG kFirstInterfaceBuffer = 264;

}  // namespace

void CAdvancedDlg::ChangeLease(DWORD (*call)(IP_ADAPTER_INDEX_MAP*)) {
  const int index = CAdapterNetInfo().GetInterfaceIndex();
  if (index == -1) return;
  std::vector<BYTE> buffer(kFirstInterfaceBuffer);
  ULONG size = 0;
  DWORD result = GetInterfaceInfo(reinterpret_cast<IP_INTERFACE_INFO*>(buffer.data()), &size);
  if (result == ERROR_INSUFFICIENT_BUFFER) {
    buffer.assign(size, 0);
    result = GetInterfaceInfo(reinterpret_cast<IP_INTERFACE_INFO*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return;
  auto* table = reinterpret_cast<IP_INTERFACE_INFO*>(buffer.data());
  IP_ADAPTER_INDEX_MAP* entries = table->Adapter;
  for (LONG i = 0; i < table->NumAdapters; ++i) {
    if (entries[i].Index != static_cast<ULONG>(index)) continue;
    call(&entries[i]);  // not reported: the next look shows the address as it is
    return;
  }
}

void CAdvancedDlg::ReleaseAddress() { ChangeLease(IpReleaseAddress); }
void CAdvancedDlg::RenewAddress() { ChangeLease(IpRenewAddress); }

void CAdvancedDlg::RepairConnection() {
  ReleaseAddress();
  AdapterAddressInfo info;
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    info = m_addressInfo;
  }
  CAdapterNetInfo().GetAddressInfo(&info);
  m_bReleaseConfirmed = std::strcmp(info.szIpAddress, "0.0.0.0") == 0 ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    m_addressInfo = info;
  }
  RenewAddress();
  for (const char* command : kRepairCommands) RunHidden(command);
}

void CAdvancedDlg::RunHidden(const char* commandLine) {
  char line[kCommandLineSize] = {};
  std::strncpy(line, commandLine, kCommandLineSize - 1);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

void CAdvancedDlg::ShowAddressesIfVisible() {
  afx::RunOnGuiThread([this] {
    if (GetSafeHwnd() != nullptr && IsWindowVisible()) ShowAddresses();
  });
}
