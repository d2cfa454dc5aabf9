// Test helper: one client_api_probe process (the client API called as
// the utility calls it, on a running machine), driven line by line: a
// command written to it, its one answer line read back; and the search of
// what the run left behind for secrets in the clear.
#pragma once

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "adapterlib/tests/line_probe.h"
#include "platform/win32/tests/card_interface_id.h"

namespace tamsolib_test {

namespace fs = std::filesystem;

// One client_api_probe process on the machine under `root`. `log`: where
// the library's diagnostic lines go (none: nowhere).
class Probe : public LineProbe {
 public:
  explicit Probe(const fs::path& root, const fs::path& log = {})
      : LineProbe(TAMSO_CLIENT_API_PROBE, Environment(root, log)) {}

 private:
  static std::vector<std::string> Environment(const fs::path& root, const fs::path& log) {
    std::vector<std::string> environment = {"TAMSO_MACHINE_ROOT=" + root.string()};
    // The library prints its diagnostic lines only when asked to.
    if (!log.empty()) {
      environment.push_back("TAMSO_PROBE_LOG=" + log.string());
      environment.push_back("TAMSO_TAMSOLIB_TRACE=1");
    }
    return environment;
  }
};

// The bytes of a file, as text (it may hold anything).
inline std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

inline std::string HexOf(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

inline std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where a secret could be left in the clear, by name: the texts given, and
// every file under the machine's root (its registry among them) but
// `skip` (the capture of the air, whose protected frames tshark judges).
using Places = std::vector<std::pair<std::string, std::string>>;
inline Places PlacesUnder(const fs::path& root, Places places, const fs::path& skip = {}) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path() != skip) places.emplace_back(entry.path(), FileBytes(entry.path()));
  return places;
}

// The driver's event ring as the probe's "events" answers it: its bytes,
// and the count of events the driver logged (so that a search of it is
// not a search of nothing).
inline std::pair<std::string, unsigned long> EventRing(const std::string& answer) {
  std::istringstream in(answer);
  std::string word, hex;
  unsigned long total = 0;
  in >> word >> total >> hex;
  std::string bytes;
  for (size_t i = 0; word == "events" && hex != "-" && i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return {bytes, word == "events" ? total : 0};
}

// None of the secrets in any of the places: not as their bytes, nor as
// hexadecimal text of either case.
inline void ExpectNoSecretIn(const std::vector<std::string>& secrets, const Places& places) {
  for (const std::string& secret : secrets) {
    const std::string hex = HexOf(secret);
    std::string upper = hex;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [where, bytes] : places) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << "secret " << hex << " in " << where;
      EXPECT_EQ(bytes.find(hex), std::string::npos) << "secret " << hex << " (hex) in " << where;
      EXPECT_EQ(bytes.find(upper), std::string::npos) << "secret " << hex << " (hex) in " << where;
    }
  }
}

using win32_testing::CardInterfaceId;

}  // namespace tamsolib_test
