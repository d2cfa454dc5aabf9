// Dialogs from templates and their modal loop; see dialog.h.
#include "platform/afx/dialogs/dialog.h"

#include <QKeyEvent>

#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/controls/list_controls.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/windows/window_placement.h"

namespace {

// The window object of a template control is of its window class's own
// type, so that the usual cast of GetDlgItem's result to that type
// (CButton, CEdit, CStatic, CListBox, CComboBox) names the object it is.
std::unique_ptr<CWnd> NewControlObject(const std::string& windowClass) {
  if (windowClass == afx::kButtonClass) return std::make_unique<CButton>();
  if (windowClass == afx::kEditClass) return std::make_unique<CEdit>();
  if (windowClass == afx::kListBoxClass) return std::make_unique<CListBox>();
  if (windowClass == afx::kComboBoxClass) return std::make_unique<CComboBox>();
  if (windowClass == afx::kStaticClass) return std::make_unique<CStatic>();
  return std::make_unique<CWnd>();
}

// The window a top-level dialog belongs to: the parent it was given, else
// the program's main window (as a dialog without a parent belongs to the
// main window); none for the main window itself.
QWidget* DialogOwner(const CDialog* dialog, CWnd* parent) {
  CWnd* owner = parent;
  if (owner == nullptr) {
    CWinApp* app = AfxGetApp();
    owner = app != nullptr ? app->m_pMainWnd : nullptr;
  }
  if (owner == nullptr || owner == dialog || owner->GetWidget() == nullptr) return nullptr;
  return owner->GetWidget()->window();
}

// The dialog's window: Enter and Escape become the OK and Cancel commands.
class DialogWidget : public QWidget {
 public:
  DialogWidget(QWidget* parent, CDialog* dialog) : QWidget(parent), dialog_(dialog) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      dialog_->PostMessage(WM_COMMAND, static_cast<WPARAM>(key == Qt::Key_Escape ? IDCANCEL : IDOK), 0);
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  CDialog* dialog_;
};

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  if (control.m_hWnd != nullptr || pDX == nullptr || pDX->m_pDlgWnd == nullptr) return;
  if (CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id)) control.SubclassWindow(item->m_hWnd);
}

CDialog::CDialog(UINT templateId, CWnd* pParent) : m_nIDTemplate(templateId), m_pParentWnd(pParent) {}

CDialog::~CDialog() { DestroyWindow(); }

QWidget* CDialog::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  auto* widget = new DialogWidget(parent, this);
  if (parent == nullptr || !(style & WS_CHILD)) {
    // An owned dialog is a dialog window, which the window manager keeps
    // in front of its owner; one without an owner an ordinary window.
    Qt::WindowFlags flags = owner_ != nullptr ? Qt::Dialog : Qt::Window;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    if (!(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    widget->setParent(parent, flags);
  }
  return widget;
}

bool CDialog::BuildFromTemplate(CWnd* parent, bool modal) {
  const afx::DialogTemplate* t = afx::FindDialogTemplate(m_nIDTemplate);
  if (t == nullptr || m_hWnd != nullptr || !afx::IsGuiThread()) return false;
  const QFont font = afx::DialogFont(t->fontFace, t->pointSize);
  baseUnits_ = afx::DialogBaseUnits(font);
  const bool child = (t->style & WS_CHILD) != 0;
  QWidget* parentWidget = child && parent != nullptr ? parent->GetWidget() : nullptr;
  owner_ = child ? nullptr : DialogOwner(this, parent);
  QWidget* widget = CreateWidget(parentWidget, t->style, t->exStyle);
  ownsWidget_ = true;
  widget->setFont(font);
  AttachWidget(widget, child ? parent : nullptr, m_nIDTemplate, t->style, t->exStyle);
  // The template gives the client area; a top-level dialog's position is its frame's.
  const RECT frame = afx::DialogUnitsToPixels(RECT{t->x, t->y, t->x + t->cx, t->y + t->cy}, baseUnits_);
  if (child) {
    widget->setGeometry(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  } else {
    widget->resize(frame.right - frame.left, frame.bottom - frame.top);
    widget->move(frame.left, frame.top);
    afx::SetWindowOwner(widget, owner_);
  }
  const QPoint placed = widget->pos();
  SetWindowText(t->caption.c_str());
  for (const afx::ControlTemplate& c : t->controls) {
    QWidget* controlWidget = afx::CreateControlWidget(c, widget, this);
    controlWidget->setProperty(afx::kGroupStartProperty, (c.style & WS_GROUP) != 0);
    const RECT r = afx::DialogUnitsToPixels(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, baseUnits_);
    controlWidget->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    controlWidget->setHidden((c.style & WS_VISIBLE) == 0);
    if (c.style & WS_DISABLED) controlWidget->setEnabled(false);
    std::unique_ptr<CWnd> control = NewControlObject(c.windowClass);
    control->AttachWidget(controlWidget, this, c.id, c.style, c.exStyle);
    defaultControls_.push_back(std::move(control));
  }
  SendMessage(WM_INITDIALOG, 0, 0);
  // A top-level dialog that its initialisation did not place opens centred
  // on its owner (on the work area without one).
  if (!ended_ && !child && m_hWnd != nullptr && GetWidget() != nullptr && GetWidget()->pos() == placed)
    afx::CentreWindow(GetWidget(), owner_);
  // Shown after its initialisation unless that hid it (as a hide clears
  // WS_VISIBLE); a modal dialog is shown also when its template lacks
  // WS_VISIBLE, as its loop shows it on Win32.
  const bool shown = (GetStyle() & WS_VISIBLE) || (modal && !child && !(t->style & WS_VISIBLE));
  if (!ended_ && shown && !IsWindowVisible()) ShowWindow(SW_SHOW);
  return true;
}

INT_PTR CDialog::DoModal() {
  if (!afx::IsGuiThread()) return -1;
  CWnd* parent = m_pParentWnd;
  ended_ = false;
  result_ = 0;
  if (parent != nullptr) parent->EnableWindow(FALSE);
  if (!BuildFromTemplate(parent, true)) {
    if (parent != nullptr) parent->EnableWindow(TRUE);
    return -1;
  }
  afx::ModalLoop loop;
  loop_ = &loop;
  if (!ended_) loop.Run();
  loop_ = nullptr;
  if (parent != nullptr) parent->EnableWindow(TRUE);
  DestroyWindow();
  defaultControls_.clear();
  return result_;
}

BOOL CDialog::Create(UINT templateId, CWnd* pParent) {
  m_nIDTemplate = templateId;
  m_pParentWnd = pParent;
  return BuildFromTemplate(pParent, false) ? TRUE : FALSE;
}

void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  ShowWindow(SW_HIDE);
  if (loop_ != nullptr) loop_->Exit();
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::MapDialogRect(RECT* rect) const { *rect = afx::DialogUnitsToPixels(*rect, baseUnits_); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_CLOSE:
      PostMessage(WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) OnOK();
      else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) OnCancel();
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}
