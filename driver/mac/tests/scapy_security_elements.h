// The peer WPA and RSN element bodies that scapy_security_elements.py has
// scapy build, by name; empty when scapy is not available to
// /usr/bin/python3. The test defines TAMSO_SCAPY_ELEMENTS as the script's
// path.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "driver/mac/tests/cipher_test_support.h"

inline const std::map<std::string, Bytes>& ScapySecurityElements() {
  static const std::map<std::string, Bytes> elements = [] {
    std::map<std::string, Bytes> out;
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " " + TAMSO_SCAPY_ELEMENTS;
    if (FILE* p = popen(command.c_str(), "r")) {
      char line[1024];
      while (std::fgets(line, sizeof line, p)) {
        std::string text = line;
        const size_t space = text.find(' ');
        if (space == std::string::npos) continue;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        out[text.substr(0, space)] = Hex(text.substr(space + 1));
      }
      pclose(p);
    }
    return out;
  }();
  return elements;
}
