// The delete and disconnect confirmations: their templates, initialisation
// and the painting of their sentences with the profile name in bold; see
// confirm_dlgs.h. Coordinates are pixels of the client area.
#include "utility/profiles/confirm_dlgs.h"

#include <QApplication>
#include <QStyle>
#include <cstring>
#include <mutex>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/resources/resources.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// The question picture both dialogs show, registered under the system's
// own number for it.
constexpr UINT IDI_QUESTION_PICTURE = 32514;

constexpr UINT IDS_CANCEL = 2112;
constexpr UINT IDS_DELETE_CAPTION = 2115;
constexpr UINT IDS_DELETE_OK = 2116;
constexpr UINT IDS_DELETE_CANCEL = 2117;
constexpr UINT IDS_DELETE_ONE = 2118;
constexpr UINT IDS_DISCONNECT_CAPTION = 2007;
constexpr UINT IDS_DISCONNECT_QUESTION = 2119;
constexpr UINT IDS_DISCONNECT_OK = 2120;
constexpr UINT IDS_AUTO_CONNECT_OFF = 2121;
constexpr UINT IDS_AUTO_CONNECT_UNTIL = 2122;
constexpr UINT IDS_DELETE_SEVERAL = 2293;

constexpr char kFace[] = "Tahoma";
constexpr int kPaintHeight = 13;
constexpr int kLineHeight = 13;
constexpr BYTE kAntialiasedQuality = 4;
constexpr BYTE kSwissFamily = 0x20;
constexpr int kButtonFontHeight = -10;

// Both constructors call this before their dialog is created; the templates and the picture are
// registered once for the process.
void RegisterConfirmResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The sentences are painted at fixed pixels made for the small dialog
    // font: the templates use it too.
    constexpr DWORD kDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD kIcon = WS_CHILD | WS_VISIBLE | SS_ICON;
    afx::RegisterDialogTemplate({IDD_DELETE_CONFIRM, 0, 0, 171, 62, kDialog, 0, "", "Arial", 8,
                                 {
                                     {afx::kStaticClass, IDC_CONFIRM_ICON, "", 7, 8, 20, 20, kIcon},
                                     {afx::kButtonClass, IDOK, "", 52, 42, 50, 14, kPush | BS_DEFPUSHBUTTON},
                                     {afx::kButtonClass, IDCANCEL, "", 110, 42, 50, 14, kPush},
                                 }});
    afx::RegisterDialogTemplate(
        {IDD_DISCONNECT_CONFIRM, 0, 0, 198, 94, kDialog, 0, "", "Arial", 8,
         {
             {afx::kStaticClass, IDC_CONFIRM_ICON, "", 7, 8, 20, 20, kIcon},
             {afx::kButtonClass, IDC_DISCONNECT_AUTO, "", 14, 65, 8, 10,
              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
             {afx::kButtonClass, IDOK, "", 86, 82, 50, 12, kPush | BS_DEFPUSHBUTTON},
             {afx::kButtonClass, IDCANCEL, "", 142, 82, 50, 12, kPush},
         }});
    // Starts transparent and stays so when the application has no style to supply the picture.
    QImage question(32, 32, QImage::Format_ARGB32);
    question.fill(Qt::transparent);
    if (QApplication::style() != nullptr)
      question = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32).toImage();
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_QUESTION_PICTURE, question);
  });
}

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A control that the dialog does not have is skipped.
void SetItemText(CWnd* dialog, UINT id, UINT textId) {
  if (CWnd* control = dialog->GetDlgItem(static_cast<int>(id))) control->SetWindowText(Text(textId));
}

void ShowQuestionIcon(CWnd* dialog) {
  if (auto* icon = static_cast<CStatic*>(dialog->GetDlgItem(IDC_CONFIRM_ICON)))
    icon->SetIcon(AfxLoadIcon(IDI_QUESTION_PICTURE));
}

// Draws the sentences: each change of weight makes a new font; a measured
// text leaves its extent as the last rectangle.
class SentencePainter {
 public:
  // The device context must outlive the painter, which puts the former font back when it is
  // destroyed.
  explicit SentencePainter(CDC* dc) : dc_(dc) {
    dc_->SetBkMode(TRANSPARENT);
    UseWeight(FW_NORMAL);
  }
  ~SentencePainter() {
    // The destructor body runs before fonts_ is destroyed, so neither font is still selected when
    // it is deleted.
    if (previous_ != nullptr) dc_->SelectObject(previous_);
  }

  // Uses two font slots in turn: the idle one is rebuilt and selected, then becomes the current
  // one. The first call fills slot 1, the next slot 0. A font should not be deleted while it is
  // selected, so a single slot would not do.
  void UseWeight(LONG weight) {
    LOGFONTA font;
    std::memset(&font, 0, sizeof font);
    // A positive height asks for the height of the whole character cell, a negative one for that
    // of the characters without internal leading.
    font.lfHeight = kPaintHeight;
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = kAntialiasedQuality;
    font.lfPitchAndFamily = kSwissFamily;
    std::strncpy(font.lfFaceName, kFace, sizeof font.lfFaceName - 1);
    fonts_[current_ ^ 1].DeleteObject();
    fonts_[current_ ^ 1].CreateFontIndirect(&font);
    CFont* was = dc_->SelectObject(&fonts_[current_ ^ 1]);
    // Kept from the first change alone: later calls get one of the painter's own fonts back, not
    // the one to restore.
    if (previous_ == nullptr) previous_ = was;
    current_ ^= 1;
  }

  // Draws and measures; the rectangle becomes the text's extent.
  void Measured(const std::string& text, RECT rect, UINT format) {
    // The rectangle is a copy, so the caller's stays as it was. The second call with DT_CALCRECT
    // draws nothing and shrinks the copy to the text, which places whatever follows.
    dc_->DrawText(text, &rect, format);
    dc_->DrawText(text, &rect, format | DT_CALCRECT);
    last_ = rect;
  }
  // Leaves last_ alone, so the next piece can still be placed by the text measured before.
  void Unmeasured(const std::string& text, RECT rect) { dc_->DrawText(text, &rect, DT_SINGLELINE); }
  int Width(const std::string& text) const { return dc_->GetTextExtent(text).cx; }

  // The name in bold at `rect`: on one line when it fits before the right
  // edge, else broken with a hyphen (drawn up to `hyphenRight`) and
  // continued on the next line from `nextLeft`. With `ellipsisRight` a
  // continuation too long for its line is cut two characters short of what
  // fits and ends with "..."; without it, it is drawn whole.
  void Name(const std::string& name, RECT rect, int hyphenRight, int nextLeft, int ellipsisRight) {
    // Bold stays selected on return; callers go back to the normal weight before drawing the rest
    // of the sentence.
    UseWeight(FW_BOLD);
    // From left 122 to right 235 there are 113 pixels: a name 112 wide stays on one line, one 113
    // wide is broken.
    if (Width(name) + rect.left < rect.right) {
      Measured(name, rect, DT_SINGLELINE);
      return;
    }
    // Can be 0 when not even the first character fits; the whole name then goes to the next line,
    // after the hyphen.
    const int n = FittingCharacters(dc_, name, rect.right - rect.left);
    Measured(name.substr(0, static_cast<size_t>(n)), rect, DT_SINGLELINE);
    // Drawn without measuring, so last_ still describes the first part and its bottom gives the
    // next line's top.
    Unmeasured("-", RECT{last_.right + 1, last_.top, hyphenRight, last_.bottom});
    const std::string rest = name.substr(static_cast<size_t>(n));
    const RECT next{nextLeft, last_.bottom, rect.right, last_.bottom + kLineHeight};
    if (ellipsisRight == 0 || Width(rest) < next.right - next.left) {
      Measured(rest, next, DT_SINGLELINE);
      return;
    }
    // If 30 characters fit, 28 are drawn and the dots follow them; with 2 or fewer only the dots
    // remain.
    const int m = FittingCharacters(dc_, rest, next.right - next.left);
    Measured(rest.substr(0, static_cast<size_t>(m > 2 ? m - 2 : 0)), next, DT_SINGLELINE);
    // Measured so that last_ ends at the dots and the closing text lands behind them.
    Measured("...", RECT{last_.right + 1, last_.top, ellipsisRight, last_.bottom}, DT_SINGLELINE);
  }

  const RECT& last() const { return last_; }

 private:
  CDC* dc_;
  CFont fonts_[2];
  int current_ = 0;
  CFont* previous_ = nullptr;
  RECT last_{};
};

// The top left corner of the name in client pixels, and an amount added to the bottom of its
// rectangle in the delete dialog.
struct NamePlace {
  int left, top, extraBottom;
};

// Where the name starts in the delete dialog, by language index.
NamePlace DeleteNamePlace(int language) {
  // The translated sentence ends at a different spot in each language. It starts at top 19, so 19
  // puts the name on its first line and 32, one kLineHeight lower, on the second. A changed
  // translation needs its place here adjusted; an index not listed uses the default.
  switch (language) {
    case kLanguageFrench: return {132, 32, 0};
    case kLanguageGerman: return {148, 32, 0};
    case kLanguageJapanese: return {112, 19, 0};
    case kLanguageKorean: return {90, 32, kLineHeight};
    case kLanguageSpanish: return {140, 32, 0};
    case kLanguageDutch: return {150, 32, 0};
    case kLanguageItalian: return {180, 19, 0};
    case kLanguageTraditionalChinese: return {172, 19, 0};
    case kLanguageSimplifiedChinese: return {158, 19, 0};
    default: return {122, 32, 0};
  }
}

// Where the name starts in the disconnect dialog, by language index.
NamePlace DisconnectNamePlace(int language) {
  // The same scheme with the sentence starting at top 25: the name goes on the first line at 25 or
  // on the second at 38.
  switch (language) {
    case kLanguageGerman: return {176, 38, 0};
    case kLanguageJapanese: return {120, 25, 0};
    case kLanguageKorean: return {93, 38, 0};
    case kLanguageDutch: return {127, 38, 0};
    case kLanguageItalian: return {140, 25, 0};
    case kLanguageTraditionalChinese: return {177, 25, 0};
    case kLanguageSimplifiedChinese: return {163, 25, 0};
    default: return {55, 38, 0};
  }
}

}  // namespace

// Measures growing prefixes until one reaches the width and returns the length before it. With
// characters 10 pixels wide and a width of 50, five measure exactly 50 and the result is 4. An
// empty text, or a first character already too wide, gives 0.
int FittingCharacters(CDC* dc, const std::string& text, int width) {
  for (size_t count = 1; count <= text.size(); ++count)
    if (dc->GetTextExtent(text.substr(0, count)).cx >= width) return static_cast<int>(count - 1);
  return static_cast<int>(text.size());
}

BEGIN_MESSAGE_MAP(CDeleteDlg, CDialog)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CDeleteDlg::CDeleteDlg(const std::string& name, CWnd* pParent) : CDialog(IDD_DELETE_CONFIRM, pParent), m_strName(name) {
  RegisterConfirmResources();
}

BOOL CDeleteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_DELETE_CAPTION));
  SetItemText(this, IDCANCEL, IDS_DELETE_CANCEL);
  SetItemText(this, IDOK, IDS_DELETE_OK);
  // The test is a range of language indexes, so it depends on the order of the language constants.
  // Within it both buttons get a smaller font in the painted sentences' face.
  if (g_nLanguageIndex >= kLanguageFrench && g_nLanguageIndex <= kLanguageJapanese) {
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
      LOGFONTA font;
      std::memset(&font, 0, sizeof font);
      // Starting from the button's present font keeps its other attributes; the face and height
      // are then replaced.
      if (CFont* current = cancel->GetFont()) current->GetLogFont(&font);
      std::strncpy(font.lfFaceName, kFace, sizeof font.lfFaceName - 1);
      font.lfHeight = kButtonFontHeight;
      m_buttonFont.DeleteObject();
      m_buttonFont.CreateFontIndirect(&font);
      // SetFont does not hand the font over to the button, so it is a member and lives as long as
      // the dialog object.
      cancel->SetFont(&m_buttonFont);
      if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFont(&m_buttonFont);
    }
  }
  ShowQuestionIcon(this);
  return TRUE;
}

void CDeleteDlg::OnPaint() {
  // Declared before the painter and so destroyed after it: the painter still needs the device
  // context to restore the font.
  CPaintDC dc(this);
  SentencePainter painter(&dc);
  // The question about several profiles names none of them, so the sentence is complete by itself.
  if (m_bSeveral) {
    painter.Measured(Text(IDS_DELETE_SEVERAL).str(), RECT{47, 19, 235, 60}, DT_WORDBREAK);
    return;
  }
  painter.Measured(Text(IDS_DELETE_ONE).str(), RECT{47, 19, 210, 45}, DT_WORDBREAK);
  const NamePlace place = DeleteNamePlace(g_nLanguageIndex);
  // The bottom follows the measured sentence. The last argument is not 0, so a name too long even
  // for the second line is shortened with dots.
  painter.Name(m_strName, RECT{place.left, place.top, 235, painter.last().bottom + place.extraBottom}, 242, 47, 242);
  painter.UseWeight(FW_NORMAL);
  const RECT& last = painter.last();
  // One pixel behind the end of the name, wherever Name finished, including on the second line.
  painter.Unmeasured("?", RECT{last.right + 1, last.top, 242, last.bottom});
}

BEGIN_MESSAGE_MAP(CDisconnectDlg, CDialog)
  ON_BN_CLICKED(IDC_DISCONNECT_AUTO, OnAutoConnectClicked)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CDisconnectDlg::CDisconnectDlg(const std::string& name, uint8_t autoConnect, CWnd* pParent)
    : CDialog(IDD_DISCONNECT_CONFIRM, pParent), m_strName(name), m_bAutoConnect(autoConnect) {
  RegisterConfirmResources();
}

void CDisconnectDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Binds m_autoConnect to the check box; OnInitDialog and OnOK work through this member.
  DDX_Control(pDX, IDC_DISCONNECT_AUTO, m_autoConnect);
}

BOOL CDisconnectDlg::OnInitDialog() {
  // The base call runs the data exchange, so m_autoConnect is bound before SetCheck uses it below.
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_DISCONNECT_CAPTION));
  SetItemText(this, IDOK, IDS_DISCONNECT_OK);
  SetItemText(this, IDCANCEL, IDS_CANCEL);
  ShowQuestionIcon(this);
  m_autoConnect.SetCheck(m_bAutoConnect ? 1 : 0);
  m_bChanged = 0;
  return TRUE;
}

void CDisconnectDlg::OnOK() {
  // Read before the base call closes the dialog. On cancel this does not run, and m_bAutoConnect
  // keeps the value given to the constructor.
  m_bAutoConnect = m_autoConnect.GetCheck() != 0 ? 1 : 0;
  CDialog::OnOK();
}

void CDisconnectDlg::OnPaint() {
  CPaintDC dc(this);
  SentencePainter painter(&dc);
  painter.Measured(Text(IDS_DISCONNECT_QUESTION).str(), RECT{55, 25, 277, 60}, DT_WORDBREAK);
  const NamePlace place = DisconnectNamePlace(g_nLanguageIndex);
  // The 0 turns the dots off: a continuation is drawn in full here.
  painter.Name(m_strName, RECT{place.left, place.top, 277, 60}, 279, 55, 0);
  painter.UseWeight(FW_NORMAL);
  // A copy, refreshed by hand after each further measured text, unlike the reference used in the
  // delete dialog.
  RECT last = painter.last();
  painter.Unmeasured("?", RECT{last.right + 1, last.top, 280, last.bottom});
  // The check box's label: the sentence, the name in bold, and its end.
  painter.Measured(Text(IDS_AUTO_CONNECT_OFF).str(), RECT{37, 105, 277, 118}, DT_SINGLELINE);
  last = painter.last();
  // Starts two pixels behind the measured sentence; a name that does not fit continues at 37, the
  // label's own left edge.
  painter.Name(m_strName, RECT{last.right + 2, last.top, 277, last.bottom}, 279, 37, 0);
  painter.UseWeight(FW_NORMAL);
  last = painter.last();
  const std::string until = Text(IDS_AUTO_CONNECT_UNTIL).str();
  // The end of the label stays on the name's line if it finishes before 277. With the name ending
  // at 150, a text 100 wide reaches 252 and stays; one 130 wide would reach 282 and goes to the
  // next line at 37.
  if (painter.Width(until) + last.right + 2 < 277)
    painter.Unmeasured(until, RECT{last.right + 2, last.top, 277, last.bottom});
  else
    painter.Unmeasured(until, RECT{37, last.bottom, 270, last.bottom + kLineHeight});
}
