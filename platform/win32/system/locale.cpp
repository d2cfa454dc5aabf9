// GetThreadLocale over the POSIX locale environment: the language and
// territory of the locale name are looked up in a table of Windows locale
// identifiers (primary language in bits 0-9, sublanguage in bits 10-15).
#include "platform/win32/system/locale.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr LCID kEnglishUnitedStates = 0x0409;

struct LocaleRow {
  const char* language;   // ISO 639 code
  const char* territory;  // ISO 3166 code, nullptr for the language's default
  LCID id;
};

// Territory-specific rows come before the language's default row.
constexpr LocaleRow kLocaleTable[] = {
    {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"en", nullptr, 0x0409},
    {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"fr", nullptr, 0x040C},
    {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", nullptr, 0x0407},
    {"ja", nullptr, 0x0411},
    {"ko", nullptr, 0x0412},
    {"es", "MX", 0x080A}, {"es", nullptr, 0x0C0A},
    {"nl", "BE", 0x0813}, {"nl", nullptr, 0x0413},
    {"it", "CH", 0x0810}, {"it", nullptr, 0x0410},
    {"zh", "TW", 0x0404}, {"zh", "CN", 0x0804}, {"zh", "HK", 0x0C04},
    {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404}, {"zh", nullptr, 0x0804},
    {"pt", "BR", 0x0416}, {"pt", nullptr, 0x0816},
    {"ar", nullptr, 0x0401}, {"bg", nullptr, 0x0402}, {"ca", nullptr, 0x0403},
    {"cs", nullptr, 0x0405}, {"da", nullptr, 0x0406}, {"el", nullptr, 0x0408},
    {"fi", nullptr, 0x040B}, {"he", nullptr, 0x040D}, {"hu", nullptr, 0x040E},
    {"is", nullptr, 0x040F}, {"nb", nullptr, 0x0414}, {"no", nullptr, 0x0414},
    {"pl", nullptr, 0x0415}, {"ro", nullptr, 0x0418}, {"ru", nullptr, 0x0419},
    {"hr", nullptr, 0x041A}, {"sk", nullptr, 0x041B}, {"sv", nullptr, 0x041D},
    {"th", nullptr, 0x041E}, {"tr", nullptr, 0x041F}, {"uk", nullptr, 0x0422},
};

}  // namespace

namespace win32 {

LCID LocaleIdFromPosixName(const std::string& name) {
  // language[_territory][.codeset][@modifier]
  std::string base = name.substr(0, name.find_first_of(".@"));
  std::string language = base.substr(0, base.find('_'));
  std::string territory = base.find('_') == std::string::npos ? "" : base.substr(base.find('_') + 1);
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const LocaleRow& row : kLocaleTable) {
    if (language != row.language) continue;
    if (row.territory == nullptr || territory == row.territory) return row.id;
  }
  return kEnglishUnitedStates;
}

}  // namespace win32

LCID GetThreadLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return win32::LocaleIdFromPosixName(value);
  }
  return kEnglishUnitedStates;
}
