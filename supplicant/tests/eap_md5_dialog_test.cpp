// The credentials dialog of EAP-MD5 driven offscreen: the EAP layer asks
// for the credentials on a worker thread as the authentication worker
// does, the test fills in the dialog and ends it as a user would (OK,
// Cancel) or sets the supplicant's stop flag. What was confirmed answers the
// Identity request and the next MD5 challenge, whose value OpenSSL computes
// here from RFC 1994's definition; a cancelled dialog answers nothing.
// Pillow compares the dialog's pictures: a password does not show.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/wnd.h"
#include "platform/kernel/tests/run_folder.h"
#include "supplicant/eapol/eapol_context.h"
#include "supplicant/tests/test_entity.h"
#include "supplicant/shell/eap_md5_dialog.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Entity : tamsoguard_test::TestEntity {
  Entity() : TestEntity(EAP_TYPE_MD5) {}
};

// The dialog's window once it is up (looked for from the user's thread
// while the GUI thread runs it), however long a busy machine takes.
CWnd* WaitForDialog() {
  for (;;) {
    if (HWND found = FindWindowA(nullptr, kEapMd5Caption)) return CWnd::FromHandle(found);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Type(CWnd* dialog, UINT id, const char* text) { dialog->GetDlgItem(id)->SetWindowText(text); }

class EapMd5DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { install_eap_dialogs(); }
  void TearDown() override {
    set_credentials_prompt(nullptr);
    set_notice_handler(nullptr);
  }
};

TEST_F(EapMd5DialogTest, WhatTheUserConfirmsAnswersTheIdentityAndTheChallenge) {
  enum class End { kOk, kCancelButton, kStopFlag };
  struct Case {
    const char* what;
    End end;
    int identityResult;
    Bytes identityReply;
  } cases[] = {
      {"OK: the user name answers the Identity", End::kOk, EAP_RESULT_IDENTITY,
       {2, 7, 0, 10, 1, 'a', 'l', 'i', 'c', 'e'}},
      {"Cancel: the empty identity the dialog started with, so nothing is answered", End::kCancelButton,
       EAP_RESULT_IDENTITY, {}},
      {"the supplicant stops: the dialog ends by itself, nothing is answered", End::kStopFlag,
       EAP_RESULT_CANCELLED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entity entity;
    Bytes reply;
    int result = -100;
    std::atomic<bool> done{false};
    // The authentication worker asks; the GUI thread runs the dialog.
    std::thread worker([&] {
      result = entity.Decode({1, 7, 0, 5, 1}, &reply);
      done = true;
    });
    // The user, on a thread of their own: window calls reach the dialog
    // on the GUI thread.
    bool seen = false, hidden = false, topmost = false;
    std::thread user([&] {
      CWnd* dialog = WaitForDialog();
      if (dialog == nullptr) return;
      seen = true;
      afx::RunOnGuiThread([&] {
        // The password is not shown; the dialog stays over other windows.
        auto* password = qobject_cast<QLineEdit*>(dialog->GetDlgItem(IDC_EAP_PASSWORD)->GetWidget());
        hidden = password != nullptr && password->echoMode() == QLineEdit::Password;
        topmost = (dialog->GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
      });
      Type(dialog, IDC_EAP_USER_NAME, "alice");
      Type(dialog, IDC_EAP_PASSWORD, "s3cret");
      Type(dialog, IDC_EAP_DOMAIN, "CORP");
      if (c.end == End::kOk) dialog->SendMessage(WM_COMMAND, IDOK, 0);
      if (c.end == End::kCancelButton) dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
      if (c.end == End::kStopFlag) entity.cancel = 1;
    });
    EXPECT_TRUE(afx::PumpUntil([&] { return done.load(); }, afx::kNoTimeLimit));
    user.join();
    worker.join();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(topmost);
    EXPECT_EQ(FindWindowA(nullptr, kEapMd5Caption), nullptr);
    EXPECT_EQ(result, c.identityResult);
    EXPECT_EQ(reply, c.identityReply);
    if (c.end != End::kOk) continue;
    // The challenge is answered from the confirmed password without asking
    // again: MD5 over the identifier, the password and the challenge.
    const Bytes challenge = {0x11, 0x22, 0x33, 0x44, 0x55};
    Bytes request = {1, 8, 0, 0, 4, uint8_t(challenge.size())};
    request.insert(request.end(), challenge.begin(), challenge.end());
    request[3] = uint8_t(request.size());
    Bytes hashed = {8};
    hashed.insert(hashed.end(), {'s', '3', 'c', 'r', 'e', 't'});
    hashed.insert(hashed.end(), challenge.begin(), challenge.end());
    uint8_t digest[16];
    unsigned int digestLength = 0;
    ASSERT_EQ(EVP_Digest(hashed.data(), hashed.size(), digest, &digestLength, EVP_md5(), nullptr), 1);
    Bytes expected = {2, 8, 0, 0, 4, 16};
    expected.insert(expected.end(), digest, digest + 16);
    expected.insert(expected.end(), {'a', 'l', 'i', 'c', 'e'});
    expected[3] = uint8_t(expected.size());
    EXPECT_EQ(entity.Decode(request, &reply), 0);
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(FindWindowA(nullptr, kEapMd5Caption), nullptr) << "asked again";
  }
}

}  // namespace

namespace {

// The dialog's picture while it runs, taken on the GUI thread.
QImage Picture(CWnd* dialog) {
  QImage image;
  afx::RunOnGuiThread([&] { image = dialog->GetWidget()->grab().toImage(); });
  return image;
}

TEST_F(EapMd5DialogTest, ThePasswordDoesNotShowOnTheScreen) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  QApplication::setCursorFlashTime(0);  // a caret that does not blink between pictures
  const std::string folder = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/eap_md5_dialog";
  QDir().mkpath(QString::fromStdString(folder));
  Entity entity;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Bytes reply;
    entity.Decode({1, 7, 0, 5, 1}, &reply);
    done = true;
  });
  bool saved = true;
  std::thread user([&] {
    CWnd* dialog = WaitForDialog();
    if (dialog == nullptr) {
      saved = false;
      return;
    }
    // Two passwords of one length, then another user name of the same length.
    Type(dialog, IDC_EAP_USER_NAME, "alice");
    Type(dialog, IDC_EAP_PASSWORD, "s3cret");
    saved = saved && Picture(dialog).save(QString::fromStdString(folder + "/first.png"));
    Type(dialog, IDC_EAP_PASSWORD, "qwerty");
    saved = saved && Picture(dialog).save(QString::fromStdString(folder + "/other_password.png"));
    Type(dialog, IDC_EAP_USER_NAME, "bobby");
    saved = saved && Picture(dialog).save(QString::fromStdString(folder + "/other_user.png"));
    dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(afx::PumpUntil([&] { return done.load(); }, afx::kNoTimeLimit));
  user.join();
  worker.join();
  ASSERT_TRUE(saved);
  // Pillow compares the pictures: the other password leaves the screen as
  // it was, the other user name does not.
  const std::string script = folder + "/compare.py";
  std::ofstream(script) << "import sys\n"
                           "from PIL import Image, ImageChops\n"
                           "d = sys.argv[1]\n"
                           "first = Image.open(d + '/first.png').convert('RGB')\n"
                           "for name in ('other_password', 'other_user'):\n"
                           "    other = Image.open(d + '/' + name + '.png').convert('RGB')\n"
                           "    same = other.size == first.size and ImageChops.difference(first, other).getbbox() is None\n"
                           "    print(name, 'same' if same else 'different')\n";
  std::string output;
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + folder + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) output += line;
  pclose(pipe);
  EXPECT_EQ(output, "other_password same\nother_user different\n");
}

}  // namespace
