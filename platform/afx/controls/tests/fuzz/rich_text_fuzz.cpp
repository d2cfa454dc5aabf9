// Fuzz target: the Rich Text Format reader over any bytes (tip texts carry
// names heard over the air).
#include <stdlib.h>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/afx/controls/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "rich_text_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  QTextDocument doc;
  QTextCursor cursor(&doc);
  // As a document whatever the bytes begin with, and as they stand.
  afx::ReadRichText("{\\rtf1 " + std::string(reinterpret_cast<const char*>(data), size), cursor, QTextCharFormat());
  afx::ReadRichText(std::string(reinterpret_cast<const char*>(data), size), cursor, QTextCharFormat());
  return 0;
}
