// The GDI-like drawing layer: colours (COLORREF 0x00BBGGRR), system colours
// and metrics, pens, brushes, bitmaps and regions, device contexts that draw
// into an image with the Win32 rules, and DrawText.
//
// The rules kept exactly: a RECT's right and bottom edges are outside it;
// LineTo draws up to, not including, its end point; Rectangle draws its
// outline inside right-1 and bottom-1 with the pen and fills the inside with
// the brush; DrawText handles "&" prefixes ("&x" underlines x, "&&" shows
// "&"), DT_CALCRECT measures without drawing; BitBlt combines pattern,
// source and destination by the ternary raster operation's truth table.
//
// A device context is a CDC; its HDC is the CDC's address, so that a
// handler that gets an HDC (custom draw, owner draw) wraps it with
// CDC::FromHandle. Drawing goes to the image of the bitmap selected into a
// memory device context, or to the window's surface (CPaintDC, CClientDC,
// CWindowDC), which the window's widget shows.
#pragma once

#include <QImage>
#include <QRegion>
#include <string>

#include "platform/afx/windows/afx_types.h"
#include "platform/afx/drawing/fonts.h"

class CWnd;

typedef DWORD COLORREF;
typedef struct HDC__* HDC;
typedef struct HPEN__* HPEN;
typedef struct HBRUSH__* HBRUSH;
typedef struct HRGN__* HRGN;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// MulDiv: a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// System colours.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int kSystemColorCount = 31;
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

namespace afx {
// Changes a system colour (the tests' stand-in for a scheme change); the
// windows hear nothing by themselves.
void SetSystemColor(int index, COLORREF colour);
// The screen's colour depth for GetDeviceCaps(BITSPIXEL); 32 unless set.
void SetScreenBitsPerPixel(int bits);
}  // namespace afx

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXSMSIZE = 52;
inline constexpr int SM_CYSMSIZE = 53;
inline constexpr int SM_CXMENUCHECK = 71;
inline constexpr int SM_CYMENUCHECK = 72;
int GetSystemMetrics(int index);

// Device capabilities.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// Pens, brushes, stock objects.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int DEFAULT_GUI_FONT = 17;
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ GetStockObject(int object);

// Bitmaps.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A monochrome bitmap (1 bit per pixel) when planes and bits are 1, else colour.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A copy of a resource bitmap with its colours mapped (black to COLOR_BTNTEXT
// style remapping as CreateMappedBitmap does: each pair from -> to).
struct COLORMAP {
  COLORREF from;
  COLORREF to;
};
HBITMAP CreateMappedBitmap(HINSTANCE instance, UINT bitmapId, UINT flags, const COLORMAP* map, int mapSize);
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// Regions.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_ERROR = 0;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* box);

// Raster operations.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawText formats.
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_EXPANDTABS = 0x40;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// DrawEdge.
inline constexpr UINT BDR_RAISEDOUTER = 0x1;
inline constexpr UINT BDR_SUNKENOUTER = 0x2;
inline constexpr UINT BDR_RAISEDINNER = 0x4;
inline constexpr UINT BDR_SUNKENINNER = 0x8;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x1;
inline constexpr UINT BF_TOP = 0x2;
inline constexpr UINT BF_RIGHT = 0x4;
inline constexpr UINT BF_BOTTOM = 0x8;
inline constexpr UINT BF_RECT = 0xF;
inline constexpr UINT BF_MIDDLE = 0x800;
inline constexpr UINT BF_ADJUST = 0x2000;

// DrawFrameControl.
inline constexpr UINT DFC_CAPTION = 1;
inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_CAPTIONCLOSE = 0x0;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0;
inline constexpr UINT DFCS_BUTTONRADIO = 0x4;
inline constexpr UINT DFCS_BUTTONPUSH = 0x10;
inline constexpr UINT DFCS_INACTIVE = 0x100;
inline constexpr UINT DFCS_PUSHED = 0x200;
inline constexpr UINT DFCS_CHECKED = 0x400;
inline constexpr UINT DFCS_HOT = 0x1000;
inline constexpr UINT DFCS_FLAT = 0x4000;

// DrawIconEx.
inline constexpr UINT DI_NORMAL = 0x3;

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
};

// A GDI object owned by the C++ object (its destructor deletes it).
class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  BOOL DeleteObject();
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  BOOL CreatePen(int style, int width, COLORREF colour);
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  BOOL CreateSolidBrush(COLORREF colour);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CBitmap : public CGdiObject {
 public:
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  // A copy of the program's resource bitmap.
  BOOL LoadBitmap(UINT id);
  int GetBitmap(BITMAP* info) const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b);
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
  BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  int CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
  BOOL EqualRgn(const CRgn* other) const;
  int OffsetRgn(int dx, int dy);
  BOOL PtInRegion(int x, int y) const;
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  static CDC* FromHandle(HDC dc);

  // A memory device context; a 1 x 1 monochrome bitmap is selected until
  // the caller selects its own.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // Objects: the previous object of the kind is returned.
  HGDIOBJ SelectObject(HGDIOBJ object);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  HGDIOBJ SelectStockObject(int object) { return SelectObject(GetStockObject(object)); }
  CFont* GetCurrentFont() const;
  HBITMAP GetCurrentBitmap() const;

  COLORREF SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return textColour_; }
  COLORREF SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const { return bkColour_; }
  int SetBkMode(int mode);
  int GetBkMode() const { return bkMode_; }

  // Clipping (device coordinates).
  int GetClipBox(RECT* rect) const;
  int SelectClipRgn(const CRgn* region);
  int IntersectClipRect(int l, int t, int r, int b);
  POINT SetViewportOrg(int x, int y);
  POINT GetViewportOrg() const { return origin_; }

  // Pixels and lines.
  COLORREF SetPixel(int x, int y, COLORREF colour);
  COLORREF GetPixel(int x, int y) const;
  POINT MoveTo(int x, int y);
  POINT MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* points, int count);

  // Areas.
  void FillRect(const RECT* rect, CBrush* brush);
  void FillRect(const RECT* rect, HBRUSH brush);
  void FillSolidRect(const RECT* rect, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  void FrameRect(const RECT* rect, CBrush* brush);
  BOOL FillRgn(const CRgn* region, CBrush* brush);
  BOOL FrameRgn(const CRgn* region, CBrush* brush, int width, int height);
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, int wSource,
                  int hSource, DWORD rop);
  // BitBlt through a monochrome mask: the foreground operation of the
  // four-operation code (MAKEROP4) where the mask's bit is 1, the background
  // one where it is 0. A mask that is not monochrome, or does not cover the
  // rectangle, fails (ERROR_INVALID_PARAMETER).
  BOOL MaskBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, HBITMAP mask, int xMask,
               int yMask, DWORD rop4);

  // Text.
  int DrawText(const char* text, int count, RECT* rect, UINT format);
  int DrawText(const std::string& text, RECT* rect, UINT format) {
    return DrawText(text.c_str(), static_cast<int>(text.size()), rect, format);
  }
  int DrawTextEx(const char* text, int count, RECT* rect, UINT format, void* params) {
    (void)params;
    return DrawText(text, count, rect, format);
  }
  BOOL TextOut(int x, int y, const char* text, int count);
  SIZE GetTextExtent(const char* text, int count) const;
  SIZE GetTextExtent(const std::string& text) const {
    return GetTextExtent(text.c_str(), static_cast<int>(text.size()));
  }
  BOOL GetTextMetrics(TEXTMETRICA* metrics) const;

  // Frames, controls, icons.
  BOOL DrawEdge(RECT* rect, UINT edge, UINT flags);
  BOOL DrawFrameControl(RECT* rect, UINT type, UINT state);
  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT flags);
  void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);

  int GetDeviceCaps(int index) const;

  // The image drawn into (the selected bitmap's or the window surface);
  // nullptr when there is none. For tests and the window bridge.
  QImage* Target() const;
  // A painter on the target with the device context's clip (the layer's
  // own drawing code).
  struct Paint;

 protected:
  // Window device contexts draw on the window's surface.
  void AttachWindowSurface(CWnd* window);
  CWnd* window_ = nullptr;

 private:
  QRegion EffectiveClip() const;
  void PlotPixel(int x, int y, COLORREF colour);
  COLORREF BrushColour(HBRUSH brush, bool* hollow) const;
  int DrawTextLines(const std::string& text, RECT* rect, UINT format);
  // BitBlt and MaskBlt: each pixel takes the foreground operation where
  // the mask (a monochrome bitmap's image; nullptr: everywhere) is white.
  BOOL Blit(int x, int y, int width, int height, CDC* source, int xSource, int ySource, uint8_t foreCode,
            uint8_t backCode, const QImage* mask, int xMask, int yMask);

  QImage* windowSurface_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HBITMAP defaultBitmap_ = nullptr;
  bool memory_ = false;
  HPEN pen_;
  HBRUSH brush_;
  HFONT font_ = nullptr;
  COLORREF textColour_ = 0x000000;
  COLORREF bkColour_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  POINT position_{0, 0};
  POINT origin_{0, 0};
  bool clipped_ = false;
  QRegion clip_;
};

// The window's device contexts. CPaintDC: BeginPaint (WM_ERASEBKGND first
// when the window was invalidated with erase) ... EndPaint.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;
};
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* window);
  ~CWindowDC() override;
};
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
};

// HDC forms of the calls the Parts make.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetDeviceCaps(HDC dc, int index);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);
BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int xs, int ys, DWORD rop);
BOOL MaskBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int xs, int ys, HBITMAP mask, int xm, int ym,
             DWORD rop4);
// The four-operation code of MaskBlt from a foreground and a background
// raster operation.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }
BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop);
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
int GetClipBox(HDC dc, RECT* rect);

// Rectangles and points.
BOOL SetRect(RECT* rect, int l, int t, int r, int b);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

namespace afx {

// The Qt colour of a COLORREF (opaque).
QColor QtColour(COLORREF colour);
COLORREF ColourRef(QRgb pixel);
// The image of a bitmap (a GDI bitmap, or a resource bitmap); null for none.
QImage* GdiBitmapImage(HBITMAP bitmap);
// The region of a region object; nullptr for none.
const QRegion* RegionOf(HRGN region);
// Deletes a pen, brush, bitmap or region; false when the handle names none.
bool DeleteGdiObject(HGDIOBJ object);

}  // namespace afx
