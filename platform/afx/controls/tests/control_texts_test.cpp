// Texts of template controls: a static shows a name as it stands even when
// it looks like markup, and an edit control tells its parent of every change
// of its text by EN_CHANGE, a change made with SetWindowText included.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "platform/afx/dialogs/dialog.h"

namespace {

constexpr UINT kTemplate = 9200;
constexpr UINT kNameId = 1001;
constexpr UINT kEditId = 1002;

class TextDialog : public CDialog {
 public:
  TextDialog() : CDialog(kTemplate) {}
  int changes = 0;
  std::string shown;
  Qt::TextFormat format = Qt::AutoText;
  int literalWidth = 0;
  int plainWidth = 0;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CWnd* name = GetDlgItem(kNameId);
    auto* label = static_cast<QLabel*>(name->GetWidget());
    name->SetWindowText("x");
    plainWidth = label->sizeHint().width();
    name->SetWindowText("<b>x</b>");
    literalWidth = label->sizeHint().width();
    shown = name->GetWindowTextString();
    format = label->textFormat();
    GetDlgItem(kEditId)->SetWindowText("abc");
    static_cast<QLineEdit*>(GetDlgItem(kEditId)->GetWidget())->insert("d");  // as if typed
    EndDialog(IDOK);
    return TRUE;
  }
  void OnEditChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TextDialog, CDialog)
  ON_CONTROL(EN_CHANGE, kEditId, OnEditChange)
END_MESSAGE_MAP()

TEST(ControlTexts, NamesShowAsTheyStandAndEveryChangeIsReported) {
  afx::RegisterDialogTemplate({kTemplate, 0, 0, 200, 100, WS_POPUP | WS_CAPTION, 0, "", "Arial", 10,
                               {
                                   {afx::kStaticClass, kNameId, "", 5, 5, 150, 10, WS_CHILD | WS_VISIBLE | SS_LEFT},
                                   {afx::kEditClass, kEditId, "", 5, 20, 150, 12, WS_CHILD | WS_VISIBLE},
                               }});
  TextDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.shown, "<b>x</b>");
  EXPECT_EQ(dialog.format, Qt::PlainText);
  EXPECT_GT(dialog.literalWidth, 3 * dialog.plainWidth);  // the tags are shown, not applied
  EXPECT_EQ(dialog.changes, 2);
}

}  // namespace
