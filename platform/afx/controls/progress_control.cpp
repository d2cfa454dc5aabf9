// The progress bar control; see progress_control.h.
#include "platform/afx/controls/progress_control.h"

#include <algorithm>

#include "platform/afx/drawing/gdi.h"

// Only WM_PAINT is mapped. The PBM_ messages find no entry and fall through to DefWindowProc,
// where the control's state changes.
BEGIN_MESSAGE_MAP(CProgressCtrl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // Zeroed first, so the caller gets 0 and 0 if a derived control swallows the message without
  // filling it in.
  PBRANGE range{0, 0};
  Send(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}

// std::clamp is undefined when its low bound exceeds its high one, so the limits are sorted first:
// in a range of 100 to 0, 120 becomes 100.
int CProgressCtrl::Clamp(int position) const {
  return std::clamp(position, std::min(lower_, upper_), std::max(lower_, upper_));
}

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const int previous = position_;
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const PBRANGE old{lower_, upper_};
      if (message == PBM_SETRANGE) {
        // Both limits are packed as signed 16-bit halves; the int16_t cast restores the sign, so
        // 0xFFF6 is read as -10.
        lower_ = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        upper_ = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      } else {
        lower_ = static_cast<int>(wParam);
        upper_ = static_cast<int>(lParam);
      }
      // Needs the new limits in place: position 80 becomes 50 when the range shrinks to 0 to 50.
      position_ = Clamp(position_);
      Invalidate();
      // The old limits are cut to 16 bits each in this result; PBM_GETRANGE delivers them whole.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(old.iLow), static_cast<WORD>(old.iHigh)));
    }
    case PBM_GETRANGE:
      if (lParam != 0) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{lower_, upper_};
      return wParam != 0 ? lower_ : upper_;
    case PBM_SETPOS:
      position_ = Clamp(static_cast<int>(wParam));
      if (position_ != previous) Invalidate();
      return previous;
    case PBM_DELTAPOS:
      position_ = Clamp(position_ + static_cast<int>(wParam));
      if (position_ != previous) Invalidate();
      return previous;
    case PBM_GETPOS:
      return position_;
    case PBM_SETSTEP: {
      const int old = step_;
      step_ = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      // Past the upper end the bar starts over from the lower end.
      int next = position_ + step_;
      // With range 0 to 100, position 95 and step 10, next is 105 and the bar restarts at 5;
      // exactly 100 stays full. The first test keeps the divisor above zero.
      if (upper_ > lower_ && next > upper_) next = lower_ + (next - upper_) % (upper_ - lower_);
      position_ = Clamp(next);
      Invalidate();
      return previous;
    }
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  // An empty range would divide by zero below, so only the background is drawn.
  if (upper_ == lower_) return;
  // Widened so that multiplying by the pixel size can't overflow int. In a reversed range both
  // values are negative and the quotient is still positive.
  const long long done = static_cast<long long>(position_ - lower_);
  const long long span = static_cast<long long>(upper_ - lower_);
  RECT bar = client;
  if (GetStyle() & PBS_VERTICAL) {
    // Vertical bars grow upwards from the bottom edge.
    bar.top = bar.bottom - static_cast<int>(done * (client.bottom - client.top) / span);
  } else {
    bar.right = bar.left + static_cast<int>(done * (client.right - client.left) / span);
  }
  dc.FillSolidRect(&bar, GetSysColor(COLOR_HIGHLIGHT));
}
