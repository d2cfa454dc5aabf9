// The visual-styles module; see uxtheme.h.
#include "platform/uxtheme/uxtheme.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <mutex>
#include <set>
#include <string>

#include "platform/afx/desktop/visual_styles.h"

namespace {

// Hands out theme handles and paints the parts of a button, as well as text, edges and icons,
// through a CDC. A handle is the address of a heap object kept in g_themes under g_mutex; calls
// that take one look it up there first, so a stale value is compared and not followed. Background
// drawing picks a function by part, which computes its shape from the full rectangle and paints
// through Painter, where the clip is applied. The style switch matters only when a theme is
// opened: handles already open go on drawing after it is turned off.
struct Theme {
  HWND window;
};

std::mutex g_mutex;
// Owns the themes: an address is here from OpenThemeData until CloseThemeData deletes it.
std::set<Theme*> g_themes;

// Compares addresses only. Null is refused too, since nothing but fresh allocations is ever
// inserted.
bool Live(HTHEME theme) {
  std::lock_guard lock(g_mutex);
  return g_themes.count(static_cast<Theme*>(theme)) != 0;
}

// Whether a class list ("Button;Edit") names the class, in any letter case.
bool Names(const wchar_t* list, const wchar_t* name) {
  std::wstring entry;
  auto matches = [&] {
    // The length test rejects "Buttons" for "Button" and keeps the index below within name.
    if (entry.size() != std::wcslen(name)) return false;
    for (size_t i = 0; i < entry.size(); ++i)
      if (std::towlower(entry[i]) != std::towlower(name[i])) return false;
    return true;
  };
  for (const wchar_t* p = list;; ++p) {
    // The terminating zero counts as a separator, so the last entry is compared as well before the
    // loop gives up.
    if (*p == L';' || *p == L'\0') {
      if (matches()) return true;
      entry.clear();
      if (*p == L'\0') return false;
    } else if (*p != L' ') {
      entry += *p;
    }
  }
}

// Drawing clipped to an optional rectangle, everything in whole pixels.
struct Painter {
  CDC* dc;
  // The part's own rectangle when the caller gives no clip.
  RECT clip;
  // The other methods all paint through here, so this one intersection is enough to clip them.
  void Fill(RECT r, COLORREF colour) const {
    RECT part;
    if (!IntersectRect(&part, &r, &clip)) return;
    dc->FillSolidRect(&part, colour);
  }
  void Pixel(int x, int y, COLORREF colour) const { Fill(RECT{x, y, x + 1, y + 1}, colour); }
  // Four strips one pixel thick, drawn inside r. Right and bottom are exclusive, so for 2 to 15
  // the outer columns are 2 and 14.
  void Frame(const RECT& r, COLORREF colour) const {
    Fill(RECT{r.left, r.top, r.right, r.top + 1}, colour);
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
  }
};

// The state's variant within its run of four: normal, hot, pressed, disabled.
int Variant(int stateId) { return (std::max(stateId, 1) - 1) % 4; }

COLORREF FaceOf(int variant) {
  switch (variant) {
    case 1: return kThemeFaceHot;
    case 2: return kThemeFacePressed;
    case 3: return kThemeFaceDisabled;
    default: return kThemeFace;
  }
}

void DrawCheckBox(const Painter& p, const RECT& r, int stateId) {
  const int variant = Variant(stateId);
  const bool disabled = variant == 3;
  p.Frame(r, disabled ? kThemeFrameDisabled : kThemeFrame);
  RECT face = r;
  InflateRect(&face, -1, -1);
  p.Fill(face, FaceOf(variant));
  const COLORREF mark = disabled ? kThemeMarkDisabled : kThemeMark;
  // Mixed states must be tested first, because 9 to 12 would also pass the test for checked.
  if (stateId >= CBS_MIXEDNORMAL) {
    RECT square = face;
    InflateRect(&square, -2, -2);
    p.Fill(square, mark);
  } else if (stateId >= CBS_CHECKEDNORMAL) {
    // A tick three pixels thick: down to the right from the left third,
    // then up to the top right corner of the face.
    const int n = std::min(face.right - face.left, face.bottom - face.top);
    // For a 13 x 13 box at the origin the face runs from 1 to 12, so n is 11. The tick then starts
    // at (3, 5), takes three columns down, and turns upwards at (6, 8).
    const int x0 = face.left + 2, y0 = face.top + n / 2 - 1;
    const int down = std::max(1, n / 3);
    for (int k = 0; k < down; ++k)
      for (int t = 0; t < 3; ++t) p.Pixel(x0 + k, y0 + k + t, mark);
    const int xb = x0 + down, yb = y0 + down;
    // Stops two pixels short of the face's right edge. The row limit leaves space for the pixel
    // drawn above the stroke's centre, so the tick cannot run over the top frame. In the 13 x 13
    // box this gives columns 6 to 9.
    for (int k = 0; xb + k < face.right - 2 && yb - k >= face.top + 1; ++k)
      for (int t = 0; t < 3; ++t) p.Pixel(xb + k, yb - k + t - 1, mark);
  }
}

void DrawRadio(const Painter& p, const RECT& r, int stateId) {
  const int variant = Variant(stateId);
  const bool disabled = variant == 3;
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double radius = std::min(r.right - r.left, r.bottom - r.top) / 2.0;
  const bool checked = stateId >= CBS_CHECKEDNORMAL;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      // Measured from the pixel's middle, hence the halves; this keeps the circle symmetrical in
      // its rectangle.
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d > radius) continue;
      // The outermost pixel of the radius is the frame and the rest is face. With radius 6.5,
      // distances above 5.5 belong to the frame.
      COLORREF c = d > radius - 1 ? (disabled ? kThemeFrameDisabled : kThemeFrame) : FaceOf(variant);
      if (checked && d <= radius / 3) c = disabled ? kThemeMarkDisabled : kThemeMark;
      p.Pixel(x, y, c);
    }
  }
}

// Does not use Variant: a push button has five states, and 5 (defaulted) would wrap round to
// normal and lose its ring.
void DrawPushButton(const Painter& p, const RECT& r, int stateId) {
  const bool disabled = stateId == PBS_DISABLED;
  const COLORREF frame =
      disabled ? kThemeFrameDisabled : stateId == PBS_PRESSED ? kThemeButtonFramePressed : kThemeFrame;
  // The frame with its four corner pixels left out: slightly rounded.
  p.Fill(RECT{r.left + 1, r.top, r.right - 1, r.top + 1}, frame);
  p.Fill(RECT{r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, frame);
  p.Fill(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, frame);
  p.Fill(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, frame);
  RECT face = r;
  InflateRect(&face, -1, -1);
  const COLORREF faces[] = {kThemeButtonFace, kThemeFaceHot, kThemeFacePressed, kThemeFaceDisabled, kThemeButtonFace};
  // Clamped so that an unknown state still picks an entry: 0 gives the normal face, 9 the
  // defaulted one.
  p.Fill(face, faces[std::clamp(stateId, 1, 5) - 1]);
  if (stateId == PBS_DEFAULTED) p.Frame(face, kThemeDefaultRing);
}

}  // namespace

extern "C" {

HTHEME OpenThemeData(HWND window, const wchar_t* classList) {
  if (classList == nullptr || !afx::VisualStylesOn() || !Names(classList, L"Button")) return nullptr;
  auto* theme = new Theme{window};
  std::lock_guard lock(g_mutex);
  g_themes.insert(theme);
  return theme;
}

HRESULT CloseThemeData(HTHEME theme) {
  std::lock_guard lock(g_mutex);
  auto* t = static_cast<Theme*>(theme);
  // Removal from the set decides who deletes: a second close of the same handle erases nothing and
  // returns here.
  if (g_themes.erase(t) == 0) return E_HANDLE;
  delete t;
  return S_OK;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int partId, int stateId, const RECT* rect, const RECT* clip) {
  CDC* cdc = CDC::FromHandle(dc);
  if (!Live(theme)) return E_HANDLE;
  if (cdc == nullptr || rect == nullptr || IsRectEmpty(rect)) return E_INVALIDARG;
  // The clip limits what is painted but does not move or shrink the part, whose shape still comes
  // from rect.
  const Painter p{cdc, clip != nullptr ? *clip : *rect};
  switch (partId) {
    case BP_PUSHBUTTON: DrawPushButton(p, *rect, stateId); break;
    case BP_RADIOBUTTON: DrawRadio(p, *rect, stateId); break;
    case BP_CHECKBOX: DrawCheckBox(p, *rect, stateId); break;
    case BP_GROUPBOX: p.Frame(*rect, kThemeGroupFrame); break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC, int partId, int, const RECT* bounds, RECT* content) {
  if (!Live(theme)) return E_HANDLE;
  if (bounds == nullptr || content == nullptr || partId < BP_PUSHBUTTON || partId > BP_GROUPBOX) return E_INVALIDARG;
  *content = *bounds;
  // Three pixels cover the push button's frame, the default ring and one pixel of space. The
  // content is the same whether or not the ring is drawn, since the state is not looked at.
  const int border = partId == BP_PUSHBUTTON ? 3 : 1;
  InflateRect(content, -border, -border);
  return S_OK;
}

HRESULT DrawThemeText(HTHEME theme, HDC dc, int, int stateId, const wchar_t* text, int count, DWORD textFlags, DWORD,
                      const RECT* rect) {
  CDC* cdc = CDC::FromHandle(dc);
  if (!Live(theme)) return E_HANDLE;
  if (cdc == nullptr || text == nullptr || rect == nullptr) return E_INVALIDARG;
  // A negative count means that the text ends at its terminating zero.
  const size_t n = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
  std::string utf8 = QString::fromWCharArray(text, static_cast<qsizetype>(n)).toStdString();
  // States 4, 8 and 12 give the disabled colour. State 5 of a push button maps to normal, so a
  // default button keeps the ordinary text colour.
  const COLORREF oldColour = cdc->SetTextColor(Variant(stateId) == 3 ? kThemeTextDisabled : kThemeText);
  const int oldMode = cdc->SetBkMode(TRANSPARENT);
  RECT r = *rect;
  cdc->DrawText(utf8, &r, textFlags);
  // Mode and colour go back to the caller's values, as the device context is borrowed.
  cdc->SetBkMode(oldMode);
  cdc->SetTextColor(oldColour);
  return S_OK;
}

HRESULT DrawThemeEdge(HTHEME theme, HDC dc, int, int, const RECT* rect, UINT edge, UINT flags, RECT* content) {
  CDC* cdc = CDC::FromHandle(dc);
  if (!Live(theme)) return E_HANDLE;
  if (cdc == nullptr || rect == nullptr) return E_INVALIDARG;
  RECT r = *rect;
  // BF_ADJUST is added whatever the caller passed, because it makes DrawEdge shrink r to the
  // inside of the edge, and that is what content receives.
  cdc->DrawEdge(&r, edge, flags | BF_ADJUST);
  if (content != nullptr) *content = r;
  return S_OK;
}

HRESULT DrawThemeIcon(HTHEME theme, HDC dc, int, int, const RECT* rect, HIMAGELIST images, int imageIndex) {
  CDC* cdc = CDC::FromHandle(dc);
  CImageList* list = CImageList::FromHandle(images);
  if (!Live(theme)) return E_HANDLE;
  if (cdc == nullptr || rect == nullptr || list == nullptr) return E_INVALIDARG;
  // Only the rectangle's top left corner is used; its width and height do not scale the image.
  return list->Draw(cdc, imageIndex, POINT{rect->left, rect->top}, ILD_NORMAL) ? S_OK : E_INVALIDARG;
}

BOOL IsAppThemed() { return afx::VisualStylesOn() ? TRUE : FALSE; }

}  // extern "C"
