// Font objects over QFont; see fonts.h.
#include "platform/afx/fonts.h"

#include "platform/afx/dialog_faces.h"
#include "platform/afx/gdi.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Turns LOGFONT descriptions into Qt fonts and back, and keeps each created font in a table under
// a handle that is the address of its FontObject. Handles are looked up in the table before use,
// so an unknown or null one is a miss and is not dereferenced. The table's mutex guards each
// lookup and change.
constexpr int kLogicalDotsPerInch = 96;
constexpr int kPointsPerInch = 72;

}  // namespace

// A font object: its LOGFONT, the Qt font made from it and the permanent
// wrapper FromHandle hands out.
struct FontObject {
  LOGFONTA logFont;
  QFont font;
  CFont wrapper;
  // The wrapper must not own the handle, or its destructor would delete the font that is already
  // being destroyed.
  FontObject() { wrapper.owned_ = false; }
};

namespace {

struct FontTable {
  std::mutex mutex;
  std::unordered_map<HFONT, std::unique_ptr<FontObject>> fonts;
};

// Allocated once and not freed, so that CFont objects destroyed at program exit still find the
// table.
FontTable& fonts() {
  static FontTable* t = new FontTable;
  return *t;
}

// The cell height (tmHeight) of a font as Windows measures it.
int CellHeight(const QFont& font) {
  const afx::CellMetrics cell = afx::WindowsCellMetrics(font);
  return cell.ascent + cell.descent;
}

QFont FontFromLogFont(const LOGFONTA& lf) {
  afx::EnsureDialogFaces();
  // One byte longer than the name field and zeroed, so a name that fills the field still ends in a
  // null.
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  QFont font(QString::fromLocal8Bit(face));
  const QFont standard = QApplication::font();
  if (lf.lfHeight < 0) {
    font.setPixelSize(static_cast<int>(-lf.lfHeight));
  } else if (lf.lfHeight > 0) {
    // The cell height: the largest em size whose ascent and descent fit.
    int size = static_cast<int>(lf.lfHeight);
    // Starts at the requested height and shrinks a pixel at a time: for 16 it tries 16, 15 and so
    // on until the cell is at most 16 high, stopping at 1.
    font.setPixelSize(size);
    while (size > 1 && CellHeight(font) > lf.lfHeight) font.setPixelSize(--size);
  } else if (standard.pixelSize() > 0) {
    font.setPixelSize(standard.pixelSize());
  } else {
    font.setPointSizeF(standard.pointSizeF());
  }
  const LONG weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  return font;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (logFont == nullptr) return nullptr;
  auto object = std::make_unique<FontObject>();
  object->logFont = *logFont;
  object->font = FontFromLogFont(*logFont);
  // Taken before the move into the table; the object stays at the same address there.
  const HFONT handle = reinterpret_cast<HFONT>(object.get());
  object->wrapper.m_hObject = handle;
  FontTable& t = fonts();
  std::lock_guard lock(t.mutex);
  t.fonts[handle] = std::move(object);
  return handle;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (afx::DeleteGdiObject(object)) return TRUE;  // pens, brushes, bitmaps, regions
  // Declared before the lock, so the font is destroyed after the mutex is released.
  std::unique_ptr<FontObject> gone;
  FontTable& t = fonts();
  std::lock_guard lock(t.mutex);
  auto it = t.fonts.find(static_cast<HFONT>(object));
  if (it == t.fonts.end()) return FALSE;
  gone = std::move(it->second);
  t.fonts.erase(it);
  return TRUE;
}

CFont::~CFont() {
  if (owned_) DeleteObject();
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* logFont) {
  // Refuses to replace a font it already holds, which would lose the old handle.
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreateFontIndirectA(logFont);
  return m_hObject != nullptr ? TRUE : FALSE;
}

BOOL CFont::DeleteObject() {
  if (m_hObject == nullptr || !owned_) return FALSE;
  const BOOL deleted = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return deleted;
}

int CFont::GetLogFont(LOGFONTA* logFont) const {
  if (logFont == nullptr || m_hObject == nullptr) return 0;
  FontTable& t = fonts();
  std::lock_guard lock(t.mutex);
  auto it = t.fonts.find(m_hObject);
  if (it == t.fonts.end()) return 0;
  *logFont = it->second->logFont;
  return static_cast<int>(sizeof(LOGFONTA));
}

CFont* CFont::FromHandle(HFONT font) {
  FontTable& t = fonts();
  std::lock_guard lock(t.mutex);
  auto it = t.fonts.find(font);
  return it == t.fonts.end() ? nullptr : &it->second->wrapper;
}

namespace afx {

QFont QtFont(HFONT font) {
  FontTable& t = fonts();
  std::lock_guard lock(t.mutex);
  auto it = t.fonts.find(font);
  // Returned by value, so the result outlives the font object; an unknown handle gives the
  // application font.
  return it == t.fonts.end() ? QApplication::font() : it->second->font;
}

LOGFONTA LogFontOf(const QFont& font) {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  if (font.pixelSize() > 0) {
    lf.lfHeight = -font.pixelSize();
  } else {
    // Negative means em height, as FontFromLogFont reads it: 9 points are 9 * 96 / 72 = 12 pixels,
    // so -12.
    lf.lfHeight = -static_cast<LONG>(std::lround(font.pointSizeF() * kLogicalDotsPerInch / kPointsPerInch));
  }
  lf.lfWeight = static_cast<LONG>(font.weight());
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  const QByteArray face = font.family().toLocal8Bit();
  // At most LF_FACESIZE - 1 bytes are copied, which leaves the zeroed last byte as the terminator.
  std::memcpy(lf.lfFaceName, face.constData(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
  return lf;
}

}  // namespace afx
