/*
 * Breaks tick counts down into calendar fields by integer arithmetic on signed seconds since 1970.
 * Both public calls end in FromSeconds, which splits off the days and has CivilFromDays turn them
 * into a date. The local conversion first rebuilds the seconds from the UTC fields with
 * DaysFromCivil, then takes only the zone's offset from localtime_r.
 */
#include "platform/win32/system/system_time.h"

#include <ctime>
#include <cstdint>

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsTo1970 = 11644473600;

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 0000-03-01: in years that begin in March the leap day comes last. Day 0 becomes
  // 719468, which is era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10: January 1 of
  // 1969 + 1.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  year = static_cast<int64_t>(yearOfEra) + era * 400;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
}

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // January and February belong to the year before, matching the March-based years of
  // CivilFromDays.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Seconds since 1970 and milliseconds of the broken-down time.
SYSTEMTIME FromSeconds(int64_t seconds, WORD milliseconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Division truncates toward zero, so second -1 gives day 0 and rest -1; this makes it day -1 and
  // rest 86399.
  if (rest < 0) rest += 86400, --days;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  // days % 7 lies between -6 and 6, so adding 11 (4 for Thursday plus 7) keeps the sum positive:
  // day -1 gives 10 % 7 = 3, Wednesday.
  t.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<WORD>(rest / 3600);
  t.wMinute = static_cast<WORD>(rest / 60 % 60);
  t.wSecond = static_cast<WORD>(rest % 60);
  t.wMilliseconds = milliseconds;
  return t;
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (fileTime == nullptr || systemTime == nullptr || (fileTime->dwHighDateTime & 0x80000000u) != 0) return FALSE;
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) |
                                             fileTime->dwLowDateTime);
  *systemTime = FromSeconds(ticks / kTicksPerSecond - kSecondsTo1970,
                            static_cast<WORD>(ticks % kTicksPerSecond / 10000));
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                     SYSTEMTIME* local) {
  if (zone != nullptr || universal == nullptr || local == nullptr) return FALSE;
  const int64_t seconds = DaysFromCivil(universal->wYear, universal->wMonth, universal->wDay) * 86400 +
                          universal->wHour * 3600 + universal->wMinute * 60 + universal->wSecond;
  // The zone's offset at that instant; an instant a time_t cannot hold
  // (a 32-bit one past 2038) takes the offset of the nearest it can.
  int64_t probe = seconds;
  if (sizeof(time_t) < 8) probe = probe > INT32_MAX ? INT32_MAX : probe < INT32_MIN ? INT32_MIN : probe;
  const time_t when = static_cast<time_t>(probe);
  struct tm parts {};
  if (localtime_r(&when, &parts) == nullptr) return FALSE;
  *local = FromSeconds(seconds + parts.tm_gmtoff, universal->wMilliseconds);
  return TRUE;
}
