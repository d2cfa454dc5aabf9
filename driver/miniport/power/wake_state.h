// The power-management fields of AdapterContext: the five wake-pattern
// slots as the driver keeps them (the pattern bytes, the CRC and the
// chip's byte mask built from them), how many of them hold a counted
// pattern, the own-address wake, and whether the chip is armed to wake
// the system.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr UCHAR kWakeSlots = 5;
// Pattern bytes a slot keeps, and the bytes of its chip mask.
inline constexpr ULONG kWakePatternBytes = 128;
inline constexpr ULONG kWakeMaskBytes = 16;

struct WakePatternSlot {
  ULONG Size;  // pattern length in bytes as the protocol gave it; 0: free
  UCHAR Pattern[kWakePatternBytes];
  USHORT Crc;  // 0xFFFF when cleared
  UCHAR Mask[kWakeMaskBytes];
};

struct WakeState {
  WakePatternSlot WakePatterns[kWakeSlots];
  UCHAR WakePatternCount;
  UCHAR UnicastWakeEnabled;
  UCHAR WolArmed;
};
