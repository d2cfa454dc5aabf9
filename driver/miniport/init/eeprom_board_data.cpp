// Reading the board data out of the serial EEPROM: signature and version
// checks, station address, RF chip type, TX power tables, board options
// and board type, and the radio-off start when no usable station address
// can be had.
#include "driver/miniport/init/eeprom_board_data.h"

#include "driver/hal/channel/channel_plan_countries.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/core/event_ring.h"
#include "platform/kernel/ndis/ndis.h"

namespace {

// Needs EepromAddressBits to be set first: it decides how many address bits are clocked into the
// part, and a wrong width would shift every word number.
USHORT ReadWord(AdapterContext* Adapter, USHORT Word) {
  return MpEepromReadWord(Adapter->IoBase, Adapter->EepromAddressBits, Word);
}

UCHAR LowByte(USHORT word) { return static_cast<UCHAR>(word & 0xFF); }
UCHAR HighByte(USHORT word) { return static_cast<UCHAR>(word >> 8); }

// Byte `index` of the byte sequence stored from word `first` on.
UCHAR StoredByte(AdapterContext* Adapter, USHORT first, ULONG index) {
  // Each call clocks a whole word out of the part, so two bytes of the same word cost two reads.
  // Index 3 from word 0x07 is the high byte of word 0x08.
  USHORT word = ReadWord(Adapter, static_cast<USHORT>(first + index / 2));
  return (index % 2) == 0 ? LowByte(word) : HighByte(word);
}

// Both tables are indexed by channel - 1 here, unlike the OFDM ones. The last byte, i = 13, is the
// high byte of word 0x16, just below the channel plan word.
void ReadCckTxPower(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kCckPowerChannels; ++i) {
    UCHAR power = StoredByte(Adapter, kEepromWordCckTxPower, i);
    Adapter->EepromCckTxPower[i] = power;
    Adapter->CckTxPower[i] = power;
  }
}

void ReadSignalCalibration(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kSignalCalibrationBytes; ++i) {
    UCHAR value = StoredByte(Adapter, kEepromWordSignalCalibration, i);
    Adapter->SignalCalibration[i] = value == 0 ? kDefaultSignalCalibration : value;
  }
}

// LED type and TX power tracking from board flags bits 5-7.
void DecodeLedType(AdapterContext* Adapter, UCHAR code) {
  // Codes 2 and 3 give the same LedType and differ only in power tracking. The other codes leave
  // TxPowerTracking as it was, and 0, 6 and 7 end in the default.
  switch (code) {
    case 1: Adapter->LedType = 1; break;
    case 2: Adapter->LedType = 2; Adapter->TxPowerTracking = 0; break;
    case 3: Adapter->LedType = 2; Adapter->TxPowerTracking = 1; break;
    case 4: Adapter->LedType = 4; break;
    case 5: Adapter->LedType = 5; break;
    default: Adapter->LedType = 0; break;
  }
}

void ReadBoardOptions(AdapterContext* Adapter, USHORT channelPlanWord) {
  USHORT version = Adapter->EepromVersion;
  // This branch returns without touching BoardFlags, LedType, TxPowerTracking or GEPRFOffState, so
  // they keep the values they had before the call.
  if (version <= kEepromLastVersionWithoutOptions) {
    Adapter->AntennaDiversitySupported = TRUE;
    Adapter->CarrierSenseBase = kDefaultCarrierSenseBase;
    Adapter->RxConfigBoardBits = kRxConfigBoardBit29;
    Adapter->RfPowerStateOption = 1;
    Adapter->DefaultAntennaOption = 0;
    return;
  }
  Adapter->AntennaDiversitySupported =
      (ReadWord(Adapter, kEepromWordAntenna) & kEepromAntennaDiversityBit) != 0;
  // The caller has already read this word for the channel plan, so its high byte is passed in
  // rather than read again.
  Adapter->CarrierSenseBase = HighByte(channelPlanWord);

  // Version 0x104 still takes its flags from word 0x19; 0x105 is the first to use 0x1B.
  USHORT flagsWord = version > kEepromLastVersionWithFlagsAt19 ? kEepromWordBoardFlags
                                                               : kEepromWordBoardFlagsOld;
  UCHAR flags = LowByte(ReadWord(Adapter, flagsWord));
  Adapter->BoardFlags = flags;
  // The sense is inverted: a set bit gives option 0, a clear bit option 1.
  Adapter->RfPowerStateOption = (flags & kBoardFlagRfPowerOptionClear) != 0 ? 0 : 1;
  Adapter->DefaultAntennaOption = (flags & kBoardFlagDefaultAntenna) != 0 ? 1 : 0;
  // Flags 0x08 shift down to 2 and select bit 30; field values 0 and 3 both ask for no extra bits.
  switch ((flags >> kBoardFlagRxConfigShift) & kBoardFlagRxConfigMask) {
    case 1: Adapter->RxConfigBoardBits = kRxConfigBoardBit29; break;
    case 2: Adapter->RxConfigBoardBits = kRxConfigBoardBit30; break;
    default: Adapter->RxConfigBoardBits = 0; break;
  }
  // For version 0x102 the flag is ignored and GEPRFOffState keeps its earlier value.
  if (version >= kEepromFirstVersionWithRfOffState) {
    Adapter->GEPRFOffState = (flags & kBoardFlagRfOffState) != 0 ? 1 : 0;
  }
  // Flags 0x60 give code 3: LedType 2 with power tracking on.
  DecodeLedType(Adapter, (flags >> kBoardFlagLedTypeShift) & kBoardFlagLedTypeMask);
}

void ReadBoardType(AdapterContext* Adapter) {
  UCHAR straps = 0;
  NdisRawReadPortUchar(Adapter->IoBase + RegConfig59, &straps);
  // Strap 3 is tested first, so it wins when both straps are set.
  if ((straps & kConfig59BoardStrap3) != 0) {
    Adapter->BoardType = 0;
  } else if ((straps & kConfig59BoardStrap2) != 0) {
    Adapter->BoardType = 1;
  } else {
    Adapter->BoardType = 2;
  }
  if (Adapter->BoardType == 1) Adapter->WyxBoardVersion = kBoardType1Version;
}

// A group address, or one whose first two bytes are both 0xFF, is not a
// station address the EEPROM may give.
bool IsStoredAddressInvalid(const UCHAR* address) {
  // An all-zero address passes this test; it is caught by MpIsUsableStationAddress once it has
  // become the current address.
  return (address[0] & 0x01) != 0 || (address[0] == 0xFF && address[1] == 0xFF);
}

// Without a usable source address nothing may go on the air: the adapter
// starts with the radio off, as with the RFOff setting, and says why.
void StartRadioOffWithoutAddress(AdapterContext* Adapter) {
  // MpInitialize copies RFOff to RadioOffAtStart before the EEPROM is read, so that copy does not
  // pick up this forced setting.
  Adapter->RFOff = 1;
  Adapter->RadioOff = 1;
  NdisWriteErrorLogEntry(Adapter->MiniportHandle, NDIS_ERROR_CODE_HARDWARE_FAILURE, 0);
  MpLogLinkEvent(Adapter, EventReasonRadioOff, 0, 1);
}

}  // namespace

bool MpIsUsableStationAddress(const UCHAR Address[kStationAddressLength]) {
  // Bit 0 of the first byte marks a group address, which also rules out broadcast.
  if ((Address[0] & 0x01) != 0) return false;
  for (ULONG i = 0; i < kStationAddressLength; ++i) {
    if (Address[i] != 0) return true;
  }
  return false;
}

void HalReadEepromOfdmTxPower24GHz(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kOfdmPowerChannels24GHz; ++i) {
    UCHAR power = StoredByte(Adapter, kEepromWordOfdmTxPower24GHz, i);
    // These tables are indexed by channel number, so byte 0 belongs to channel 1 and entry 0 is
    // not written.
    Adapter->EepromOfdmTxPower[i + 1] = power;
    Adapter->OfdmTxPower[i + 1] = power;
  }
}

void HalReadEepromOfdmTxPower5GHz(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kOfdmPowerChannels5GHz.size(); ++i) {
    UCHAR power = StoredByte(Adapter, kEepromWordOfdmTxPower5GHz, i);
    // The byte's position gives the channel through the list: i = 31 is the high byte of word 0x36
    // and belongs to channel 100. Table entries for unlisted channels are left alone.
    UCHAR channel = kOfdmPowerChannels5GHz[i];
    Adapter->EepromOfdmTxPower[channel] = power;
    Adapter->OfdmTxPower[channel] = power;
  }
}

NDIS_STATUS MpReadEepromBoardData(AdapterContext* Adapter) {
  // Must come before the first ReadWord, which uses this width.
  Adapter->EepromAddressBits = MpEepromAddressBits(Adapter->IoBase);
  NdisRawWritePortUchar(Adapter->IoBase + RegEepromCommand, kEepromModeConfigWrite);
  NdisRawWritePortUchar(Adapter->IoBase + RegEepromCommand, kEepromModeNormal);

  Adapter->EepromInvalid = ReadWord(Adapter, kEepromWordSignature) != kEepromSignature;
  Adapter->EepromVersion = ReadWord(Adapter, kEepromWordVersion);
  for (ULONG i = 0; i < kStationAddressLength; ++i) {
    Adapter->PermanentAddress[i] = StoredByte(Adapter, kEepromWordStationAddress, i);
  }

  // The invalid branch replaces even a channel plan set by the registry, but leaves CurrentAddress
  // alone, so an address given there can still keep the radio on. Power tables, board options and
  // board type are not written.
  if (Adapter->EepromInvalid) {
    // Nothing else of a part without the signature is believed, its
    // address words least of all.
    Adapter->ChannelPlan = 0;
    Adapter->RfChipType = kRfTypeInvalidEeprom;
    NdisZeroMemory(Adapter->PermanentAddress, kStationAddressLength);
  } else {
    ReadCckTxPower(Adapter);
    HalReadEepromOfdmTxPower24GHz(Adapter);
    HalReadEepromOfdmTxPower5GHz(Adapter);
    ReadSignalCalibration(Adapter);
    Adapter->SwitchPinByte = LowByte(ReadWord(Adapter, kEepromWordSwitchPin));

    USHORT channelPlanWord = ReadWord(Adapter, kEepromWordChannelPlan);
    // A plan already chosen stays; only the marker value is replaced by the low byte of the word.
    // The word is read either way because its high byte goes to ReadBoardOptions.
    if (Adapter->ChannelPlan == kChannelPlanFromEeprom) {
      Adapter->ChannelPlan = LowByte(channelPlanWord);
    }
    Adapter->RfChipType =
        static_cast<UCHAR>(ReadWord(Adapter, kEepromWordRfChipType) & kEepromRfChipTypeMask);
    // Relies on EepromVersion, stored above, to choose the layout.
    ReadBoardOptions(Adapter, channelPlanWord);

    // Only the address is rejected here: the flag is set, but the power tables, RF chip type and
    // options already read are kept.
    if (IsStoredAddressInvalid(Adapter->PermanentAddress)) {
      Adapter->EepromInvalid = TRUE;
      NdisZeroMemory(Adapter->PermanentAddress, kStationAddressLength);
    }
    // Runs after the check above, so a rejected address reaches CurrentAddress as zeros and the
    // final test turns the radio off, unless the registry supplied an address.
    if (!Adapter->AddressOverridden) {
      NdisMoveMemory(Adapter->CurrentAddress, Adapter->PermanentAddress, kStationAddressLength);
    }
    ReadBoardType(Adapter);
  }

  // Tests the address in use, not the permanent one, and covers both branches: a bad EEPROM with a
  // usable override still starts with the radio as configured.
  if (!MpIsUsableStationAddress(Adapter->CurrentAddress)) StartRadioOffWithoutAddress(Adapter);
  return NDIS_STATUS_SUCCESS;
}
