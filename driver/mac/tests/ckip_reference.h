// The second CKIP implementation (ckip_reference.py, written in Python
// from the protocol's description) run over case lines, one answer a
// line. The test defines TAMSO_CKIP_REFERENCE as the script's path.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/mac/tests/cipher_test_support.h"

inline std::string HexText(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

inline std::vector<std::string> Reference(const std::vector<std::string>& cases) {
  const std::string input = ::testing::TempDir() + "ckip_cases_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(input);
    for (const std::string& c : cases) out << c << "\n";
  }
  const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = std::string(python) + " " + TAMSO_CKIP_REFERENCE + " " + input;
  std::vector<std::string> lines;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p)) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines.push_back(line);
    }
    EXPECT_EQ(pclose(p), 0);
  }
  std::remove(input.c_str());
  return lines;
}
