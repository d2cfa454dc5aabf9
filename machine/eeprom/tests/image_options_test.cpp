// The options of tamso-eeprom: each option reaches its field of the image,
// and malformed values are refused with a message.
#include "machine/eeprom/tool/image_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine {
namespace {

// Runs argument lists through ParseImageOptions and checks the outcome, either an error text or
// the words that ImageFor builds from the options. Parse lets a test pass a braced list where the
// parser takes a span; the vector lives until the call returns. Tests of valid arguments assert an
// empty error before they build an image.
ParsedImageOptions Parse(std::vector<std::string_view> args) { return ParseImageOptions(args); }

TEST(ImageOptions, OptionsReachTheImage) {
  ParsedImageOptions parsed = Parse({"--part", "93c56", "--mac", "02:AB:cd:00:10:FF", "--rf",
                                     "RfZpx6B02", "--version", "0x104", "--channel-plan", "7",
                                     "--led-type", "4", "out.bin"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.output, "out.bin");
  std::vector<uint16_t> image = ImageFor(parsed.options);
  ASSERT_EQ(image.size(), 128u);
  EXPECT_EQ(image[0x00], 0x5E11);
  // The address goes in two bytes to a word, the first in the low half: 02:AB becomes 0xAB02,
  // CD:00 becomes 0x00CD and 10:FF becomes 0xFF10.
  EXPECT_EQ(image[0x07], 0xAB02);
  EXPECT_EQ(image[0x08], 0x00CD);
  EXPECT_EQ(image[0x09], 0xFF10);
  // The RF type sits in the low four bits, so the rest of the word is masked off. The name
  // RfZpx6B02 must come out as 10.
  EXPECT_EQ(image[0x06] & 0x0F, 10);
  EXPECT_EQ(image[0x1E], 0x104);
  EXPECT_EQ(image[0x17] & 0xFF, 7);
  EXPECT_EQ((image[0x19] >> 5) & 7, 4) << "version 0x104 keeps the flags in word 0x19";
}

TEST(ImageOptions, RfTypeByNumber) {
  ParsedImageOptions parsed = Parse({"--rf", "11", "x.bin"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(ImageFor(parsed.options)[0x06] & 0x0F, 11);
}

TEST(ImageOptions, BlankAndBadSignature) {
  ParsedImageOptions blank = Parse({"--blank", "x.bin"});
  ASSERT_EQ(blank.error, "");
  EXPECT_EQ(ImageFor(blank.options), std::vector<uint16_t>(64, 0xFFFF));
  ParsedImageOptions bad = Parse({"--bad-signature", "x.bin"});
  ASSERT_EQ(bad.error, "");
  // Only the signature word is compared, with the 0x5E11 that a normal image carries in word 0.
  EXPECT_NE(ImageFor(bad.options)[0], 0x5E11);
}

TEST(ImageOptions, MalformedArgumentsAreRefused) {
  // Several cases sit just past a limit: 16 for four bits, 0x10000 for 16 bits, 8 for an LED type
  // of 0-7. In the last one the output is accepted first and the missing value still fails.
  const std::vector<std::vector<std::string_view>> cases = {
      {},                                     // no output
      {"a.bin", "b.bin"},                     // two outputs
      {"--part", "93C86", "x.bin"},           // unknown part
      {"--mac", "02:00:00:00:00", "x.bin"},   // five bytes
      {"--mac", "02-00-00-00-00-01", "x.bin"},
      {"--mac", "0g:00:00:00:00:01", "x.bin"},
      {"--rf", "16", "x.bin"},                // does not fit 4 bits
      {"--rf", "RfUnknown", "x.bin"},
      {"--version", "0x10000", "x.bin"},
      {"--led-type", "8", "x.bin"},
      {"--channel-plan", "-1", "x.bin"},
      {"--frobnicate", "1", "x.bin"},
      {"x.bin", "--rf"},                      // value missing
  };
  for (const auto& args : cases) {
    std::string joined;
    for (auto a : args) joined += std::string(a) + " ";
    EXPECT_NE(Parse(args).error, "") << joined;
  }
}

}  // namespace
}  // namespace machine
