// Fuzz target: Tamsoguard's configuration file is text its user writes.
// Each input is the whole file; the identity of a network and the
// certificate, key, root and server settings of an EAP-TLS session are
// read from it. A value read always ends within the 80 characters of its
// buffer, and nothing past a buffer is written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "supplicant/eap/eap_entity.h"
#include "supplicant/tls/eap_tls.h"

namespace {

const std::string& ConfigPath() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& path = *[] {
    char pattern[] = "/tmp/tamso-config-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(ConfigPath().c_str()); });
    return new std::string(pattern);
  }();
  return path;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ConfigPath();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

  for (const char* key : {"office:id", "net:id", "office:cert", "office:server", "=", ""}) {
    // The buffer of 80 and a guard behind it.
    char value[81];
    std::memset(value, '#', sizeof value);
    if (config_read_value(path.c_str(), key, value) == 0) Check(std::memchr(value, '\0', 80) != nullptr);
    Check(value[80] == '#');
  }

  EapEntity entity{};
  entity.configPath = path.c_str();
  entity.networkName = "office";
  uint8_t* identity = nullptr;
  uint32_t length = 0;
  if (eap_get_identity(&entity, &identity, &length) == 0) {
    Check(length < 80);
    delete[] identity;
  }

  EapTlsSession session;
  session.configPath = path.c_str();
  session.networkName = "office";
  if (eaptls_start_session(&session) == 0)
    Check(std::strlen(session.certPath) < 80 && std::strlen(session.keyPath) < 80 &&
          std::strlen(session.rootPath) < 80 && std::strlen(session.serverName) < 80);
  return 0;
}
