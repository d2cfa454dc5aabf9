// Entry of the GUI tests: Qt's offscreen platform, one QApplication for the
// whole run, and a private per-user folder for the window sockets so that
// test processes running side by side do not see each other's windows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char folder[] = "/tmp/tamso-gui-test-XXXXXX";
  if (mkdtemp(folder) != nullptr) setenv("XDG_RUNTIME_DIR", folder, 1);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const std::string cleanup = std::string("rm -rf '") + folder + "'";
  if (system(cleanup.c_str()) != 0) return result == 0 ? 1 : result;
  return result;
}
