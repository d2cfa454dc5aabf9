// CThemeLibrary: the visual-styles library "UXTHEME.DLL" bound at run time.
// Without the library (or with one of its eight entry points missing)
// nothing is themed: the themed flag is 0 and drawing requests draw nothing,
// so callers draw the classic controls themselves.
#pragma once

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/windows/wnd.h"
#include "platform/uxtheme/uxtheme.h"

class CThemeLibrary {
 public:
  CThemeLibrary();
  ~CThemeLibrary();
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;

  void Open(HWND window);
  void Load();
  void Unload();
  void OpenButtonTheme(HWND window);
  // The answer to WM_THEMECHANGED: closes, reloads and reopens.
  void Reopen(HWND window);
  BOOL IsAppThemed() const;
  // Draws a part of the open "Button" theme over the rectangle grown by one
  // pixel on every side; nothing without a theme.
  void DrawThemeBackground(HDC dc, const RECT* rect, int partId, int stateId, const RECT* clip);

  DWORD m_bThemed = 0;
  DWORD m_bThemeOpen = 0;
  DWORD m_bLoaded = 0;

 private:
  using OpenThemeDataFn = decltype(&::OpenThemeData);
  using DrawThemeBackgroundFn = decltype(&::DrawThemeBackground);
  using CloseThemeDataFn = decltype(&::CloseThemeData);
  using IsAppThemedFn = decltype(&::IsAppThemed);
  HMODULE module_ = nullptr;
  HTHEME theme_ = nullptr;
  HWND window_ = nullptr;
  OpenThemeDataFn openThemeData_ = nullptr;
  DrawThemeBackgroundFn drawThemeBackground_ = nullptr;
  CloseThemeDataFn closeThemeData_ = nullptr;
  FARPROC drawThemeEdge_ = nullptr;
  FARPROC drawThemeIcon_ = nullptr;
  FARPROC drawThemeText_ = nullptr;
  FARPROC getThemeBackgroundContentRect_ = nullptr;
  IsAppThemedFn isAppThemed_ = nullptr;
};
