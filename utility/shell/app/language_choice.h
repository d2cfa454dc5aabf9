// The language of the user interface: from the primary language and
// sublanguage of the thread locale, the language index and the file name of
// the resource module that holds the texts.
#pragma once

#include "platform/win32/base/win_types.h"

struct LanguageChoice {
  int index;
  const char* moduleFile;
};

inline constexpr char kEnglishModuleFile[] = "TamsoviewDLL.dll";
inline constexpr char kJapaneseModuleFile[] = "TamsoviewJAPDLL.dll";
inline constexpr char kKoreanModuleFile[] = "TamsoviewKORDLL.dll";
inline constexpr char kTraditionalChineseModuleFile[] = "TamsoviewTCHDLL.dll";
inline constexpr char kSimplifiedChineseModuleFile[] = "TamsoviewSCHDLL.dll";

LanguageChoice ChooseLanguage(LANGID language);
