// The common shape of the driver settings' requests: a zeroed 100-byte
// buffer with the value in its first bytes, set or queried with length 100
// (the driver reads as many bytes as its OID needs, so a refused query
// leaves zeros), and the decimal texts of the driver parameters beside them.
#pragma once

#include <cstdint>
#include <cstring>

namespace tamsolib {

inline constexpr uint32_t kSettingBufferSize = 100;

struct SettingReply {
  uint8_t bytes[kSettingBufferSize] = {};
  uint32_t lengthResult = 0;  // what SdkRequestOid returned

  uint32_t Word(size_t at = 0) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  uint64_t Quad(size_t at = 0) const {
    uint64_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
};

SettingReply QuerySetting(uint32_t oid);
uint32_t QuerySettingWord(uint32_t oid);
// The 32-bit value in the 100-byte buffer; the request's length result.
uint32_t SetSettingWord(uint32_t oid, uint32_t value);
// `length` bytes of `value` (at most 100) in the 100-byte buffer, sent with
// the length `sentLength`; the request's length result.
uint32_t SetSettingBytes(uint32_t oid, const void* value, uint32_t length, uint32_t sentLength = kSettingBufferSize);

// The parameter as decimal text.
void WriteParameterNumber(int parameter, long value);
// The parameter's decimal number; `defaultText`'s when it is empty.
long ReadParameterNumber(int parameter, const char* defaultText);

}  // namespace tamsolib
