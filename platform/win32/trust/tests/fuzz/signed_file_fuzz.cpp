// Fuzz target: a downloaded setup program is checked for its signature
// block before it runs, and the download is whatever the server sent. Each
// input is such a file on drive C of a machine whose stores trust the
// publisher of the seeds; the check answers one of its results and never
// crashes or reads past the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/base/wide_strings.h"
#include "platform/win32/tests/fuzz_machine_root.h"
#include "platform/win32/trust/wintrust.h"

namespace {

namespace fs = std::filesystem;

// The machine root, with the seeds' root certificate and publisher in the
// local machine's stores; removed at exit.
const fs::path& Root() {
  return FuzzMachineRoot("signed-file-fuzz", [](const fs::path& root) {
    const fs::path stores = root / "certificates" / "local_machine";
    fs::create_directories(stores / "ROOT");
    fs::create_directories(stores / "TrustedPublisher");
    fs::create_directories(root / "drive_c");
    fs::copy_file(fs::path(TAMSO_TRUST_FUZZ_STORES) / "root.pem", stores / "ROOT" / "root.pem");
    fs::copy_file(fs::path(TAMSO_TRUST_FUZZ_STORES) / "publisher.pem", stores / "TrustedPublisher" / "publisher.pem");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = Root() / "drive_c" / "setup.exe";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const std::u16string path = win32::Widen("C:\\setup.exe");
  WINTRUST_FILE_INFO info{sizeof(WINTRUST_FILE_INFO), path.c_str(), nullptr, nullptr};
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NONE;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &info;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  switch (WinVerifyTrust(nullptr, &action, &trust)) {
    case 0:
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_BAD_DIGEST:
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_EXPIRED:
    case CERT_E_WRONG_USAGE:
    case TRUST_E_SUBJECT_NOT_TRUSTED:
      break;
    default:
      std::abort();
  }
  return 0;
}
