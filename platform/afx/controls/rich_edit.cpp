// The rich edit control; see rich_edit.h.
#include "platform/afx/controls/rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/gdi_internal.h"
#include "platform/afx/controls/rich_text.h"

namespace {

// At 96 dpi one pixel is 1440 / 96 = 15 twips.
constexpr int kTwipsPerInch = 1440;
// The most a stream may bring in: a tip or a short text, never a file.
constexpr size_t kStreamLimit = 1 << 20;

}  // namespace

// All state behind the control, kept out of the header so that it needs no Qt document types.
struct CRichEditCtrl::Document {
  QTextDocument text;
  // The format given to newly inserted text. It lives outside the document, so clearing the text
  // doesn't reset it.
  QTextCharFormat base;
  COLORREF background = 0;
  // While true, background is ignored and the system window colour is looked up at each use.
  bool systemBackground = true;
  DWORD eventMask = 0;
  RECT format{0, 0, 0, 0};
  bool formatSet = false;
  void* oleCallback = nullptr;
};

BEGIN_MESSAGE_MAP(CRichEditCtrl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CRichEditCtrl::CRichEditCtrl() : doc_(std::make_unique<Document>()) {
  // Qt's default margin would be added to the measured size and shift the text inside the format
  // rectangle.
  doc_->text.setDocumentMargin(0);
  doc_->text.setUndoRedoEnabled(false);
  doc_->base.setForeground(afx::QtColour(GetSysColor(COLOR_WINDOWTEXT)));
}

// The window goes while doc_ and this class's overrides still exist; in the base destructor,
// messages would no longer reach them.
CRichEditCtrl::~CRichEditCtrl() { DestroyWindow(); }

std::string CRichEditCtrl::PlainText() const { return doc_->text.toPlainText().toStdString(); }

// Fills in the header and sends the request synchronously, so the caller's stack structure stays
// valid throughout. Without a parent window nothing is sent.
void CRichEditCtrl::Notify(REQRESIZE* request) {
  CWnd* parent = GetParent();
  request->nmhdr.hwndFrom = m_hWnd;
  request->nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  request->nmhdr.code = EN_REQUESTRESIZE;
  if (parent != nullptr && parent->m_hWnd != nullptr)
    parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(request));
}

LRESULT CRichEditCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Document& d = *doc_;
  switch (message) {
    case EM_STREAMIN: {
      auto* stream = reinterpret_cast<EDITSTREAM*>(lParam);
      // Returns before the text is touched, so a request without a callback leaves the old content
      // in place.
      if (stream == nullptr || stream->pfnCallback == nullptr) return 0;
      // The whole stream first, chunk by chunk as the callback gives it;
      // a callback that reports an error or no progress ends it.
      std::string bytes;
      BYTE chunk[4096];
      for (;;) {
        LONG got = 0;
        const DWORD error = stream->pfnCallback(stream->dwCookie, chunk, static_cast<LONG>(sizeof chunk), &got);
        // The error goes back to the caller through the structure, yet the bytes gathered so far
        // are still loaded below.
        if (error != 0) {
          stream->dwError = error;
          break;
        }
        if (got <= 0) break;
        // Bounds the copy to the 4096-byte buffer even if the callback reports a larger count.
        bytes.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(std::min<LONG>(got, sizeof chunk)));
        // Longer input is cut to exactly the limit and loaded; dwError isn't set for it.
        if (bytes.size() > kStreamLimit) {
          bytes.resize(kStreamLimit);
          break;
        }
      }
      d.text.clear();
      QTextCursor cursor(&d.text);
      int read = 0;
      if (wParam & SF_RTF) {
        read = afx::ReadRichText(bytes, cursor, d.base);
      } else {
        // c_str() ends the text at its first zero byte. Line ends are converted before counting,
        // so "a\r\nb" gives a result of 3.
        const QString plain = QString::fromLocal8Bit(bytes.c_str()).replace("\r\n", "\n");
        cursor.insertText(plain, d.base);
        read = static_cast<int>(plain.size());
      }
      Invalidate();
      return read;
    }
    case WM_SETTEXT: {
      d.text.clear();
      QTextCursor cursor(&d.text);
      // A null pointer leaves the document empty.
      if (lParam != 0) cursor.insertText(QString::fromLocal8Bit(reinterpret_cast<const char*>(lParam)), d.base);
      Invalidate();
      return TRUE;
    }
    case EM_SETBKGNDCOLOR: {
      const COLORREF old = d.systemBackground ? GetSysColor(COLOR_WINDOW) : d.background;
      // A nonzero wParam selects the system colour; lParam is then stored but not used.
      d.systemBackground = wParam != 0;
      d.background = static_cast<COLORREF>(lParam);
      Invalidate();
      return old;
    }
    case EM_SETCHARFORMAT: {
      auto* f = reinterpret_cast<const CHARFORMATA*>(lParam);
      // The size identifies the structure's version, so any other layout is refused before its
      // fields are read.
      if (f == nullptr || f->cbSize != sizeof(CHARFORMATA)) return FALSE;
      QTextCharFormat& b = d.base;
      // dwMask says which attributes to change and dwEffects gives their values: bold in the mask
      // but not in the effects turns bold off.
      if (f->dwMask & CFM_BOLD) b.setFontWeight(f->dwEffects & CFE_BOLD ? QFont::Bold : QFont::Normal);
      if (f->dwMask & CFM_ITALIC) b.setFontItalic((f->dwEffects & CFE_ITALIC) != 0);
      if (f->dwMask & CFM_UNDERLINE) b.setFontUnderline((f->dwEffects & CFE_UNDERLINE) != 0);
      if (f->dwMask & CFM_STRIKEOUT) b.setFontStrikeOut((f->dwEffects & CFE_STRIKEOUT) != 0);
      if (f->dwMask & CFM_COLOR)
        b.setForeground(afx::QtColour(f->dwEffects & CFE_AUTOCOLOR ? GetSysColor(COLOR_WINDOWTEXT) : f->crTextColor));
      // Heights are in twips, twenty to a point: 200 gives 10 points.
      if ((f->dwMask & CFM_SIZE) && f->yHeight > 0) b.setFontPointSize(f->yHeight / 20.0);
      if (f->dwMask & CFM_FACE) b.setFontFamilies({QString::fromLocal8Bit(f->szFaceName)});
      // The base format has changed by now even without SCF_ALL, which affects later insertions.
      // With it, the whole base format is merged over the text, not just the attributes named in
      // this call.
      if (wParam & SCF_ALL) {
        QTextCursor all(&d.text);
        all.select(QTextCursor::Document);
        all.mergeCharFormat(b);
      }
      return TRUE;
    }
    case WM_SETFONT: {
      const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
      const QFont font = afx::QtFont(reinterpret_cast<HFONT>(wParam));
      d.text.setDefaultFont(font);
      // Copies only the properties the font sets explicitly, so the base colour and other
      // attributes remain.
      d.base.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
      d.base.setFontFamilies({font.family()});
      // Qt reports a point size of -1 for fonts sized in pixels; those are converted at 96 dpi, so
      // 16 pixels become 12 points.
      if (font.pointSizeF() > 0) d.base.setFontPointSize(font.pointSizeF());
      else if (font.pixelSize() > 0) d.base.setFontPointSize(font.pixelSize() * 72.0 / 96.0);
      return r;
    }
    case EM_SETEVENTMASK: {
      const DWORD old = d.eventMask;
      d.eventMask = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_GETEVENTMASK:
      return d.eventMask;
    case EM_SETRECT:
      if (lParam != 0) {
        d.format = *reinterpret_cast<const RECT*>(lParam);
        d.formatSet = true;
      } else {
        d.formatSet = false;
      }
      Invalidate();
      return 0;
    case EM_REQUESTRESIZE: {
      // The parent must have asked for this notification through EM_SETEVENTMASK; otherwise
      // nothing is measured.
      if (!(d.eventMask & ENM_REQUESTRESIZE)) return 0;
      RECT area = d.format;
      if (!d.formatSet) GetClientRect(&area);
      // Layout must precede the measuring below, since the height depends on where lines wrap. At
      // least 1 is passed because a negative width would turn wrapping off.
      d.text.setTextWidth(std::max<LONG>(1, area.right - area.left));
      // The width the text takes and the height it needs, whole pixels.
      REQRESIZE request{};
      request.rc = RECT{area.left, area.top,
                        area.left + static_cast<LONG>(std::ceil(d.text.idealWidth())),
                        area.top + static_cast<LONG>(std::ceil(d.text.size().height()))};
      Notify(&request);
      return 0;
    }
    case EM_SETOLECALLBACK:
      // Held but never called: the control inserts no objects.
      d.oleCallback = reinterpret_cast<void*>(lParam);
      return TRUE;
    // Lays the text out in a rectangle given in twips and, if wParam is nonzero, draws it; zero
    // only sets the layout. OnPaint uses this path too.
    case EM_FORMATRANGE: {
      auto* range = reinterpret_cast<FORMATRANGE*>(lParam);
      if (range == nullptr) return 0;  // releasing the cache: nothing is cached
      CDC* dc = CDC::FromHandle(range->hdc);
      if (dc == nullptr || dc->Target() == nullptr) return 0;
      const int dpiX = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
      const int dpiY = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
      // For example, 720 twips at 96 dpi are 48 pixels. The product is taken in 64 bits to avoid
      // overflow.
      auto px = [](LONG twips, int dpi) { return static_cast<int>(static_cast<long long>(twips) * dpi / kTwipsPerInch); };
      const QRect target(px(range->rc.left, dpiX), px(range->rc.top, dpiY),
                         px(range->rc.right, dpiX) - px(range->rc.left, dpiX),
                         px(range->rc.bottom, dpiY) - px(range->rc.top, dpiY));
      d.text.setTextWidth(std::max(1, target.width()));
      if (wParam != 0) {
        CDC::Paint paint(dc);
        // Intersecting keeps the clip already set on the device context; replacing it could draw
        // outside that area.
        paint.painter.setClipRect(target, Qt::IntersectClip);
        // The document draws from its own origin, so the origin is moved to the target's corner;
        // the context's clip is therefore relative to it.
        paint.painter.translate(target.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, 0, target.width(), target.height());
        d.text.documentLayout()->draw(&paint.painter, context);
      }
      // Qt counts the final paragraph separator, so an empty document gives 1 - 1 = 0. The result
      // is the full length, whether or not all of it fitted.
      return static_cast<LRESULT>(d.text.characterCount() - 1);
    }
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CRichEditCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, doc_->systemBackground ? GetSysColor(COLOR_WINDOW) : doc_->background);
  RECT area = doc_->formatSet ? doc_->format : client;
  const int dpiX = dc.GetDeviceCaps(LOGPIXELSX), dpiY = dc.GetDeviceCaps(LOGPIXELSY);
  // Pixels become twips here and pixels again in the handler: 10 at 96 dpi is 150 twips, then 10.
  // The character range 0 to -1 stands for the whole text.
  FORMATRANGE range{dc.m_hDC, dc.m_hDC,
                    RECT{area.left * 1440 / dpiX, area.top * 1440 / dpiY, area.right * 1440 / dpiX, area.bottom * 1440 / dpiY},
                    {}, {0, -1}};
  range.rcPage = range.rc;
  // Called directly rather than sent, so a derived control's message map doesn't see an
  // EM_FORMATRANGE for ordinary painting.
  DefWindowProc(EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
}

namespace afx {
// The control is compiled in and needs no library loaded, so this succeeds at once.
BOOL InitRichEdit() { return TRUE; }
}  // namespace afx
