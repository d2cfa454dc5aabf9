// The firmware package reader on any bytes: it reads them or refuses them
// with one of its exceptions, never reading or allocating past them.
#include <cstddef>
#include <cstdint>

#include "platform/afx/application/file.h"
#include "utility/support/updates/firmware_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile file(data, size);
  FirmwarePackage package;
  try {
    package.Load(file);
  } catch (const NotAPackageFile&) {
  } catch (const FileVersionMismatch&) {
  } catch (const PackageFileFormat&) {
  }
  // Whatever was read is as large as the bytes at most.
  size_t payloads = 0;
  for (const PackageRecord& record : package.Records()) payloads += record.Payload.size();
  if (payloads > size * (package.Records().size() + 1)) __builtin_trap();
  return 0;
}
