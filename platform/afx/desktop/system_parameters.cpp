// The system settings; see system_parameters.h.
#include "platform/afx/desktop/system_parameters.h"

#include <cstring>

namespace {

bool g_tooltipAnimation = true;
bool g_tooltipFade = true;
UINT g_hoverWidth = 4;

// Every field not set here stays zero from the memset. A negative height asks for the character
// height rather than the cell height: -11 is 8 points at 96 dots per inch (8 * 96 / 72 = 10.67).
LOGFONTA Font(LONG height, LONG weight) {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Tahoma");
  return lf;
}

}  // namespace

// The action alone decides what type value must point to, and nothing checks it beyond the null
// test and, for the metrics, cbSize.
BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT) {
  if (value == nullptr) return FALSE;
  switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSA*>(value);
      // The caller sets cbSize beforehand; on a mismatch the record is left unwritten.
      if (m->cbSize != sizeof(NONCLIENTMETRICSA)) return FALSE;
      m->iBorderWidth = 1;
      m->iScrollWidth = 16;
      m->iScrollHeight = 16;
      m->iCaptionWidth = 18;
      m->iCaptionHeight = 18;
      m->lfCaptionFont = Font(-11, FW_BOLD);
      m->iSmCaptionWidth = 12;
      m->iSmCaptionHeight = 15;
      m->lfSmCaptionFont = Font(-11, FW_BOLD);
      m->iMenuWidth = 18;
      m->iMenuHeight = 18;
      m->lfMenuFont = Font(-11, FW_NORMAL);
      m->lfStatusFont = Font(-11, FW_NORMAL);
      m->lfMessageFont = Font(-11, FW_NORMAL);
      return TRUE;
    }
    // BOOL is wider than the stored bool, so the value is converted and written as a whole BOOL.
    case SPI_GETTOOLTIPANIMATION:
      *static_cast<BOOL*>(value) = g_tooltipAnimation ? TRUE : FALSE;
      return TRUE;
    case SPI_GETTOOLTIPFADE:
      *static_cast<BOOL*>(value) = g_tooltipFade ? TRUE : FALSE;
      return TRUE;
    case SPI_GETMOUSEHOVERWIDTH:
      *static_cast<UINT*>(value) = g_hoverWidth;
      return TRUE;
    default:
      return FALSE;
  }
}

namespace afx {

// Changes only the stored values, which the next query reads.
void SetTooltipAnimation(bool animation, bool fade) {
  g_tooltipAnimation = animation;
  g_tooltipFade = fade;
}

void SetMouseHoverWidth(UINT pixels) { g_hoverWidth = pixels; }

}  // namespace afx
