// SystemParametersInfo: the system settings the programs read (the fonts
// of the non-client areas, tooltip animation, the mouse hover tolerance).
// The values are fixed, as on a machine with the classic settings; a test
// may change them.
#pragma once

#include "platform/afx/drawing/fonts.h"

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
inline constexpr UINT SPI_GETMOUSEHOVERWIDTH = 0x0062;
inline constexpr UINT SPI_GETTOOLTIPANIMATION = 0x1016;
inline constexpr UINT SPI_GETTOOLTIPFADE = 0x1018;

struct NONCLIENTMETRICSA {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
};
static_assert(sizeof(NONCLIENTMETRICSA) == 340);
static_assert(offsetof(NONCLIENTMETRICSA, lfCaptionFont) == 24);
static_assert(offsetof(NONCLIENTMETRICSA, lfMenuFont) == 160);
static_assert(offsetof(NONCLIENTMETRICSA, lfMessageFont) == 280);
typedef NONCLIENTMETRICSA NONCLIENTMETRICS;

// SPI_GETNONCLIENTMETRICS fills a NONCLIENTMETRICSA whose cbSize is 340;
// the BOOL queries write a BOOL, SPI_GETMOUSEHOVERWIDTH a UINT. FALSE for
// an unknown action or a record of the wrong size.
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);
#define SystemParametersInfo SystemParametersInfoA

namespace afx {
// The settings a test may change: tooltip animation and fade, hover width.
void SetTooltipAnimation(bool animation, bool fade);
void SetMouseHoverWidth(UINT pixels);
}  // namespace afx
