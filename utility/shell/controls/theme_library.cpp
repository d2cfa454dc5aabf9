// CThemeLibrary; see theme_library.h.
#include "utility/shell/controls/theme_library.h"

#include "platform/win32/processes/library_loader.h"

// Binds the visual-styles library at run time and paints with its button theme. Open loads the
// library and then opens the theme, since opening needs the bound entry points. Unload only
// forgets the theme handle, so the destructor and Reopen close it first, while the library is
// still mapped.
CThemeLibrary::CThemeLibrary() = default;

CThemeLibrary::~CThemeLibrary() {
  if (m_bLoaded && theme_ != nullptr && closeThemeData_ != nullptr) closeThemeData_(theme_);
  theme_ = nullptr;
  Unload();
}

void CThemeLibrary::Open(HWND window) {
  Load();
  OpenButtonTheme(window);
}

void CThemeLibrary::Load() {
  module_ = LoadLibraryA("UXTHEME.DLL");
  if (module_ != nullptr) {
    openThemeData_ = win32::ProcAddress<OpenThemeDataFn>(module_, "OpenThemeData");
    drawThemeBackground_ = win32::ProcAddress<DrawThemeBackgroundFn>(module_, "DrawThemeBackground");
    closeThemeData_ = win32::ProcAddress<CloseThemeDataFn>(module_, "CloseThemeData");
    drawThemeText_ = GetProcAddress(module_, "DrawThemeText");
    getThemeBackgroundContentRect_ = GetProcAddress(module_, "GetThemeBackgroundContentRect");
    drawThemeEdge_ = GetProcAddress(module_, "DrawThemeEdge");
    drawThemeIcon_ = GetProcAddress(module_, "DrawThemeIcon");
    isAppThemed_ = win32::ProcAddress<IsAppThemedFn>(module_, "IsAppThemed");
    // All eight or none: one missing entry point releases the library, so m_bLoaded at 1 vouches
    // for every pointer.
    if (openThemeData_ && drawThemeBackground_ && closeThemeData_ && drawThemeText_ &&
        getThemeBackgroundContentRect_ && drawThemeEdge_ && drawThemeIcon_ && isAppThemed_) {
      m_bLoaded = 1;
    } else {
      FreeLibrary(module_);
      module_ = nullptr;
    }
  }
  // Comes after m_bLoaded is settled, because IsAppThemed answers FALSE until it is set.
  m_bThemed = IsAppThemed();
}

void CThemeLibrary::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  theme_ = nullptr;
  m_bLoaded = 0;
  m_bThemed = 0;
  m_bThemeOpen = 0;
}

void CThemeLibrary::OpenButtonTheme(HWND window) {
  if (!m_bLoaded) return;
  window_ = window;
  theme_ = openThemeData_(window, L"Button");
  if (theme_ != nullptr) m_bThemeOpen = 1;
}

void CThemeLibrary::Reopen(HWND window) {
  if (m_bLoaded && theme_ != nullptr) {
    closeThemeData_(theme_);
    Unload();
  }
  Load();
  OpenButtonTheme(window);
}

// Unload leaves the function pointers as they were, so m_bLoaded has to be tested before the call.
BOOL CThemeLibrary::IsAppThemed() const { return m_bLoaded && isAppThemed_ != nullptr ? isAppThemed_() : FALSE; }

void CThemeLibrary::DrawThemeBackground(HDC dc, const RECT* rect, int partId, int stateId, const RECT* clip) {
  if (theme_ == nullptr || rect == nullptr) return;
  RECT grown = *rect;
  // A rectangle (10, 10, 50, 30) is drawn as (9, 9, 51, 31); the clip is passed on unchanged.
  InflateRect(&grown, 1, 1);
  drawThemeBackground_(theme_, dc, partId, stateId, &grown, clip);
}
