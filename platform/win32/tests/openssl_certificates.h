// Test helper: certificates made by the openssl program, and the SHA-1
// thumbprint openssl gives a certificate file, as lower-case hex digits.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace win32_testing {

// What a shell command printed on its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// A self-signed P-256 certificate for the common name `name`, valid 30
// days: its key in `at`.key, the certificate in `at`.pem. False when
// openssl could not make it.
inline bool MakeSelfSignedCertificate(const std::string& at, const std::string& name) {
  return std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + at +
                      ".key' -out '" + at + ".pem' -subj '/CN=" + name + "' -days 30 2>/dev/null")
                         .c_str()) == 0;
}

// openssl's "SHA1 Fingerprint=AB:CD:..." of the PEM file, as "abcd...".
inline std::string OpensslThumbprint(const std::string& pem) {
  const std::string line = CommandOutput("openssl x509 -in '" + pem + "' -noout -fingerprint -sha1");
  std::string hex;
  for (char c : line.substr(line.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
  return hex;
}

}  // namespace win32_testing
