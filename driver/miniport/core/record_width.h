// The byte counts of a driver record that holds pointers, per build: the
// 32-bit build (4-byte pointers, the counts the records are known by) and
// the 64-bit build (8-byte pointers, the native layout).
#pragma once

#include <cstddef>

inline constexpr bool kPointersOf4Bytes = sizeof(void*) == 4;

// The 32-bit count in the 32-bit build, the 64-bit count in the other.
constexpr size_t ByWidth(size_t Bytes32, size_t Bytes64) { return kPointersOf4Bytes ? Bytes32 : Bytes64; }
