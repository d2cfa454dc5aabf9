// UpdateChecker: one check for a newer release of Tamsoview. It asks the
// update server about the built-in device record ("HEAD"), tells the user
// what the server says, and on the user's consent downloads the offered
// setup program ("GET") into the temporary folder behind a progress
// window, checks its signature, starts it and ends Tamsoview. It runs on a
// worker thread of its own, which it blocks throughout.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/base/win_types.h"
#include "utility/support/updates/device_info_record.h"

// The server's positive answer; every other line counts as no update.
inline constexpr char kUpdateOffered[] = "updatecode: here it is";
inline constexpr char kSetupFileName[] = "OrvaneSetup.exe";
inline constexpr uint16_t kUpdateServerPort = 80;
// The update server: the option "UpdateServerHost", else this name.
inline constexpr char kDefaultUpdateServer[] = "update.example.com";
std::string UpdateServerHost();

class UpdateChecker {
 public:
  UpdateChecker() {}
  ~UpdateChecker() {}

  // Runs one complete check; 0. A successful start of the setup ends the
  // program (with exit code 1). Checks of the process run one after the
  // other: a check started while another runs waits for its end.
  BYTE CheckForUpdate();
  std::string BuildRequestPath(DeviceInfoRecord record);
  // Starts the downloaded file when its signature is trusted (and does not
  // return then); else tells the user, deletes the file and returns.
  void VerifyAndRunSetup(const char* path);
  void ShowUpdateError(UINT textId);
  // The "VenFlag" option; 0 when it cannot be read.
  uint32_t ReadVenFlag();

 private:
  void RunCheck();
  // One query and, when an update is offered and wanted, its download.
  // False when the check ends.
  bool QuerySubDevice(const std::string& path, const std::string& host);
};

// Starts a check on a framework worker thread below normal priority; the
// button is disabled while it runs and enabled again after (through its
// window handle, so a closed dialog is not touched).
void StartUpdateWorker(HWND button);
