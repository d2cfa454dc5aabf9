// Channel tables. The chip maker's chips (types 9-11), the dual-band
// scripts, the MAX2825 rows of channels 1-3 and 36 and the end words of
// types 1 and 2 are the chips' published values; the other synthesizer
// words are the RF makers' values for the chips' own dividers:
//   type 1  32·N + A MHz (N above bit 7, A in bits 0-6) plus the 374 MHz IF;
//   type 2  the local oscillator in MHz, plus the 374 MHz IF;
//   type 3  the channel in 250 kHz steps;
//   type 4  a 16 MHz reference: integer part, then a 16-bit fraction;
//   type 8  15 MHz (2.4 GHz) or 25 MHz (5 GHz) units, the integer in bits
//           0-7, the top 14 bits of the fraction in the second word;
//   type 6  the maker's pair per channel.
#include "driver/hal/channel/channel_tables.h"

#include <array>

#include "driver/hal/radio_state.h"
#include "driver/hal/rf/rf_script.h"

namespace {

constexpr std::array<ULONG, 14> kZpxWords = {0x85C, 0x8DC, 0x95C, 0x9DC, 0xA5C, 0xADC, 0xB5C,
                                             0xBDC, 0xC5C, 0xCDC, 0xD5C, 0xDDC, 0xE5C, 0xF5C};

constexpr std::array<ULONG, 14> kType1Words = {
    0x82001F96, 0x82001F9B, 0x82002000, 0x82002005, 0x8200200A, 0x8200200F, 0x82002014,
    0x82002019, 0x8200201E, 0x82002083, 0x82002088, 0x8200208D, 0x82002092, 0x8200209E};

constexpr std::array<ULONG, 14> kRfmdWords = {
    0x940007F6, 0x940007FB, 0x94000800, 0x94000805, 0x9400080A, 0x9400080F, 0x94000814,
    0x94000819, 0x9400081E, 0x94000823, 0x94000828, 0x9400082D, 0x94000832, 0x9400083E};

constexpr std::array<ULONG, 14> kPhilipsWords = {0x25B0, 0x25C4, 0x25D8, 0x25EC, 0x2600,
                                                 0x2614, 0x2628, 0x263C, 0x2650, 0x2664,
                                                 0x2678, 0x268C, 0x26A0, 0x26D0};

// Pairs per channel.
constexpr std::array<ULONG, 28> kMaximWords = {
    0x96, 0xC000, 0x97, 0x1000, 0x97, 0x6000, 0x97, 0xB000, 0x98, 0x0000, 0x98, 0x5000,
    0x98, 0xA000, 0x98, 0xF000, 0x99, 0x4000, 0x99, 0x9000, 0x99, 0xE000, 0x9A, 0x3000,
    0x9A, 0x8000, 0x9B, 0x4000};

constexpr std::array<ULONG, 28> kRfmd2Words = {
    0x141728, 0x1AE8BA, 0x141728, 0x1AE93A, 0x141728, 0x1AE9BA, 0x141728, 0x1AEA3A,
    0x141728, 0x1AEABA, 0x141728, 0x1AEB3A, 0x141728, 0x1AEBBA, 0x141728, 0x1AEC3A,
    0x141728, 0x1AECBA, 0x141728, 0x1AED3A, 0x141728, 0x1AEDBA, 0x141728, 0x1AEE3A,
    0x141728, 0x1AEEBA, 0x141728, 0x1AEF3A};

// MAX2825: four words per channel number 1-64; rows only for 1-14 and 36,
// 40, ..., 64.
struct Maxim2825Row {
  UCHAR Channel;
  ULONG Integer;   // RF register 3
  ULONG Fraction;  // RF register 4
};
constexpr std::array<Maxim2825Row, 22> kMaxim2825Rows = {{
    {1, 0x30A0, 0x3333},  {2, 0x00A1, 0x0888},  {3, 0x10A1, 0x1DDD},  {4, 0x30A1, 0x3333},
    {5, 0x00A2, 0x0888},  {6, 0x10A2, 0x1DDD},  {7, 0x30A2, 0x3333},  {8, 0x00A3, 0x0888},
    {9, 0x10A3, 0x1DDD},  {10, 0x30A3, 0x3333}, {11, 0x00A4, 0x0888}, {12, 0x10A4, 0x1DDD},
    {13, 0x30A4, 0x3333}, {14, 0x00A5, 0x2666}, {36, 0x30CF, 0x0CCC}, {40, 0x00D0, 0x0000},
    {44, 0x30D0, 0x3333}, {48, 0x00D1, 0x2666}, {52, 0x00D2, 0x1999}, {56, 0x30D3, 0x0CCC},
    {60, 0x00D4, 0x0000}, {64, 0x30D4, 0x3333},
}};
constexpr ULONG kMaxim2825Band24GHz[2] = {0x1864, 0x10044};
constexpr ULONG kMaxim2825Band5GHz[2] = {0x1865, 0x10084};
constexpr UINT kMaxim2825RowWords = 4;
constexpr UINT kMaxim2825Channels = 64;

bool Word(const ULONG* table, UINT size, UINT index, ULONG* word) {
  if (index == 0 || index > size) return false;
  *word = table[index - 1];
  return true;
}

bool Maxim2825Word(UINT index, ULONG* word) {
  if (index == 0 || index > kMaxim2825Channels * kMaxim2825RowWords) return false;
  const UINT channel = (index - 1) / kMaxim2825RowWords + 1;
  const UINT column = (index - 1) % kMaxim2825RowWords;
  for (const Maxim2825Row& row : kMaxim2825Rows) {
    if (row.Channel != channel) continue;
    const ULONG* band = channel <= kLast24GHzChannel ? kMaxim2825Band24GHz : kMaxim2825Band5GHz;
    const ULONG words[kMaxim2825RowWords] = {row.Integer, row.Fraction, band[0], band[1]};
    *word = words[column];
    return true;
  }
  return false;  // rows of other channels are zero: no synthesizer word
}

// Dual-band scripts.
constexpr ULONG k24Reg5 = 0x65;
constexpr ULONG k24Reg7 = 0x7C;
constexpr ULONG k5Reg5 = 0x20;
constexpr ULONG k5Reg7 = 0x15;

struct ChannelScript {
  UCHAR Channel;
  RfScriptStep Steps[5];
};
constexpr ChannelScript Script(UCHAR channel, ULONG r5, ULONG r6, ULONG r7, ULONG r8) {
  return {channel, {{5, r5}, {6, r6}, {7, r7}, {8, r8}, {kRfScriptEnd, 0}}};
}
constexpr std::array<ChannelScript, 26> kScripts = {{
    Script(1, k24Reg5, 0x13, k24Reg7, 0x06),   Script(2, k24Reg5, 0x115, k24Reg7, 0x06),
    Script(3, k24Reg5, 0x217, k24Reg7, 0x06),  Script(4, k24Reg5, 0x219, k24Reg7, 0x06),
    Script(5, k24Reg5, 0x31B, k24Reg7, 0x06),  Script(6, k24Reg5, 0x41D, k24Reg7, 0x06),
    Script(7, k24Reg5, 0x41F, k24Reg7, 0x06),  Script(8, k24Reg5, 0x621, k24Reg7, 0x06),
    Script(9, k24Reg5, 0x623, k24Reg7, 0x06),  Script(10, k24Reg5, 0x625, k24Reg7, 0x06),
    Script(11, k24Reg5, 0x627, k24Reg7, 0x06), Script(12, k24Reg5, 0x829, k24Reg7, 0x06),
    Script(13, k24Reg5, 0x82B, k24Reg7, 0x06), Script(14, k24Reg5, 0x92F, k24Reg7, 0x02),
    Script(34, k5Reg5, 0x110, k5Reg7, 0x06),   Script(36, k5Reg5, 0x110, k5Reg7, 0x0A),
    Script(38, k5Reg5, 0x110, k5Reg7, 0x20E),  Script(40, k5Reg5, 0x212, k5Reg7, 0x20A),
    Script(42, k5Reg5, 0x212, k5Reg7, 0x20E),  Script(44, k5Reg5, 0x314, k5Reg7, 0x20A),
    Script(46, k5Reg5, 0x314, k5Reg7, 0x20E),  Script(48, k5Reg5, 0x416, k5Reg7, 0x20A),
    Script(52, k5Reg5, 0x618, k5Reg7, 0x20A),  Script(56, k5Reg5, 0x81A, k5Reg7, 0x20A),
    Script(60, k5Reg5, 0x91C, k5Reg7, 0x20A),  Script(64, k5Reg5, 0xA1E, k5Reg7, 0x20A),
}};

}  // namespace

BOOLEAN HalChannelWord(UCHAR RfChipType, UINT Index, ULONG* Word) {
  bool found = false;
  switch (RfChipType) {
    case RfZpx6B01:
    case RfZpx6B02:
    case RfZpx6B01v2: found = ::Word(kZpxWords.data(), kZpxWords.size(), Index, Word); break;
    case RfType1: found = ::Word(kType1Words.data(), kType1Words.size(), Index, Word); break;
    case RfRfmd: found = ::Word(kRfmdWords.data(), kRfmdWords.size(), Index, Word); break;
    case RfPhilips: found = ::Word(kPhilipsWords.data(), kPhilipsWords.size(), Index, Word); break;
    case RfMaxim: found = ::Word(kMaximWords.data(), kMaximWords.size(), Index, Word); break;
    case RfGct:
      // The channel number minus one.
      found = Index >= 1 && Index <= kLast24GHzChannel;
      if (found) *Word = Index - 1;
      break;
    case RfRfmd2: found = ::Word(kRfmd2Words.data(), kRfmd2Words.size(), Index, Word); break;
    case RfMaxim2825: found = Maxim2825Word(Index, Word); break;
    default: break;
  }
  return found ? TRUE : FALSE;
}

BOOLEAN HalRfTypeHasChannel(UCHAR RfChipType, UCHAR Channel) {
  ULONG word = 0;
  switch (RfChipType) {
    case RfZpx6B02: return HalChannelScript(Channel) != nullptr ? TRUE : FALSE;
    case RfMaxim2825: return HalChannelWord(RfChipType, 4u * Channel - 3u, &word);
    case RfMaxim:
    case RfRfmd2: return HalChannelWord(RfChipType, 2u * Channel, &word);
    case RfType1:
    case RfRfmd:
    case RfPhilips:
    case RfGct:
    case RfZpx6B01:
    case RfZpx6B01v2: return HalChannelWord(RfChipType, Channel, &word);
    default: return TRUE;
  }
}

const RfScriptStep* HalChannelScript(UCHAR Channel) {
  for (const ChannelScript& script : kScripts) {
    if (script.Channel == Channel) return script.Steps;
  }
  return nullptr;
}
