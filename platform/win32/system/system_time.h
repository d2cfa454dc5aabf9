// SYSTEMTIME and the conversions of a FILETIME (100 ns ticks since
// 1601-01-01 UTC) into one, in UTC or in a time zone's local time. The
// current time zone is the process's (the TZ setting of its environment).
#pragma once

#include "platform/win32/base/win_types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

struct TIME_ZONE_INFORMATION;

// FALSE for a time past the year 30827 (the FILETIME's high bit set).
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// Only the current time zone (`zone` NULL): the UTC time as the local time
// of that zone at that instant.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                     SYSTEMTIME* local);
