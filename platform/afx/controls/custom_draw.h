// Custom draw: the drawing stages a control offers its parent
// (NM_CUSTOMDRAW) and the parent's answers.
#pragma once

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/messages/window_messages.h"

// Names the stages and answers that a control and its parent trade while painting, and the record
// that carries them; a stage joins a phase bit with item or sub-item bits.
inline constexpr DWORD CDDS_PREPAINT = 0x1;
inline constexpr DWORD CDDS_POSTPAINT = 0x2;
inline constexpr DWORD CDDS_ITEM = 0x10000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
inline constexpr DWORD CDDS_SUBITEM = 0x20000;
inline constexpr LRESULT CDRF_DODEFAULT = 0x0;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
// Equal to CDRF_NOTIFYITEMDRAW; the stage being answered decides which meaning applies.
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  ULONG_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
