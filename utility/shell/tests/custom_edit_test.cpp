// The cell key-entry edit: typing into cells up to 26 while the key is
// hexadecimal and 30 otherwise, the parent told once when it stops being
// hexadecimal, Backspace, Delete and the caret keys, paste (32 digits fill
// the 30 cells; nothing of an older key stays behind a paste), the caret
// cell from a click, keys from the widget, and the separators drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "platform/afx/input/keyboard.h"
#include "utility/shell/controls/custom_edit.h"

namespace {

class EditParent : public CWnd {
 public:
  std::vector<WPARAM> notHex;
  LRESULT OnNotHex(WPARAM wParam, LPARAM) {
    notHex.push_back(wParam);
    return 0;
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditParent, CWnd)
  ON_MESSAGE(CCustomEdit::kNotHexMessage, OnNotHex)
END_MESSAGE_MAP()

class CustomEditTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, "key", WS_POPUP, RECT{0, 0, 440, 40}, nullptr, 0));
    ASSERT_TRUE(edit.CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 420, 24}, &parent, 1300));
  }
  void TearDown() override { parent.DestroyWindow(); }
  void Type(const std::string& text) {
    for (char c : text) edit.SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  std::string Key() const {
    std::string key;
    edit.GetKey(key);
    return key;
  }
  EditParent parent;
  CCustomEdit edit;
};

TEST_F(CustomEditTest, TypingFillsCellsUpToTheLimitOfTheMode) {
  Type("0123456789abcdefABCDEF0123");  // 26 hexadecimal digits
  EXPECT_EQ(edit.m_nCount, 26);
  Type("4");  // a 27th while all are hexadecimal: nothing
  EXPECT_EQ(Key(), "0123456789abcdefABCDEF0123");
  EXPECT_EQ(edit.m_nCaretCell, 25);
  EXPECT_TRUE(edit.IsKeyLengthValid());
  Type("-+ ");  // not letters or digits
  EXPECT_EQ(edit.m_nCount, 26);
  EXPECT_EQ(edit.GetWindowTextString().size(), 60u);
  EXPECT_TRUE(parent.notHex.empty());
}

TEST_F(CustomEditTest, ANonHexCharacterTellsTheParentOnceAndAllowsThirtyCells) {
  Type("12345");
  Type("g");
  ASSERT_EQ(parent.notHex.size(), 1u);
  EXPECT_EQ(parent.notHex[0], 1300u);
  EXPECT_FALSE(edit.m_bHexOnly);
  Type("hijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(edit.m_nCount, 30);
  EXPECT_EQ(Key().size(), 30u);
  EXPECT_EQ(parent.notHex.size(), 1u);
  // A key of ten characters with a non-hexadecimal one is no valid key.
  CCustomEdit other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, WS_CHILD, RECT{0, 0, 420, 24}, &parent, 1301));
  for (char c : std::string("12345678gz")) other.SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
  EXPECT_FALSE(other.IsKeyLengthValid());
  // Deleting the letters makes the key hexadecimal again.
  other.SendMessage(WM_KEYDOWN, VK_BACK, 1);
  other.SendMessage(WM_KEYDOWN, VK_BACK, 1);
  other.SendMessage(WM_CHAR, 'a', 1);
  other.SendMessage(WM_CHAR, 'b', 1);
  EXPECT_TRUE(other.IsKeyLengthValid());
}

TEST_F(CustomEditTest, EditingKeysMoveTheCaretAndDeleteCells) {
  edit.SendMessage(WM_KEYDOWN, VK_BACK, 1);  // in cell 0: nothing
  EXPECT_EQ(edit.m_nCount, 0);
  EXPECT_EQ(edit.m_nCaretCell, 0);
  Type("ABCD");
  edit.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
  edit.SendMessage(WM_KEYDOWN, VK_LEFT, 1);  // before C
  edit.SendMessage(WM_KEYDOWN, VK_BACK, 1);  // B goes
  EXPECT_EQ(Key(), "ACD");
  EXPECT_EQ(edit.m_nCaretCell, 1);
  edit.SendMessage(WM_KEYDOWN, VK_DELETE, 1);  // C goes
  EXPECT_EQ(Key(), "AD");
  Type("9");
  EXPECT_EQ(Key(), "A9D");
  for (int i = 0; i < 10; ++i) edit.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(edit.m_nCaretCell, 3);  // never past the count
  for (int i = 0; i < 10; ++i) edit.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(edit.m_nCaretCell, 0);
  // From the widget: Qt's keys arrive as WM_KEYDOWN and WM_CHAR.
  QKeyEvent end(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(edit.GetWidget(), &end);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
  QApplication::sendEvent(edit.GetWidget(), &letter);
  EXPECT_EQ(Key(), "Af9D");
}

TEST_F(CustomEditTest, PasteFillsFromTheCaretAndLeavesNoOldTail) {
  QApplication::clipboard()->setText("01234567890123456789012345678901");  // 32 digits
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ(edit.m_nCount, 30);
  EXPECT_EQ(edit.m_cells[29], "9");
  EXPECT_EQ(Key(), "01234567890123456789012345");  // 26 in hexadecimal mode
  // A shorter paste over it: nothing of the longer key stays.
  edit.SendMessage(WM_LBUTTONDOWN, 0, MAKELONG(1, 5));  // cell 0
  EXPECT_EQ(edit.m_nCaretCell, 0);
  QApplication::clipboard()->setText("ab-cd");
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ(Key(), "abcd");
  EXPECT_EQ(edit.m_nCount, 4);
  // Ctrl+V pastes as well.
  QApplication::clipboard()->setText("xyz");
  edit.SendMessage(WM_CHAR, 22, 1);
  EXPECT_EQ(Key(), "xyz");
  ASSERT_EQ(parent.notHex.size(), 1u);
}

TEST_F(CustomEditTest, ClicksPlaceTheCaretOnCellsNotPastTheCount) {
  Type("ABCDEF");
  struct Case {
    int x;
    int cell;
  };
  // Each character and the space after it take 7 pixels from x = 1.
  const Case cases[] = {{1, 0}, {8, 0}, {15, 1}, {30, 2}, {43, 3}, {300, 6}};
  for (const Case& c : cases) {
    edit.SendMessage(WM_LBUTTONDOWN, 0, MAKELONG(static_cast<WORD>(c.x), 5));
    EXPECT_EQ(edit.m_nCaretCell, c.cell) << c.x;
  }
  EXPECT_EQ(edit.CellFromPosition(59), 6);  // cell 29, held at the count
}

TEST_F(CustomEditTest, SeparatorsForTheModeInLightGrey) {
  Type("12");
  QImage image = edit.GetWidget()->grab().toImage();
  QDir().mkpath(TAMSO_RENDER_DIR);
  image.save(QString(TAMSO_RENDER_DIR) + "/custom_edit_hex.png");
  auto at = [&](int x, int y) { return afx::ColourRef(image.pixel(x, y)); };
  for (int x : {10, 25, 39, 347}) EXPECT_EQ(at(x, 12), 0xAFAFAFu) << x;
  for (int x : {11, 24, 361, 403}) EXPECT_NE(at(x, 12), 0xAFAFAFu) << x;
  Type("z");
  image = edit.GetWidget()->grab().toImage();
  image.save(QString(TAMSO_RENDER_DIR) + "/custom_edit_text.png");
  for (int x : {361, 375, 389, 403}) EXPECT_EQ(at(x, 12), 0xAFAFAFu) << x;
}

}  // namespace
