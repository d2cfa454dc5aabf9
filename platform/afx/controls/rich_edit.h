// CRichEditCtrl: the rich edit control, read-only use. Its text is a
// document with formatting, streamed in as plain text or in the Rich Text
// Format (EM_STREAMIN through the caller's callback; rich_text.h reads
// the format), laid out in its formatting rectangle, measured (a request
// for the size the text needs at the rectangle's width is answered to the
// parent by EN_REQUESTRESIZE when the event mask asks for it) and drawn on
// any device context (EM_FORMATRANGE, in twips) as well as in its own
// window. Every operation is an EM_ message answered by DefWindowProc.
#pragma once

#include <memory>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/windows/wnd.h"

inline constexpr UINT EM_SETRECT = 0x00B3;
inline constexpr UINT EM_REQUESTRESIZE = WM_USER + 65;
inline constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
inline constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
inline constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
inline constexpr UINT EM_SETOLECALLBACK = WM_USER + 70;
inline constexpr UINT EM_STREAMIN = WM_USER + 73;
inline constexpr UINT EM_FORMATRANGE = WM_USER + 57;
inline constexpr UINT EM_GETEVENTMASK = WM_USER + 59;

inline constexpr UINT EN_REQUESTRESIZE = 0x0701;
inline constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr WPARAM SF_TEXT = 0x0001;
inline constexpr WPARAM SF_RTF = 0x0002;
inline constexpr WPARAM SCF_DEFAULT = 0x0000;
inline constexpr WPARAM SCF_ALL = 0x0004;

inline constexpr DWORD CFM_BOLD = 0x00000001;
inline constexpr DWORD CFM_ITALIC = 0x00000002;
inline constexpr DWORD CFM_UNDERLINE = 0x00000004;
inline constexpr DWORD CFM_STRIKEOUT = 0x00000008;
inline constexpr DWORD CFM_PROTECTED = 0x00000010;
inline constexpr DWORD CFM_SIZE = 0x80000000;
inline constexpr DWORD CFM_COLOR = 0x40000000;
inline constexpr DWORD CFM_FACE = 0x20000000;
inline constexpr DWORD CFE_BOLD = CFM_BOLD;
inline constexpr DWORD CFE_ITALIC = CFM_ITALIC;
inline constexpr DWORD CFE_UNDERLINE = CFM_UNDERLINE;
inline constexpr DWORD CFE_STRIKEOUT = CFM_STRIKEOUT;
inline constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, BYTE* buffer, LONG size, LONG* written);

struct EDITSTREAM {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
};

struct CHARFORMATA {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;  // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[32];
};
static_assert(sizeof(CHARFORMATA) == 60);
static_assert(offsetof(CHARFORMATA, crTextColor) == 20);
static_assert(offsetof(CHARFORMATA, szFaceName) == 26);

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};

struct FORMATRANGE {
  HDC hdc;
  HDC hdcTarget;
  RECT rc;      // twips
  RECT rcPage;  // twips
  CHARRANGE chrg;
};

struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc;
};

class CRichEditCtrl : public CWnd {
 public:
  CRichEditCtrl();
  ~CRichEditCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, style, rect, parent, id);
  }
  LONG StreamIn(int format, EDITSTREAM& stream) {
    return static_cast<LONG>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&stream)));
  }
  COLORREF SetBackgroundColor(BOOL systemColour, COLORREF colour) {
    return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(systemColour), colour));
  }
  BOOL SetDefaultCharFormat(CHARFORMATA& format) {
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
  }
  DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, mask)); }
  void SetRect(const RECT* rect) { SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void RequestResize() { SendMessage(EM_REQUESTRESIZE); }
  LONG FormatRange(FORMATRANGE* range, BOOL display = TRUE) {
    return static_cast<LONG>(SendMessage(EM_FORMATRANGE, static_cast<WPARAM>(display), reinterpret_cast<LPARAM>(range)));
  }

  // The text laid out, for tests and owners that draw it themselves: the
  // document's plain text.
  std::string PlainText() const;

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  struct Document;
  void Notify(REQRESIZE* request);
  std::unique_ptr<Document> doc_;
};

namespace afx {
// Prepares the rich edit control for use (the framework's AfxInitRichEdit).
BOOL InitRichEdit();
}  // namespace afx
#define AfxInitRichEdit afx::InitRichEdit
