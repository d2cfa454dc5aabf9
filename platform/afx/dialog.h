// CDialog: a dialog built from a registered template, run modally with its
// own loop (DoModal / EndDialog) or created modeless (Create).
//
// The modal loop ends only through EndDialog: hiding the dialog does not end
// it, and messages, sends from worker threads and timers keep being handled
// inside it and inside any loop nested in it. Enter and Escape, the close
// box and the OK and Cancel buttons reach OnOK and OnCancel, which end the
// dialog with IDOK and IDCANCEL unless a derived class decides otherwise.
#pragma once

#include <memory>
#include <vector>

#include "platform/afx/dialog_template.h"
#include "platform/afx/wnd.h"

namespace afx {
class ModalLoop;
}


class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds a control of the dialog to a C++ control object (subclassing it).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  explicit CDialog(UINT templateId, CWnd* pParent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  BOOL Create(UINT templateId, CWnd* pParent = nullptr);
  void EndDialog(int result);
  bool InModalLoop() const { return loop_ != nullptr; }

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // The dialog font's base units (valid once the window exists).
  const afx::BaseUnits& BaseUnits() const { return baseUnits_; }
  void MapDialogRect(RECT* rect) const;

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX) {}
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  bool BuildFromTemplate(CWnd* parent, bool modal);

  std::vector<std::unique_ptr<CWnd>> defaultControls_;
  afx::BaseUnits baseUnits_{0, 0};
  afx::ModalLoop* loop_ = nullptr;
  QPointer<QWidget> owner_;  // a top-level dialog's owner window
  bool ended_ = false;
  int result_ = 0;
};
