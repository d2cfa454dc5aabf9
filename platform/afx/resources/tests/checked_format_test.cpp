// The checked formatter: a format whose conversions match its arguments
// gives what the C library's printf gives; one that does not is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/afx/resources/checked_format.h"

namespace {

TEST(CheckedFormatTest, MatchingFormatsRenderAsPrintfDoes) {
  char expected[256];
  std::string out;

  std::snprintf(expected, sizeof expected, "SSID: %s\nSpeed: %u Mbit/s\nSignal: %s", "home", 54u, "Good");
  ASSERT_TRUE(afx::FormatChecked(&out, "SSID: %s\nSpeed: %u Mbit/s\nSignal: %s", "home", 54u, std::string("Good")));
  EXPECT_EQ(out, expected);

  std::snprintf(expected, sizeof expected, "%-8s|%5d|%04X|%c|%.2f|100%%|%.3s", "ab", -42, 0xBEEFu, 'x', 2.5, "abcdef");
  ASSERT_TRUE(afx::FormatChecked(&out, "%-8s|%5d|%04X|%c|%.2f|100%%|%.3s", "ab", -42, 0xBEEFu, 'x', 2.5, "abcdef"));
  EXPECT_EQ(out, expected);

  // Length modifiers of the format do not decide how an argument is read.
  std::snprintf(expected, sizeof expected, "%ld %lu", 70000L, 4000000000UL);
  ASSERT_TRUE(afx::FormatChecked(&out, "%ld %lu", 70000, 4000000000U));
  EXPECT_EQ(out, expected);
}

TEST(CheckedFormatTest, MismatchedFormatsAreRefused) {
  const struct {
    const char* format;
    const char* why;
  } refused[] = {
      {"%s %s", "one argument missing"},
      {"%s", "a number where a text is wanted"},  // given 5 below
      {"%n", "writes through an argument"},
      {"%p", "prints an address"},
      {"%*d", "a width taken from the arguments"},
      {"%d %d", "one argument too many or too few"},
      {"trailing %", "an incomplete conversion"},
      {"%1000d", "a width beyond any text"},
  };
  for (const auto& row : refused) {
    std::string out = "stale";
    EXPECT_FALSE(afx::FormatChecked(&out, row.format, 5)) << row.why;
    EXPECT_TRUE(out.empty()) << row.why;
  }
  std::string out;
  EXPECT_FALSE(afx::FormatChecked(&out, "%d", "text")) << "a text where a number is wanted";
  EXPECT_FALSE(afx::FormatChecked(&out, "no conversion", 1)) << "an argument the format does not take";
  EXPECT_TRUE(afx::FormatChecked(&out, "no conversion"));
  EXPECT_EQ(out, "no conversion");
}

}  // namespace
