// The board data the driver keeps from the serial EEPROM: where each item
// sits in the EEPROM (word numbers, version thresholds, flag bits), the
// EEPROM group of AdapterContext, and MpReadEepromBoardData, which reads it
// once during initialisation after the registry (some words replace
// registry values) and before the RF chip is detected.
#pragma once

#include <array>
#include <cstddef>

#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// EEPROM words, by word number (a byte pair is low byte first).
inline constexpr USHORT kEepromWordSignature = 0x00;
inline constexpr USHORT kEepromWordRfChipType = 0x06;      // bits 0-3
inline constexpr USHORT kEepromWordStationAddress = 0x07;  // 3 words
inline constexpr USHORT kEepromWordAntenna = 0x0C;         // bit 6: antenna diversity
inline constexpr USHORT kEepromWordCckTxPower = 0x10;      // 7 words, channels 1-14
inline constexpr USHORT kEepromWordChannelPlan = 0x17;     // low: plan, high: carrier-sense base
inline constexpr USHORT kEepromWordBoardFlagsOld = 0x19;   // versions 0x102-0x104
inline constexpr USHORT kEepromWordBoardFlags = 0x1B;      // versions above 0x104
inline constexpr USHORT kEepromWordSwitchPin = 0x1C;       // low byte
inline constexpr USHORT kEepromWordVersion = 0x1E;
inline constexpr USHORT kEepromWordOfdmTxPower24GHz = 0x20;  // 7 words, channels 1-14
inline constexpr USHORT kEepromWordOfdmTxPower5GHz = 0x27;   // 23 words
inline constexpr USHORT kEepromWordSignalCalibration = 0x3E; // 2 words, 4 bytes

inline constexpr USHORT kEepromSignature = 0x5E11;
inline constexpr USHORT kEepromRfChipTypeMask = 0x0F;
inline constexpr USHORT kEepromAntennaDiversityBit = 0x40;

// Versions at which the layout changes.
inline constexpr USHORT kEepromLastVersionWithoutOptions = 0x101;  // above: options stored
inline constexpr USHORT kEepromFirstVersionWithRfOffState = 0x103;
inline constexpr USHORT kEepromLastVersionWithFlagsAt19 = 0x104;   // above: flags at 0x1B

// Board flags byte.
inline constexpr UCHAR kBoardFlagRfPowerOptionClear = 0x01;  // set: RF power-state option 0
inline constexpr UCHAR kBoardFlagDefaultAntenna = 0x02;
inline constexpr UCHAR kBoardFlagRxConfigShift = 2;          // 2 bits
inline constexpr UCHAR kBoardFlagRxConfigMask = 0x3;
inline constexpr UCHAR kBoardFlagRfOffState = 0x10;
inline constexpr UCHAR kBoardFlagLedTypeShift = 5;           // 3 bits
inline constexpr UCHAR kBoardFlagLedTypeMask = 0x7;

// RX configuration bits a board asks for (board flags bits 2-3 = 1 or 2).
inline constexpr ULONG kRxConfigBoardBit29 = 0x20000000;
inline constexpr ULONG kRxConfigBoardBit30 = 0x40000000;

// What an EEPROM without board options (version up to 0x101) implies.
inline constexpr UCHAR kDefaultCarrierSenseBase = 0x0C;
// A signal-strength calibration byte stored as 0 reads as this.
inline constexpr UCHAR kDefaultSignalCalibration = 20;

// Configuration register 0x59 and its board straps.
inline constexpr ULONG RegConfig59 = 0x59;
inline constexpr UCHAR kConfig59BoardStrap2 = 0x04;
inline constexpr UCHAR kConfig59BoardStrap3 = 0x08;
// Board type 1 runs as this board version.
inline constexpr UCHAR kBoardType1Version = 7;

// RF chip type assumed when the EEPROM is invalid: the dual-band chip.
inline constexpr UCHAR kRfTypeInvalidEeprom = 10;

inline constexpr ULONG kStationAddressLength = 6;
inline constexpr ULONG kCckPowerChannels = 14;
inline constexpr ULONG kOfdmPowerChannels24GHz = 14;
// OFDM power tables are indexed by channel number, 1-161.
inline constexpr ULONG kOfdmPowerTableSize = 162;
inline constexpr ULONG kSignalCalibrationBytes = 4;

// The 5 GHz channels of the EEPROM's OFDM power words, one byte each in
// this order: 26-86 every even channel, 100-140 every fourth, 149-161
// every fourth.
inline constexpr std::array<UCHAR, 46> kOfdmPowerChannels5GHz = [] {
  std::array<UCHAR, 46> channels{};
  std::size_t n = 0;
  for (unsigned c = 26; c <= 86; c += 2) channels[n++] = static_cast<UCHAR>(c);
  for (unsigned c = 100; c <= 140; c += 4) channels[n++] = static_cast<UCHAR>(c);
  for (unsigned c = 149; c <= 161; c += 4) channels[n++] = static_cast<UCHAR>(c);
  return channels;
}();
static_assert(kOfdmPowerChannels5GHz.back() == 161);
static_assert(kEepromWordOfdmTxPower5GHz + kOfdmPowerChannels5GHz.size() / 2 ==
              kEepromWordSignalCalibration);
static_assert(kEepromWordCckTxPower + kCckPowerChannels / 2 == kEepromWordChannelPlan);

// The EEPROM group of AdapterContext, with the board options and power
// tables the radio layer takes from it.
struct EepromData {
  UCHAR EepromAddressBits;   // 6 (93C46) or 8 (93C56)
  BOOLEAN EepromInvalid;     // wrong signature, or no usable station address
  USHORT EepromVersion;
  UCHAR PermanentAddress[kStationAddressLength];
  UCHAR CurrentAddress[kStationAddressLength];
  BOOLEAN AddressOverridden;  // the registry gave CurrentAddress
  UCHAR LedType;
  // TX power indices per channel: the EEPROM's and the working copies.
  UCHAR EepromCckTxPower[kCckPowerChannels];      // [channel - 1]
  UCHAR CckTxPower[kCckPowerChannels];
  UCHAR EepromOfdmTxPower[kOfdmPowerTableSize];   // [channel]
  UCHAR OfdmTxPower[kOfdmPowerTableSize];
  // Board options.
  UCHAR BoardFlags;                 // the stored byte (0 when not stored)
  BOOLEAN AntennaDiversitySupported;
  UCHAR DefaultAntennaOption;
  UCHAR RfPowerStateOption;
  ULONG RxConfigBoardBits;          // 0, kRxConfigBoardBit29 or kRxConfigBoardBit30
  UCHAR CarrierSenseBase;
  UCHAR SwitchPinByte;              // 1: radio switch on GPIO bit 5, else bit 6
  UCHAR SignalCalibration[kSignalCalibrationBytes];
};

// The 2.4 GHz and 5 GHz OFDM power words into both OFDM power tables.
void HalReadEepromOfdmTxPower24GHz(AdapterContext* Adapter);
void HalReadEepromOfdmTxPower5GHz(AdapterContext* Adapter);

// True when the address may be used as a station's source address: not a
// group address and not all zero.
bool MpIsUsableStationAddress(const UCHAR Address[kStationAddressLength]);

// Reads the board data into the adapter (the EEPROM group, the RF chip
// type, the board type, and the registry values an EEPROM word replaces).
// When neither the EEPROM nor the registry gives a usable station address,
// the adapter starts with the radio off (RFOff and RadioOff set) and a
// hardware-failure entry goes to the system error log, so that nothing is
// sent from an all-zero address. Always returns NDIS_STATUS_SUCCESS.
[[nodiscard]] NDIS_STATUS MpReadEepromBoardData(AdapterContext* Adapter);
