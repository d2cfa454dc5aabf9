// Tamsoguard's view: an empty window that runs the adapter watcher. When it
// is first shown it opens the process-wide packet-driver session, waits for
// a brand adapter and starts its 500 ms timer; each tick with a rescan
// count left runs the watcher on every third count; when it is destroyed it
// stops every supplicant and closes the session.
//
// Settings: HKLM "Software\VuZAzi\<program folder name>" value "DeviceID"
// (two characters or more) replaces the brand card's hardware-ID pattern;
// the same key under HKCU is created at start.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/application/doc_view.h"
#include "supplicant/packet_driver/packet_driver.h"
#include "supplicant/shell/adapter_watcher.h"

inline constexpr UINT_PTR kWatchTimer = 789;
inline constexpr UINT kWatchTimerPeriodMs = 500;
inline constexpr char kSettingsKeyFormat[] = "Software\\VuZAzi\\%s";

// The name of the folder that holds the program file.
std::string ProgramFolderName();

class CZpxWakeView : public CView {
  DECLARE_DYNCREATE(CZpxWakeView)
  DECLARE_MESSAGE_MAP()

 public:
  CZpxWakeView();
  ~CZpxWakeView() override;

  // From the frame: a device change, and the close request.
  void SetRescanCounter(int count) { rescanCounter_ = count; }
  void RequestClose() { closing_ = true; }

  int RescanCounter() const { return rescanCounter_; }
  bool OwnSupplicants() const { return ownSupplicants_; }
  const std::string& HardwareIdOverride() const { return hardwareIdOverride_; }
  AdapterWatcher& Watcher() { return *watcher_; }

 protected:
  // One run of the adapter watcher.
  virtual void WatchAdapters();
  // One wait for the first adapter: the number of brand adapters now.
  virtual size_t CountAdapters();

  // File > Select Adapter: the adapter chosen in the selection dialog
  // authenticates again.
  void OnAdapterSelect();
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnDestroy();

 private:
  std::unique_ptr<AdapterWatcher> watcher_;
  std::string hardwareIdOverride_;
  bool ownSupplicants_ = false;
  bool shown_ = false;
  bool tickRunning_ = false;
  bool closing_ = false;
  bool sessionOpen_ = false;
  int rescanCounter_ = 1;
};
