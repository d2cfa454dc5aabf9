// Fuzz target of the tip files' reading: any bytes as a tip file give each
// section's lines through the profile call and its values without a fault;
// the call keeps to its buffer and ends it with two NULs, and no value
// holds an "=" or runs past the buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/win32/files/profile_files.h"
#include "utility/shell/status_page/connection_tips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tip_file_fuzz_" + std::to_string(getpid()) + ".ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  for (int section : {0, 1, 10, 21, 100}) {
    char buffer[kTipSectionBytes + 8];
    std::memset(buffer, 0x55, sizeof buffer);
    const DWORD length = GetPrivateProfileSectionA(TipSectionName(section).c_str(), buffer, kTipSectionBytes, path.c_str());
    if (length > kTipSectionBytes - 2) std::abort();
    for (size_t i = kTipSectionBytes; i < sizeof buffer; ++i)
      if (static_cast<unsigned char>(buffer[i]) != 0x55) std::abort();
    if (buffer[length] != '\0' || (length > 0 && buffer[length - 1] != '\0' && length != kTipSectionBytes - 2))
      std::abort();
    for (const std::string& value : TipValues(buffer, kTipSectionBytes)) {
      if (value.find('=') != std::string::npos || value.size() >= kTipSectionBytes) std::abort();
    }
  }
  return 0;
}
