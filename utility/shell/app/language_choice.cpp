// The language table; see language_choice.h. English and the five other
// European languages share one module file; their index still differs.
#include "utility/shell/app/language_choice.h"

#include "platform/win32/system/locale.h"
#include "utility/shell/app/utility_globals.h"

namespace {

constexpr WORD kChinese = 4;
constexpr WORD kSublanguageTraditional = 1;
constexpr WORD kSublanguageSimplified = 2;

struct LanguageRow {
  WORD primary;
  LanguageChoice choice;
};

// Chinese has no row because its module depends on the sublanguage, which this table does not
// hold.
constexpr LanguageRow kLanguages[] = {
    {9, {kLanguageEnglish, kEnglishModuleFile}},   {12, {kLanguageFrench, kEnglishModuleFile}},
    {7, {kLanguageGerman, kEnglishModuleFile}},    {17, {kLanguageJapanese, kJapaneseModuleFile}},
    {18, {kLanguageKorean, kKoreanModuleFile}},    {10, {kLanguageSpanish, kEnglishModuleFile}},
    {19, {kLanguageDutch, kEnglishModuleFile}},    {16, {kLanguageItalian, kEnglishModuleFile}},
};

}  // namespace

// Splits the identifier into its low 10 bits (primary) and the bits above (sublanguage): 0x0404
// gives 4 and 1, Traditional Chinese. The returned file name points to a static constant, so the
// caller must not free it.
LanguageChoice ChooseLanguage(LANGID language) {
  const WORD primary = PRIMARYLANGID(language);
  const WORD sub = SUBLANGID(language);
  if (primary == kChinese) {
    if (sub == kSublanguageTraditional) return {kLanguageTraditionalChinese, kTraditionalChineseModuleFile};
    if (sub == kSublanguageSimplified) return {kLanguageSimplifiedChinese, kSimplifiedChineseModuleFile};
    // Any other Chinese sublanguage, such as 3 from 0x0C04, gets English.
    return {kLanguageEnglish, kEnglishModuleFile};
  }
  // The sublanguage is ignored here: 0x040C and 0x0C0C both have primary 12, French.
  for (const LanguageRow& row : kLanguages)
    if (row.primary == primary) return row.choice;
  return {kLanguageEnglish, kEnglishModuleFile};
}
