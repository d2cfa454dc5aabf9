// Basic NDIS types of the kernel environment: the integer widths NDIS code
// is written against (Windows LLP64 widths: ULONG is 32 bits on x86-64),
// handles, physical addresses and counted strings.
#pragma once

#include <cstdint>

using UCHAR = uint8_t;
using USHORT = uint16_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using ULONGLONG = uint64_t;
using LONGLONG = int64_t;
using BOOLEAN = uint8_t;
using WCHAR = char16_t;
using ULONG_PTR = uintptr_t;
using PVOID = void*;
using PUCHAR = UCHAR*;
using PUSHORT = USHORT*;
using PULONG = ULONG*;
using PUINT = UINT*;
using PBOOLEAN = BOOLEAN*;
using VOID = void;

inline constexpr BOOLEAN TRUE = 1;
inline constexpr BOOLEAN FALSE = 0;

using NDIS_STATUS = ULONG;
using PNDIS_STATUS = NDIS_STATUS*;
using NDIS_HANDLE = void*;
using PNDIS_HANDLE = NDIS_HANDLE*;
using NDIS_OID = ULONG;

union LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);
using PLARGE_INTEGER = LARGE_INTEGER*;

// A 64-bit physical address; the machine's bus master sees only the low
// 32 bits (HighPart is 0 for every address the environment hands out).
using NDIS_PHYSICAL_ADDRESS = LARGE_INTEGER;
using PNDIS_PHYSICAL_ADDRESS = NDIS_PHYSICAL_ADDRESS*;

// A counted UTF-16 string (lengths in bytes, no terminating NUL required).
struct NDIS_STRING {
  USHORT Length;
  USHORT MaximumLength;
  WCHAR* Buffer;
};
using PNDIS_STRING = NDIS_STRING*;
using NDIS_STRING_PTR = NDIS_STRING*;

// Interrupt request levels a thread runs at.
using KIRQL = UCHAR;
inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
inline constexpr KIRQL DEVICE_LEVEL = 12;  // the level an ISR runs at here
