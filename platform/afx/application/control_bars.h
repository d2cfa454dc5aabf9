// The bars of a frame window, made of controls so that each item is a
// window of its own: the menu bar (a flat button per sub-menu, which opens
// the sub-menu under it; Alt with the underlined letter does the same), the
// toolbar (a flat button per command, labelled with the command's short
// name: the text after '\n' in the command's string) and the status bar
// (a message pane that takes the free width, then indicator panes as wide
// as their texts). The frame places them (CFrameWnd::RecalcLayout): menu
// bar and toolbar at the top, status bar at the bottom, the view between.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/dialogs/menus.h"
#include "platform/afx/windows/wnd.h"

class CFrameWnd;

// The framework's ids of the bars (and of the commands that show and hide them).
inline constexpr UINT AFX_IDW_MENUBAR = 0xE7FF;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT ID_INDICATOR_CAPS = 0xE041;
inline constexpr UINT ID_INDICATOR_NUM = 0xE042;
inline constexpr UINT ID_INDICATOR_SCRL = 0xE043;
// The message pane's text while nothing else is shown ("Ready").
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

class CControlBar : public CWnd {
 public:
  // The bar's height in its frame (its items' height and its edges).
  virtual int CalcHeight() const = 0;
  // Lays the items out in the bar's width.
  virtual void Arrange() {}
  // Enables the items whose command the frame can carry out.
  virtual void UpdateItems(CFrameWnd*) {}

 protected:
  // A flat button of the bar: a click tells the bar (WM_COMMAND, BN_CLICKED).
  bool AddButton(const std::string& text, UINT id);
  std::vector<std::unique_ptr<CWnd>> items_;
};

class CMenuBar : public CControlBar {
 public:
  ~CMenuBar() override;
  // A bar of the menu's sub-menus in the frame; the bar takes over the menu.
  BOOL Create(CFrameWnd* frame, HMENU menu);
  HMENU GetMenu() const { return menu_; }
  int CalcHeight() const override;
  void Arrange() override;
  // The button that opens the sub-menu at the position.
  CWnd* ItemButton(int position) const;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CFrameWnd* frame_ = nullptr;
  HMENU menu_ = nullptr;
};

class CToolBar : public CControlBar {
 public:
  // A toolbar's buttons, by command id, 0 for a gap.
  static void RegisterTemplate(UINT id, const std::vector<UINT>& commands);

  BOOL Create(CWnd* frame, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* frame, DWORD = 0, DWORD style = WS_CHILD | WS_VISIBLE) { return Create(frame, style); }
  // The buttons of a registered toolbar; FALSE when none is registered.
  BOOL LoadToolBar(UINT id);
  int CalcHeight() const override;
  void Arrange() override;
  void UpdateItems(CFrameWnd* frame) override;
  // The button of a command, nullptr when the bar has none.
  CWnd* CommandButton(UINT id) const { return GetDlgItem(static_cast<int>(id)); }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<UINT> commands_;
};

class CStatusBar : public CControlBar {
 public:
  CStatusBar();
  ~CStatusBar() override;
  BOOL Create(CWnd* frame, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
  // The panes: ID_SEPARATOR for the message pane, else an indicator whose
  // string is its text (shown while its lock key is on).
  BOOL SetIndicators(const UINT* ids, int count);
  BOOL SetPaneText(int index, const char* text);
  std::string GetPaneText(int index) const;
  int CalcHeight() const override;
  void Arrange() override;
  // Shows each lock key's indicator while its lock is on.
  void UpdateIndicators();

 private:
  class LockWatch;
  std::vector<UINT> ids_;
  std::vector<std::string> indicatorTexts_;
  std::unique_ptr<LockWatch> watch_;
};
