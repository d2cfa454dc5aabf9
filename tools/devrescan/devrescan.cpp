// devrescan's main sequence; see devrescan.h.
#include "tools/devrescan/devrescan.h"

#include <chrono>
#include <thread>

#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/windows/wnd.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/objects/kernel_objects.h"
#include "tools/common/device_removal.h"
#include "tools/common/hardware_ids.h"

namespace devrescan {

namespace {

// Removes the brand card's devices, has the device tree re-enumerated and, when the card does not
// come back, polls for it while a second thread shows a prompt. Removing and counting are the same
// shared walk over the present devices, with removal switched on or off. The two threads meet only
// in the prompt's window, which is found by its caption: once it is gone, the polling ends.
constexpr DWORD kPresentDevicesOfAllClasses = DIGCF_ALLCLASSES | DIGCF_PRESENT;
// 60 polls of 500 ms make the 30 seconds of waiting, to which the time of the counts themselves is
// added.
constexpr int kPolls = 60;
constexpr DWORD kPollMs = 500;

// The walk covers every class whatever name it is given, so one present card is counted once for
// each name the system knows and can give 2. Only zero or non-zero has a meaning here.
int CountBoth(const std::string& pattern) {
  return CountMatchingDevices("Net", pattern) + CountMatchingDevices("Unknown", pattern);
}

HWND FindPrompt() { return FindWindowA(nullptr, kPromptCaption); }

}  // namespace

int RemoveMatchingDevices(const char* className, const std::string& pattern, bool remove) {
  return tools::RemoveMatchingDevices(className, pattern, remove, kPresentDevicesOfAllClasses);
}

int CountMatchingDevices(const char* className, const std::string& pattern) {
  return RemoveMatchingDevices(className, pattern, false);
}

BOOL ReenumerateDevices(const char* machineName) {
  HMACHINE machine = nullptr;
  if (machineName != nullptr && CM_Connect_MachineA(machineName, &machine) != CR_SUCCESS) return FALSE;
  DEVINST root = 0;
  CONFIGRET result = CM_Locate_DevNode_ExA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, machine);
  if (result == CR_SUCCESS) result = CM_Reenumerate_DevNode_Ex(root, 0, machine);
  // Reached after a failed locate too, so a connection made above is closed on either outcome; the
  // local machine has none to close.
  if (machine != nullptr) CM_Disconnect_Machine(machine);
  return result == CR_SUCCESS ? TRUE : FALSE;
}

int Run() {
  const std::string pattern = tools::HardwareIdPattern(tools::kBrandVendorId, tools::kBrandDeviceId);

  const int removed = RemoveMatchingDevices("Unknown", pattern, true) + RemoveMatchingDevices("Net", pattern, true);
  if (removed != 0) Sleep(2000);
  ReenumerateDevices(nullptr);
  Sleep(500);

  std::thread prompt;
  if (CountBoth(pattern) == 0) {
    prompt = std::thread([] { MessageBoxA(nullptr, kPromptText, kPromptCaption, MB_OK); });
    // The polls below end as soon as the prompt is gone, so they start only
    // once it is there (or its thread could not show it within a bound).
    for (int i = 0; i < 1000 && FindPrompt() == nullptr; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int poll = 0; poll < kPolls; ++poll) {
      Sleep(kPollMs);
      const int count = CountBoth(pattern);
      if (FindPrompt() == nullptr) break;  // the user closed it
      if (count != 0) break;               // the card has appeared
    }
  }
  // When the card appeared or the polls ran out, the box is still open. It has to be closed before
  // the join, which would otherwise wait for the user to press OK.
  if (HWND window = FindPrompt()) PostMessageA(window, WM_CLOSE, 0, 0);
  if (prompt.joinable()) prompt.join();
  return 0;
}

}  // namespace devrescan
