// The WEP keys from a pass phrase against the judge wep_key_judge.py, for a
// table of pass phrases (empty, short, exactly and beyond 64 characters,
// characters from 0x80 upward) and every key index: the 64-bit seed takes
// each character sign-extended, so from 0x80 upward the keys differ from
// the byte-wise method of the adapter library and agree with it otherwise;
// the empty pass phrase also against the MD5 digest of 64 zero bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <filesystem>
#include <vector>

#include "platform/kernel/tests/run_folder.h"
#include "utility/profiles/wep_key_generator.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// The judge's line for each pass phrase.
std::vector<std::string> Judge(const std::vector<std::string>& phrases) {
  const std::string input = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/wep_key_phrases.txt";
  {
    std::ofstream out(input);
    for (const std::string& p : phrases) out << Hex(p) << "\n";
  }
  const std::string command = "/usr/bin/python3 '" + std::string(TAMSO_SOURCE_DIR) +
                              "/utility/profiles/tests/wep_key_judge.py' < '" + input + "'";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    lines.push_back(text);
  }
  pclose(pipe);
  return lines;
}

TEST(WepKeyGenerator, KeysMatchTheJudge) {
  const std::vector<std::string> phrases = {
      "",
      "a",
      "secret",
      "The quick brown fox",
      std::string(64, 'k'),
      std::string(63, 'x') + "yz",  // 65 characters: the 128-bit key uses the first 64
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()_+",
      "\xe9t\xe9",  // characters from 0x80 upward
      "\xff\x80\x7f\x01 pass",
  };
  const std::vector<std::string> judged = Judge(phrases);
  ASSERT_EQ(judged.size(), phrases.size()) << "the judge did not answer";
  const CWepKeyGenerator generator;
  for (size_t i = 0; i < phrases.size(); ++i) {
    SCOPED_TRACE("pass phrase " + Hex(phrases[i]));
    char key128[CWepKeyGenerator::kKey128Text];
    EXPECT_TRUE(generator.MakeKey128(phrases[i].c_str(), key128));
    std::string ours = key128;
    EXPECT_EQ(ours.size(), 26u);
    for (int index : {0, 1, 2, 3}) {
      char key64[CWepKeyGenerator::kKey64Text];
      EXPECT_TRUE(generator.MakeKey64(phrases[i].c_str(), key64, index));
      EXPECT_EQ(std::string(key64).size(), 10u);
      ours += " " + std::string(key64);
    }
    // The judge's line: the 128-bit key, our four 64-bit keys, then the
    // four of the byte-wise seed.
    std::istringstream fields(judged[i]);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    ASSERT_EQ(words.size(), 9u);
    std::string expected = words[0];
    for (int k = 1; k <= 4; ++k) expected += " " + words[k];
    EXPECT_EQ(ours, expected);
    bool high = false;
    for (unsigned char c : phrases[i]) high = high || c >= 0x80;
    const bool sameAsBytewise = std::equal(words.begin() + 1, words.begin() + 5, words.begin() + 5);
    EXPECT_EQ(sameAsBytewise, !high);
  }
}

// Index 3 and any index outside 0 to 3 give the fourth key; the empty pass
// phrase's 128-bit key is the first 13 bytes of MD5(64 zero bytes), as
// `openssl md5` gives it (3b5d3c7d207e37dceeedd301e35e2e58).
TEST(WepKeyGenerator, FourthKeyForOtherIndexesAndTheEmptyPassPhrase) {
  const CWepKeyGenerator generator;
  char fourth[CWepKeyGenerator::kKey64Text], other[CWepKeyGenerator::kKey64Text];
  generator.MakeKey64("network", fourth, 3);
  for (int index : {7, 4, -1, 1000}) {
    SCOPED_TRACE(index);
    generator.MakeKey64("network", other, index);
    EXPECT_STREQ(other, fourth);
  }
  char first[CWepKeyGenerator::kKey64Text];
  generator.MakeKey64("network", first, 0);
  EXPECT_STRNE(first, fourth);
  char key128[CWepKeyGenerator::kKey128Text];
  generator.MakeKey128("", key128);
  EXPECT_STREQ(key128, "3b5d3c7d207e37dceeedd301e3");
}

}  // namespace
