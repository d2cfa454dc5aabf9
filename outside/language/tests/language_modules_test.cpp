// The language modules: each loads by the file name Tamsoview asks for and
// carries the texts of the main window; every format takes exactly the
// arguments the program gives it, and no other text holds a conversion.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/afx/resources/checked_format.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/resources/string_resources.h"

namespace {

const char* const kModules[] = {"TamsoviewDLL.dll", "TamsoviewJAPDLL.dll", "TamsoviewKORDLL.dll",
                                "TamsoviewTCHDLL.dll", "TamsoviewSCHDLL.dll"};

TEST(LanguageModulesTest, EachModuleLoadsByNameAndCarriesTheStartupTexts) {
  for (const char* name : kModules) {
    SCOPED_TRACE(name);
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr);
    char text[256];
    for (UINT id : {2163u, 2193u, 2268u}) EXPECT_GT(LoadStringA(module, id, text, sizeof text), 0) << id;
    // Ids outside the table load as empty texts.
    EXPECT_EQ(LoadStringA(module, 1999, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    FreeLibrary(module);
  }
}

TEST(LanguageModulesTest, FormatsTakeTheProgramsArgumentsAndOtherTextsNone) {
  HMODULE module = LoadLibraryA("TamsoviewDLL.dll");
  ASSERT_NE(module, nullptr);
  auto table = win32::ProcAddress<StringResourcesFn>(module, kStringResourcesExport);
  ASSERT_NE(table, nullptr);
  std::string out;
  // The formats and what the program passes them.
  const struct {
    UINT id;
    bool (*format)(const char* f, std::string* out);
  } formats[] = {
      {2105, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "1.0.0.0"); }},
      {2203, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "a", "b", "c", "d", "e"); }},
      {2204, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "a", "b", "c", "d"); }},
      {2205, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "Connect"); }},
      {2207, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "home"); }},
      {2215, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "home", 54u, "Good"); }},
      {2301, [](const char* f, std::string* o) { return afx::FormatChecked(o, f, "home", 54u, "Good"); }},
  };
  std::set<UINT> formatIds;
  for (const auto& f : formats) {
    formatIds.insert(f.id);
    const char* text = win32::FindStringResource(module, f.id);
    ASSERT_NE(text, nullptr) << f.id;
    EXPECT_TRUE(f.format(text, &out)) << f.id << ": " << text;
  }
  // 2236 is an argument (the unit after a number), never a format.
  formatIds.insert(2236);
  int count = 0;
  for (const StringResource* row = table(); row->id != 0; ++row, ++count) {
    EXPECT_GE(row->id, 2000u);
    EXPECT_LE(row->id, 2308u);
    if (formatIds.count(row->id) == 0) {
      EXPECT_TRUE(afx::FormatChecked(&out, row->text)) << row->id << ": " << row->text;
    }
  }
  EXPECT_GT(count, 250);
  FreeLibrary(module);
}

}  // namespace
