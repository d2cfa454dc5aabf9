// CProgressCtrl: the progress bar control. Range and position live in the
// control and are read and set by the PBM_ messages (the member functions
// send them, so a derived control sees them); the position always stays
// within the range. The control paints itself as a plain bar, filled in
// the highlight colour in proportion to the position; a derived control
// that handles WM_PAINT paints instead.
#pragma once

#include "platform/afx/windows/wnd.h"

inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

struct PBRANGE {
  int iLow;
  int iHigh;
};

class CProgressCtrl : public CWnd {
 public:
  CProgressCtrl() = default;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, style, rect, parent, id);
  }

  void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper)); }
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void GetRange(int& lower, int& upper) const;
  int SetPos(int position) { return static_cast<int>(Send(PBM_SETPOS, static_cast<WPARAM>(position), 0)); }
  int GetPos() const { return static_cast<int>(Send(PBM_GETPOS, 0, 0)); }
  int OffsetPos(int delta) { return static_cast<int>(Send(PBM_DELTAPOS, static_cast<WPARAM>(delta), 0)); }
  int SetStep(int step) { return static_cast<int>(Send(PBM_SETSTEP, static_cast<WPARAM>(step), 0)); }
  int StepIt() { return static_cast<int>(Send(PBM_STEPIT, 0, 0)); }

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return const_cast<CProgressCtrl*>(this)->SendMessage(message, wParam, lParam);
  }
  int Clamp(int position) const;

  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
  int step_ = 10;
};
