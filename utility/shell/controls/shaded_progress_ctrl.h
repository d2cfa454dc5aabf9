// CShadedProgressCtrl: a progress bar that paints itself: a bar in a base
// colour with shaded lines along its edges, painted off screen and copied
// in one piece, an optional percentage text over it, and a marquee mode in
// which diagonal stripes move through the whole bar on a 25 ms timer.
#pragma once

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/controls/progress_control.h"

class CShadedProgressCtrl : public CProgressCtrl {
 public:
  CShadedProgressCtrl();
  ~CShadedProgressCtrl() override;

  void SetBarColor(COLORREF colour);
  COLORREF GetBarColor() const { return m_crBase; }
  void SetMarquee(BOOL marquee);
  BOOL IsMarquee() const { return m_bMarquee; }
  void SetShowPercent(bool show) { m_bShowPercent = show; }

  // Each lighter shade raises every channel by this step (where it stays
  // at most 255), each darker one lowers it (where the channel allows).
  static constexpr int kShadeStep = 20;
  static constexpr UINT_PTR kMarqueeTimer = 100;
  static constexpr UINT kMarqueeMs = 25;
  static COLORREF Lighten(COLORREF colour);
  static COLORREF Darken(COLORREF colour);
  // The channel-wise midpoint of dark shadow and button shadow, halved
  // rounding down.
  static COLORREF MidShadow(COLORREF darkShadow, COLORREF buttonShadow);

  int m_nMarqueePos = 0;
  BOOL m_bMarquee = FALSE;
  COLORREF m_crBase = 0xCC6666;
  COLORREF m_crLight1 = 0, m_crLight2 = 0, m_crLight3 = 0;
  COLORREF m_crDark1 = 0, m_crDark2 = 0;
  COLORREF m_crDkShadow = 0;
  COLORREF m_crMidShadow = 0;
  COLORREF m_crBtnShadow = 0;
  bool m_bShowPercent = true;

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void ComputeShades();
  void CreatePens();
  void DrawHorizontalBar(CDC* dc, const RECT& bar);
  void DrawVerticalBar(CDC* dc, const RECT& bar);
  void DrawMarquee(CDC* dc, const RECT& area, bool vertical);

  CPen m_penBase, m_penLight1, m_penLight2, m_penDark1, m_penDark2;
  CPen m_penDkShadow, m_penMidShadow, m_penBtnShadow;
};
