// MpProgramMacConfig: the transmit control and configuration registers, the
// RX configuration word, the network type and basic rates, the key table
// with the default keys, and the fixed MAC set-up values, all under the
// configuration write enable of the EEPROM command register.
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/mac/crypto/key_table.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/init/nic_seams.h"
#include "driver/miniport/init/nic_start.h"

namespace {

constexpr ULONG kTxConfigModeStart = 3;

// RX configuration word.
constexpr ULONG kRxConfigBase = 0x1014170E;
constexpr ULONG kRxConfigAcceptCrcError = 0x00000020;
constexpr ULONG kRxConfigAcceptControl = 0x00080000;
constexpr unsigned kRxConfigEarlyRxShift = 13;
constexpr USHORT kEarlyRxThresholdWhole = 7;
constexpr ULONG kRxConfigEarlyRxWhole = 0x80000000;
constexpr ULONG kRxConfigCwLimit8 = 0x00000001;

// Fixed set-up values.
constexpr UCHAR kConfig59Setup = 0x8D;
constexpr USHORT kMiscF4Setup = 0xFFFF;
constexpr UCHAR kMisc53SetBits = 0x30;
constexpr UCHAR kMisc52SetBits = 0x21;

ULONG RxConfigWord(const AdapterContext* Adapter) {
  ULONG word = kRxConfigBase | (Adapter->AcceptCRC32ErrorPacket != 0 ? kRxConfigAcceptCrcError : 0) |
               (Adapter->AcceptACF != 0 ? kRxConfigAcceptControl : 0) |
               ULONG{Adapter->EarlyRxThreshold} << kRxConfigEarlyRxShift | Adapter->RxConfigBoardBits;
  if (Adapter->EarlyRxThreshold == kEarlyRxThresholdWhole) word |= kRxConfigEarlyRxWhole;
  return word;
}

}  // namespace

ULONG MpProgramMacConfig(AdapterContext* Adapter) {
  HalInitTxControlRegisters(Adapter);
  Adapter->TxConfigMode = kTxConfigModeStart;
  HalWrite32(Adapter, RegTxConfig, MpTxConfigWord(Adapter));

  Adapter->RxConfigWord = RxConfigWord(Adapter);
  HalWrite32(Adapter, RegRxConfig,
             Adapter->RxConfigWord | (Adapter->CWLimit8 == 1 ? kRxConfigCwLimit8 : 0));

  HalWrite8(Adapter, RegEepromCommand, kEepromModeConfigWrite);
  if (Adapter->ResetActive == 0) {
    HalWrite8(Adapter, RegNetworkType, 0);
    HalWrite16(Adapter, RegBasicRates, Adapter->BasicRateBitmap);
  }
  SecCamClearAll(Adapter);
  MpInstallDefaultKeys(Adapter);

  HalWrite8(Adapter, RegConfig59, kConfig59Setup);
  HalWrite16(Adapter, RegMiscF4, kMiscF4Setup);
  HalWrite8(Adapter, RegMisc53, static_cast<UCHAR>(HalRead8(Adapter, RegMisc53) | kMisc53SetBits));
  HalWrite8(Adapter, RegMisc52, static_cast<UCHAR>(HalRead8(Adapter, RegMisc52) | kMisc52SetBits));
  HalWrite8(Adapter, RegEepromCommand, kEepromConfigWriteOff);
  (void)HalRead8(Adapter, RegConfig59);
  return 0;
}
