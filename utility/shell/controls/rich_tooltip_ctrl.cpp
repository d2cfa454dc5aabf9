// The rich-text tooltip; see rich_tooltip_ctrl.h.
#include "utility/shell/controls/rich_tooltip_ctrl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/afx/input/cursors.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/desktop/monitors.h"

namespace {

constexpr UINT kRichEditId = 1;
constexpr DWORD kRichEditStyle = 0x40000804;  // child, multi-line, read-only
constexpr int kBelowPointer = 16;

struct StringStream {
  const std::string* text;
  size_t at;
};

// Hands the next chunk of the string to the rich edit.
DWORD CopyChunk(DWORD_PTR cookie, BYTE* buffer, LONG size, LONG* written) {
  auto* s = reinterpret_cast<StringStream*>(cookie);
  const size_t n = std::min(static_cast<size_t>(std::max<LONG>(size, 0)), s->text->size() - s->at);
  std::memcpy(buffer, s->text->data() + s->at, n);
  s->at += n;
  *written = static_cast<LONG>(n);
  return 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CRichToolTipCtrl, CToolTipCtrl)

BEGIN_MESSAGE_MAP(CRichToolTipCtrl, CToolTipCtrl)
  ON_NOTIFY_REFLECT(TTN_SHOW, OnShow)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

CRichToolTipCtrl::CRichToolTipCtrl() { AfxInitRichEdit(); }

BOOL CRichToolTipCtrl::Create(CWnd* owner, DWORD style) {
  if (!CToolTipCtrl::Create(owner, style)) return FALSE;
  SetMaxTipWidth(GetSystemMetrics(SM_CXSCREEN) / 2);
  if (!m_richEdit.CreateEx(0, nullptr, kRichEditStyle, RECT{0, 0, 0, 0}, this, kRichEditId)) return FALSE;
  m_richEdit.ShowWindow(SW_HIDE);  // it draws into the tip, never by itself
  // The rich edit inserts no objects, so it is given no object callback.
  return TRUE;
}

BOOL CRichToolTipCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header != nullptr && header->code == EN_REQUESTRESIZE && header->hwndFrom == m_richEdit.m_hWnd) {
    const RECT& r = reinterpret_cast<const REQRESIZE*>(lParam)->rc;
    m_sizeRequested = SIZE{r.right - r.left, r.bottom - r.top};
  }
  return CToolTipCtrl::OnNotify(wParam, lParam, result);
}

SIZE CRichToolTipCtrl::FitText(int maxWidth, const std::function<SIZE(int)>& layout) {
  int lo = 0, hi = 2 * maxWidth;
  bool haveReference = false;
  LONG reference = 0;
  SIZE last{0, 0};
  do {
    const int mid = (lo + hi) / 2;
    last = layout(mid);
    if (!haveReference) {
      reference = last.cy;
      haveReference = true;
    }
    if (last.cy > reference) lo = mid + 1;
    else hi = mid - 1;
  } while (lo < hi);
  if (last.cy > reference) last = layout(hi + 1);
  return SIZE{last.cx + 2, last.cy + 2};
}

POINT CRichToolTipCtrl::Place(POINT pointer, SIZE size, const RECT& area) {
  POINT at{pointer.x, pointer.y + kBelowPointer};
  // Compared with the area's right and bottom edges, so that a monitor
  // beside or above the primary one keeps the tip on it.
  if (at.x + size.cx > area.right) at.x = std::max<LONG>(area.left, area.right - size.cx);
  if (at.y + size.cy > area.bottom) at.y = std::max<LONG>(area.top, pointer.y - size.cy - kBelowPointer);
  return at;
}

void CRichToolTipCtrl::OnShow(NMHDR*, LRESULT* result) {
  *result = TRUE;  // placed here
  if (m_richEdit.m_hWnd == nullptr) return;
  // 1. The tooltip's colours and font for the rich edit.
  m_richEdit.SetBackgroundColor(FALSE, GetTipBkColor());
  m_richEdit.SetWindowText("");
  CHARFORMATA format{};
  format.cbSize = sizeof format;
  format.dwMask = 0x4000001F;
  format.dwEffects = 0;
  format.crTextColor = GetTipTextColor();
  m_richEdit.SetDefaultCharFormat(format);
  if (CFont* font = GetFont()) m_richEdit.SetFont(font, FALSE);

  // 2. The tip streamed in: as rich text, else as plain text.
  const std::string tip = GetWindowTextString();
  StringStream stream{&tip, 0};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&stream), 0, CopyChunk};
  if (m_richEdit.StreamIn(SF_RTF, es) < 1) {
    stream.at = 0;
    m_richEdit.StreamIn(SF_TEXT, es);
  }
  // 3. The tooltip itself draws no text.
  SetWindowText("");

  // 4. The narrowest width that keeps the line count.
  m_richEdit.SetEventMask(ENM_REQUESTRESIZE);
  m_sizeRequested = SIZE{0, 0};
  int maxWidth = GetMaxTipWidth();
  if (maxWidth < 0) maxWidth = GetSystemMetrics(SM_CXSCREEN);
  const SIZE text = FitText(maxWidth, [this](int width) {
    const RECT r{0, 0, width, 1};
    m_richEdit.MoveWindow(r, FALSE);
    m_richEdit.SetRect(&r);
    m_richEdit.RequestResize();
    return m_sizeRequested;
  });
  m_richEdit.MoveWindow(0, 0, text.cx, text.cy, FALSE);

  // 5. The tip's size; centred or right-aligned paragraphs take 5 more.
  SIZE size{text.cx + 5, text.cy + 5};
  if (tip.find("\\qr") != std::string::npos || tip.find("\\qc") != std::string::npos) size.cx += 5;

  // 6. Below the pointer, on the screen or the pointer's monitor.
  POINT pointer{0, 0};
  GetCursorPos(&pointer);
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!PtInRect(&area, pointer)) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfo(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &info)) area = info.rcMonitor;
  }
  const POINT at = Place(pointer, size, area);
  SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CRichToolTipCtrl::OnCustomDraw(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (m_richEdit.m_hWnd == nullptr) return;
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
  CDC* dc = CDC::FromHandle(draw->hdc);
  if (dc == nullptr) return;
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    // Whatever the tooltip would draw is invisible.
    dc->SetTextColor(GetTipBkColor());
    dc->SetBkColor(GetTipBkColor());
    *result = CDRF_NOTIFYPOSTPAINT;
    return;
  }
  if (draw->dwDrawStage == CDDS_POSTPAINT) {
    RECT r = draw->rc;
    InflateRect(&r, -1, -1);
    const int dpiX = dc->GetDeviceCaps(LOGPIXELSX), dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    FORMATRANGE range{draw->hdc, draw->hdc,
                      RECT{r.left * 1440 / dpiX, r.top * 1440 / dpiY, r.right * 1440 / dpiX, r.bottom * 1440 / dpiY},
                      {}, {0, -1}};
    range.rcPage = range.rc;
    m_richEdit.FormatRange(&range, TRUE);
    m_richEdit.FormatRange(nullptr, FALSE);
    *result = CDRF_SKIPDEFAULT;
  }
}
