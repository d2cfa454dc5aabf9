// The driver's event log saved to a file, and the EEPROM bytes of the chip
// family's USB device through its three vendor OIDs.
//
// The header's record-byte count is the count of bytes the file holds
// behind it (the reply's, limited to what the query buffer could carry),
// so that a reader never looks past the file's end.
#include "adapterlib/status/event_log_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/driver/oid_request.h"
#include "adapterlib/sdk/sdk_glue.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/win32/files/files.h"
#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {
namespace {

// The chip family's USB device (configuration value), as its ComponentId
// begins.
constexpr const char* kUsbDeviceId = "USB\\VID_7A5C&PID_6A08";
constexpr uint32_t kEepromReadValue = 0xFFFFFFFF;
constexpr uint32_t kEepromReadDone = 13, kEepromWriteDone = 14;
constexpr int kEepromPolls = 2001;

bool IsUsbDevice() {
  const size_t n = std::strlen(kUsbDeviceId);
  for (const char* p = g_ComponentId21; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && std::toupper(static_cast<unsigned char>(p[i])) == kUsbDeviceId[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

uint32_t WordAt(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The request, then the result polled every millisecond until done; the
// result's value word, or nothing when the operation is not reported done.
bool EepromOperation(uint32_t oid, uint32_t address, uint32_t value, uint32_t done, uint32_t* result) {
  const uint32_t request[3] = {address, 1, value};
  uint32_t copy[3];
  std::memcpy(copy, request, sizeof copy);
  SdkRequestOid(1, oid, copy, sizeof copy);
  for (int poll = 0; poll < kEepromPolls; ++poll) {
    uint8_t reply[16] = {};
    SdkRequestOid(0, OID_ZX_EEPROM_RESULT, reply, sizeof reply);
    if (WordAt(reply) != 0) {
      *result = WordAt(reply + 12);
      return WordAt(reply + 4) == done;
    }
    Sleep(1);
  }
  return false;
}

}  // namespace

std::vector<uint8_t> EventLogFileBytes(const uint8_t* reply, size_t length) {
  EventLogReplyHeader header;
  if (reply == nullptr || length < sizeof header) return {};
  std::memcpy(&header, reply, sizeof header);
  const size_t room = length - sizeof header;
  if (header.RecordBytes > room) header.RecordBytes = static_cast<uint32_t>(room);
  std::vector<uint8_t> bytes(sizeof header + header.RecordBytes);
  std::memcpy(bytes.data(), &header, sizeof header);
  const uint8_t* records = reply + sizeof header;
  for (size_t i = 0; i < header.RecordBytes; ++i) bytes[sizeof header + i] = MaskEventLogByte(records[i], i);
  return bytes;
}

void ZX_SaveLog(const char* fileName) {
  if (!fileName) return;
  FILE* file = std::fopen(win32::LocalPath(fileName).c_str(), "wb");
  if (!file) return;
  std::vector<uint8_t> reply(kEventLogQueryBytes, 0);
  SdkRequestOid(0, OID_ZX_EVENT_LOG, reply.data(), static_cast<uint32_t>(reply.size()));
  const std::vector<uint8_t> bytes = EventLogFileBytes(reply.data(), reply.size());
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

int ZX_ReadEepromByte(uint32_t address, uint8_t* value) {
  if (value) *value = 0;
  if (!IsUsbDevice()) return 0;
  uint32_t result = 0;
  const bool ok = EepromOperation(OID_ZX_EEPROM_READ, address, kEepromReadValue, kEepromReadDone, &result);
  if (value) *value = static_cast<uint8_t>(result & 0xFF);
  return ok ? 1 : 0;
}

int ZX_WriteEepromByte(uint32_t address, uint8_t value) {
  if (!IsUsbDevice()) return 0;
  uint32_t result = 0;
  return EepromOperation(OID_ZX_EEPROM_WRITE, address, value, kEepromWriteDone, &result) ? 1 : 0;
}

}  // namespace tamsolib
