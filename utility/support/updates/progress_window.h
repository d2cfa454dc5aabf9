// CProgressWindow: a small top-most popup with a text line, the shaded
// progress bar and the percentage in its caption, which remembers its
// screen position ("X" and "Y" of the application profile's "Settings")
// and serves as the update download's TransferObserver.
//
// The window's messages are the GUI thread's to handle (the framework runs
// every window there), so the window is made there even when a worker asks
// for it, and pumping messages on a worker thread has nothing to do.
#pragma once

#include <string>

#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/windows/wnd.h"
#include "utility/shell/controls/shaded_progress_ctrl.h"
#include "utility/support/updates/update_http_client.h"

inline constexpr int kProgressTextId = 11;
inline constexpr int kProgressBarId = 12;
// Reports in a row with the same count after which a transfer is stopped.
inline constexpr int kStalledReports = 10;
inline constexpr char kProgressSection[] = "Settings";

class CProgressWindow : public CWnd, public TransferObserver {
 public:
  CProgressWindow();
  CProgressWindow(CWnd* owner, const char* title, BOOL smooth);
  ~CProgressWindow() override;

  // Makes the window and its controls, lays them out, places and shows
  // it; false when a window cannot be made.
  BYTE Create(CWnd* owner, const char* title, BOOL smooth);
  void SetRange(int lower, int upper, int step);
  // The bar's previous position.
  int SetPos(int position);
  void SetText(const char* text);
  void PumpMessages(BOOL cancelOnEsc);
  void OnCancel();
  BOOL DestroyWindow() override;

  // The modal start: the main window disabled while this one lives.
  void GoModal(CWnd* owner, const char* title, BOOL smooth);
  void Reset();
  int OffsetPos(int amount);
  int StepIt();
  int SetStep(int step);

  BYTE OnBegin(uint32_t zero, int32_t total, int32_t sameTotal, uint32_t alsoZero) override;
  BYTE OnProgress(uint32_t count) override;
  BYTE OnEnd(BYTE complete) override;

  int Percentage() const { return m_nLastPercentage; }
  bool Cancelled() const { return m_bCancelled != 0; }
  CShadedProgressCtrl& Bar() { return m_progress; }

 protected:
  BOOL OnEraseBkgnd(CDC* dc);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  BYTE CreateOnGuiThread(CWnd* owner, const char* title, BOOL smooth);
  void LayOut();
  void Place();
  void ShowCaption();

  bool m_bHaveLastCount = false;
  uint32_t m_nLastCount = 0;
  int m_nRepeatCount = 0;
  int32_t m_nTransferTotal = 0;
  CStatic m_text;
  CShadedProgressCtrl m_progress;
  CButton m_cancelButton;  // no window is made for it
  int m_bCancelled = 0;
  int m_bModal = 0;
  int m_bKeepPosition = 1;
  int m_nPosition = 0;
  int m_nLastPercentage = 0;
  int m_nStep = 1;
  int m_nUpper = 100, m_nLower = 0;
  int m_nLineCount = 4;
  std::string m_strTitle;
  std::string m_strCancelLabel;
  CFont m_font;
  RECT m_cancelArea{};
};
