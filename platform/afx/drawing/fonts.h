// Fonts: LOGFONTA, font objects made from it (CreateFontIndirect), CFont,
// and the conversion between a font object and the Qt font a widget draws
// with. A window's font is set with WM_SETFONT and read with WM_GETFONT
// (CWnd::SetFont / GetFont).
//
// lfHeight follows the Win32 rule: negative, the character height in
// pixels (the em size); positive, the cell height (ascent and descent); 0,
// the default size. lfWeight is the 0 to 1000 scale (0 default, 400 normal,
// 700 bold). A handle that names no live font object is refused
// (DeleteObject FALSE, CFont::FromHandle nullptr).
#pragma once

#include <QFont>
#include <memory>

#include "platform/afx/windows/afx_types.h"

typedef struct HFONT__* HFONT;
typedef void* HGDIOBJ;

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);
static_assert(offsetof(LOGFONTA, lfWeight) == 16);
static_assert(offsetof(LOGFONTA, lfItalic) == 20);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);
typedef LOGFONTA LOGFONT;

HFONT CreateFontIndirectA(const LOGFONTA* logFont);
// Frees a font object; FALSE for a handle that names none.
BOOL DeleteObject(HGDIOBJ object);
#define CreateFontIndirect CreateFontIndirectA

// A font object owned by the C++ object that created it (its destructor
// deletes it), or a wrapper of a handle owned elsewhere (FromHandle).
class CFont {
 public:
  CFont() = default;
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  BOOL CreateFontIndirect(const LOGFONTA* logFont);
  BOOL DeleteObject();
  // Copies the font's LOGFONT; the number of bytes copied, 0 without a font.
  int GetLogFont(LOGFONTA* logFont) const;
  HFONT GetSafeHandle() const { return m_hObject; }
  operator HFONT() const { return m_hObject; }

  // The wrapper of a live font object (not owning it); nullptr for none.
  static CFont* FromHandle(HFONT font);

  HFONT m_hObject = nullptr;

 private:
  bool owned_ = true;
  friend struct FontObject;
};

namespace afx {

// The Qt font of a font object; the default font for none.
QFont QtFont(HFONT font);
// The LOGFONT that describes a Qt font.
LOGFONTA LogFontOf(const QFont& font);

}  // namespace afx
