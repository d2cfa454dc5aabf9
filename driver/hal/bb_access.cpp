// Baseband register access: the plain and the verified write, the read, and
// the two diagnostic tuning values.
#include "driver/hal/bb_access.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"

namespace {

constexpr unsigned kVerifiedAttempts = 5;
constexpr ULONG kByteMask = 0xFF;
constexpr ULONG kFillByte = 0xFF;
constexpr UCHAR kBbRegister1 = 0x01;
constexpr UCHAR kBbRegister1TuningMask = 0x0F;
constexpr UCHAR kRegister99TuningMask = 0x3F;

// Only byte0 is limited to 8 bits by its type. The other three are shifted as they come, so a
// caller must mask them first or their extra bits spill into the higher bytes of the word.
constexpr ULONG AccessWord(UCHAR byte0, ULONG byte1, ULONG byte2, ULONG byte3) {
  return byte0 | (byte1 << kBbDataShift) | (byte2 << kBbReadBackShift) | (byte3 << kBbBlockShift);
}

}  // namespace

UCHAR HalWriteBbRegister(AdapterContext* Adapter, ULONG AccessWordValue) {
  HalWrite32(Adapter, RegPhyAccess, AccessWordValue);
  HalWrite32(Adapter, RegPhyAccess, AccessWordValue & ~kBbWriteStrobe);
  return HalRead8(Adapter, RegPhyData);
}

UCHAR HalReadBbRegister(AdapterContext* Adapter, ULONG AccessWordValue) {
  HalWrite32(Adapter, RegPhyAccess, AccessWordValue & ~kBbWriteStrobe);
  return HalRead8(Adapter, RegPhyData);
}

void HalWriteBbRegisterVerified(AdapterContext* Adapter, ULONG Register, ULONG Value) {
  // A Value of 0x1200003A gives data 0x3A and a first block byte of 0x12; bits 8-23 are ignored.
  const ULONG data = Value & kByteMask;
  ULONG block = (Value >> kBbBlockShift) & kByteMask;
  const auto reg = static_cast<UCHAR>(Register);
  for (unsigned attempt = 0; attempt < kVerifiedAttempts; ++attempt) {
    HalWrite32(Adapter, RegPhyAccess,
               AccessWord(static_cast<UCHAR>(reg | kBbWriteStrobe), data, kFillByte, block));
    // The data and read-back bytes both go out as 0xFF here, so for any other data value a match
    // below means the read-back byte has changed since this write.
    HalWrite32(Adapter, RegPhyAccess,
               AccessWord(static_cast<UCHAR>(reg & kBbRegisterMask), kFillByte, kFillByte, block));
    const ULONG readBack = HalRead32(Adapter, RegPhyAccess);
    if (((readBack >> kBbReadBackShift) & kByteMask) == data) return;
    // The next attempt uses the block byte just read, not the caller's. After the fifth mismatch
    // the loop simply ends, and the caller gets no sign of it.
    block = (readBack >> kBbBlockShift) & kByteMask;
  }
}

void HalSetBbRegister1LowBits(AdapterContext* Adapter) {
  const UCHAR current = HalReadBbRegister(Adapter, kBbRegister1);
  // The upper 4 bits keep what the register held: a current 0xA7 with BbRegister1LowBits 0x1C
  // gives 0xA0 | 0x0C = 0xAC.
  const auto value = static_cast<UCHAR>((current & ~kBbRegister1TuningMask) |
                                        (Adapter->BbRegister1LowBits & kBbRegister1TuningMask));
  HalWriteOfdm(Adapter, kBbRegister1, value);
}

void HalSetRegister99LowBits(AdapterContext* Adapter) {
  // Read first so that the top 2 bits survive: a current 0x81 with Register99LowBits 0x52 gives
  // 0x80 | 0x12 = 0x92.
  const UCHAR current = HalRead8(Adapter, RegTuning99);
  HalWrite8(Adapter, RegTuning99,
            static_cast<UCHAR>((current & ~kRegister99TuningMask) |
                               (Adapter->Register99LowBits & kRegister99TuningMask)));
}

void HalWriteOfdm(AdapterContext* Adapter, UCHAR Register, UCHAR Value) {
  HalWriteBbRegister(Adapter, OfdmWrite(Register, Value));
}

void HalWriteCck(AdapterContext* Adapter, UCHAR Register, UCHAR Value) {
  HalWriteBbRegister(Adapter, CckWrite(Register, Value));
}
