// The word forms of the RF chips on the bit-banged serial port: how long a
// word is, in which order and on which clock edges it is shifted, and where
// the register address and the value sit in it. Chips that share a form
// share its constant here and differ only in their register maps.
#pragma once

#include <cstdint>

#include "machine/rf/rf_serial_decoder.h"

namespace machine {

struct RfWordLayout {
  unsigned registerShift;
  unsigned registerBits;
  unsigned valueShift;
  unsigned valueBits;
  uint32_t markerBits;  // bits set in every word of the form
};

struct RfWordFormat {
  RfSerialForm serial;
  RfWordLayout layout;
};

// Value width of the chips that take no bit-banged words: what the hardware
// shifter carries.
constexpr unsigned kShifterValueBits = 24;
constexpr unsigned kShifterRegisterBits = 4;

// RFMD: 22 bits, value above a 4-bit address, most significant bit first.
constexpr RfWordFormat kRfmdWordFormat{
    {22, RfBitOrder::kMsbFirst, RfClockEdges::kRising, 0, 0, 0}, {0, 4, 4, 18, 0}};

// Philips: 32 bits, a 7-bit address with bit 7 set below a 24-bit value,
// least significant bit first.
constexpr RfWordFormat kPhilipsWordFormat{
    {32, RfBitOrder::kLsbFirst, RfClockEdges::kRising, 0, 0, 0}, {0, 7, 8, 24, 0x80}};

// GCT: 21 bits, a 16-bit value above a 5-bit address, least significant
// bit first.
constexpr RfWordFormat kGctWordFormat{
    {21, RfBitOrder::kLsbFirst, RfClockEdges::kRising, 0, 0, 0}, {0, 5, 5, 16, 0}};

// Second RFMD chip: 24 bits, a 6-bit address above an 18-bit value, most
// significant bit first.
constexpr RfWordFormat kRfmd2WordFormat{
    {24, RfBitOrder::kMsbFirst, RfClockEdges::kRising, 0, 0, 0}, {18, 6, 0, 18, 0}};

// MAX2825: 18 bits, a 14-bit value above a 4-bit address, most significant
// bit first.
constexpr RfWordFormat kMaxim2825WordFormat{
    {18, RfBitOrder::kMsbFirst, RfClockEdges::kRising, 0, 0, 0}, {0, 4, 4, 14, 0}};

// The chip maker's RF chips: 16 bits, a 12-bit value above a 4-bit address,
// most significant bit first, sampled on both clock edges. The single-band
// chips answer reads of a 5-bit address with 12 bits; the dual-band chip
// takes frames of 32-bit block words and cannot be read.
constexpr RfWordLayout kZpxWordLayout{0, 4, 4, 12, 0};
constexpr RfWordFormat kZpxSingleBandWordFormat{
    {16, RfBitOrder::kMsbFirst, RfClockEdges::kBoth, 0, 5, 12}, kZpxWordLayout};
constexpr RfWordFormat kZpxDualBandWordFormat{
    {16, RfBitOrder::kMsbFirst, RfClockEdges::kBoth, 32, 0, 0}, kZpxWordLayout};

// Chips reached only through the hardware shifter: no bit-banged words, so
// only the register and value widths count.
constexpr RfWordFormat kShifterOnlyWordFormat{
    {0, RfBitOrder::kMsbFirst, RfClockEdges::kRising, 0, 0, 0},
    {0, kShifterRegisterBits, 0, kShifterValueBits, 0}};

}  // namespace machine
