// The supplicant's configuration file: whitespace-separated "key = value"
// triples read in order as the scan "%s = %s" reads them; keys match
// exactly; tokens longer than 79 characters match nothing.
#include "supplicant/eap/eap_entity.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t kMaxToken = 79;
constexpr long kMaxFile = 1 << 20;
}  // namespace

int config_read_value(const char* path, const char* key, char value[80]) {
  if (!path || !key) return -1;
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  std::vector<std::string> tokens;
  std::string token;
  long read = 0;
  for (int c; (c = std::fgetc(file)) != EOF && read < kMaxFile; ++read) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token.push_back(static_cast<char>(c));
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  std::fclose(file);

  // As the scan does: a key token, then "=" (alone or leading the next
  // token), then the value token. Without the "=" the next token is a key.
  for (size_t i = 0; i < tokens.size();) {
    const std::string& k = tokens[i];
    if (i + 1 >= tokens.size() || tokens[i + 1][0] != '=') {
      ++i;
      continue;
    }
    std::string v;
    if (tokens[i + 1].size() > 1) {
      v = tokens[i + 1].substr(1);
      i += 2;
    } else if (i + 2 < tokens.size()) {
      v = tokens[i + 2];
      i += 3;
    } else {
      break;
    }
    if (k.size() <= kMaxToken && v.size() <= kMaxToken && k == key) {
      std::memcpy(value, v.c_str(), v.size() + 1);
      return 0;
    }
  }
  return -1;
}

int eap_get_identity(EapEntity* e, uint8_t** payload, uint32_t* length) {
  std::string network = e->networkName ? std::string(e->networkName).substr(0, 97) : std::string();
  std::string key = network + ":id";
  char value[80];
  if (config_read_value(e->configPath, key.c_str(), value) != 0) {
    std::printf("Could not find identity for network %s\n", network.c_str());
    return -1;
  }
  *length = static_cast<uint32_t>(std::strlen(value));
  *payload = new uint8_t[*length + 1];
  std::memcpy(*payload, value, *length);
  return 0;
}
