// FILETIMEs broken down in UTC and in a time zone's local time, judged by
// coreutils' date for the same instants.
#include "platform/win32/system/system_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/win32/tests/openssl_certificates.h"

namespace {

constexpr int64_t kSecondsTo1970 = 11644473600;

FILETIME FileTimeOf(int64_t unixSeconds, int milliseconds = 0) {
  // The sum must not be negative, or the cast would wrap: -kSecondsTo1970 is the earliest instant
  // and gives tick 0.
  const uint64_t ticks = uint64_t(unixSeconds + kSecondsTo1970) * 10000000ull + uint64_t(milliseconds) * 10000ull;
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

std::string Text(const SYSTEMTIME& t) {
  char text[64];
  // The weekday is printed as a number, as %w does in DateSays, so that the two texts compare
  // equal.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wDayOfWeek,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

std::string DateSays(const std::string& zone, int64_t unixSeconds) {
  std::string line = win32_testing::CommandOutput("TZ='" + zone + "' date -d @" + std::to_string(unixSeconds) +
                                                  " '+%Y-%m-%d %w %H:%M:%S'");
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST(SystemTimeTest, FileTimesBreakDownAsDateSays) {
  // An empty answer for the epoch means that the program could not be run, not that the conversion
  // is wrong.
  if (DateSays("UTC0", 0).empty()) GTEST_SKIP() << "no date program";
  // The first FILETIME, before 1970, the epoch, a leap day, past 2038.
  const int64_t instants[] = {-kSecondsTo1970, -2208988800, 0, 951782400 + 86399, 1107259200, 4102444800 + 3723};
  // POSIX zone strings count westward, so XST-13 is 13 hours ahead of UTC and often on the next
  // day; the third zone has daylight saving time.
  for (const char* zone : {"UTC0", "XST-13", "EST5EDT,M3.2.0,M11.1.0"}) {
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ again by itself, so each change is followed by tzset.
    tzset();
    for (int64_t at : instants) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(at));
      const FILETIME file = FileTimeOf(at, 250);
      SYSTEMTIME universal{}, local{};
      ASSERT_TRUE(FileTimeToSystemTime(&file, &universal));
      // Ticks count from 1601, so the milliseconds stay positive for instants before 1970 too.
      EXPECT_EQ(universal.wMilliseconds, 250);
      EXPECT_EQ(Text(universal), DateSays("UTC0", at));
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local));
      // A 32-bit time_t takes the zone's offset of its last second past 2038.
      if (sizeof(time_t) >= 8 || (at > INT32_MIN && at < INT32_MAX)) EXPECT_EQ(Text(local), DateSays(zone, at));
      EXPECT_EQ(local.wMilliseconds, 250);
    }
  }
  unsetenv("TZ");
  tzset();
  // The smallest tick count with the high bit set, and so the first one refused.
  const FILETIME past{0, 0x80000000u};
  SYSTEMTIME t{};
  EXPECT_FALSE(FileTimeToSystemTime(&past, &t));
}

}  // namespace
