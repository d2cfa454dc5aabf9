// The settings' 100-byte requests and the parameters' decimal texts.
#include "adapterlib/settings/setting_request.h"

#include <cstdio>
#include <cstdlib>

#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/oid_request.h"

namespace tamsolib {

SettingReply QuerySetting(uint32_t oid) {
  SettingReply reply;
  reply.lengthResult = SdkRequestOid(0, oid, reply.bytes, sizeof reply.bytes);
  return reply;
}

// A refused query also gives 0 here; a caller that must tell the two apart needs QuerySetting and
// its lengthResult.
uint32_t QuerySettingWord(uint32_t oid) { return QuerySetting(oid).Word(); }

uint32_t SetSettingWord(uint32_t oid, uint32_t value) { return SetSettingBytes(oid, &value, sizeof value); }

// Both lengths are clipped to 100. `sentLength` may exceed `length`, the rest being zeros, and
// `value` is not read when `length` is 0.
uint32_t SetSettingBytes(uint32_t oid, const void* value, uint32_t length, uint32_t sentLength) {
  uint8_t buffer[kSettingBufferSize] = {};
  if (length > sizeof buffer) length = sizeof buffer;
  if (sentLength > sizeof buffer) sentLength = sizeof buffer;
  if (length) std::memcpy(buffer, value, length);
  return SdkRequestOid(1, oid, buffer, sentLength);
}

void WriteParameterNumber(int parameter, long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  g_DriverParameters[parameter].Write(text);
}

// The default applies only to an empty text; one that does not start with a number gives 0.
long ReadParameterNumber(int parameter, const char* defaultText) {
  char text[kSettingBufferSize + 1] = {};
  uint32_t length = kSettingBufferSize;
  g_DriverParameters[parameter].Read(kReadValueOrFallback, text, &length);
  // Read may change the length, so it is clipped to keep the NUL inside the buffer's extra byte.
  text[length < kSettingBufferSize ? length : kSettingBufferSize] = '\0';
  return std::strtol(text[0] != '\0' ? text : defaultText, nullptr, 10);
}

}  // namespace tamsolib
