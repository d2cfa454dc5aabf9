// The steps the per-chip RF initialisations share.
#include "driver/hal/rf/rf_init_common.h"

#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_calibration_tables.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

// Holds the building blocks that the chip initialisations put together: small tests and codes
// taken from adapter settings, register page changes, and loops that write tables in order. The
// page functions leave page 0 selected when they return, which code using the normal registers
// relies on. The table loops check no result and go straight through their list, so the order of a
// table is the order on the hardware.
constexpr ULONG kPageWaitUs = 1000;
constexpr UCHAR kLowNibble = 0x0F;
constexpr UCHAR kPage1ControlBits = 0xC0;
constexpr UCHAR kAlternativeEvmCode = 0x10;
constexpr UCHAR kGainIndexWrite = 0x80;
constexpr UCHAR kSwitchPinOption = 1;
constexpr USHORT kGpioEnableSwitchPin5 = 0xDF;
constexpr USHORT kGpioEnableSwitchPin6 = 0xBF;

constexpr UCHAR kInterfaceBytes[] = {0x08, 0x0D, 0x0F, 0x3E};
constexpr UCHAR kInterfaceByteMaxim2825 = 0x3E;
constexpr UCHAR kInterfaceByteSingleBand = 0x0D;
constexpr UCHAR kEvmCodes[] = {0x00, 0x30, 0x20};
constexpr UCHAR kEvmCodeOther = 0x10;

}  // namespace

bool HalIs2C(AdapterContext* Adapter) {
  return Adapter->ChipRevision == kChipRevision01000100 && Adapter->b2ndCut;
}

bool HalGpio0Routed(AdapterContext* Adapter) {
  return Adapter->ChipRevision == kChipRevision01000200 && Adapter->EnableGPIO0;
}

UCHAR HalInterfaceByte(AdapterContext* Adapter) {
  // The entries are single bytes, so sizeof is also their count and bounds the index. Mode 2 gives
  // 0x0F; a mode of 4 or more falls through to the chip's default, 0x3E for type 8 and 0x0D for
  // the others.
  if (Adapter->InterfaceDebugMode < sizeof kInterfaceBytes) {
    return kInterfaceBytes[Adapter->InterfaceDebugMode];
  }
  return Adapter->RfChipType == RfMaxim2825 ? kInterfaceByteMaxim2825 : kInterfaceByteSingleBand;
}

UCHAR HalEvmCode(AdapterContext* Adapter) {
  // EVMCheck 0, 1 and 2 give 0x00, 0x30 and 0x20; a larger value gives 0x10. The codes use the
  // high nibble only, so they can be joined with a kept low nibble.
  return Adapter->EVMCheck < sizeof kEvmCodes ? kEvmCodes[Adapter->EVMCheck] : kEvmCodeOther;
}

void HalConfigWritesOn(AdapterContext* Adapter) {
  HalWrite8(Adapter, RegEepromCommand, kEepromModeConfigWrite);
}

void HalConfigWritesOff(AdapterContext* Adapter) {
  // The window is not counted: one call closes it however many times it was opened.
  HalWrite8(Adapter, RegEepromCommand, kEepromModeNormal);
}

void HalSelectPage(AdapterContext* Adapter, UCHAR Page) { HalWrite8(Adapter, RegPageSelect, Page); }

void HalPage1Setup(AdapterContext* Adapter) {
  // Interrupts stay masked until page 0 is back, so that interrupt code does not meet page 1 in
  // the middle of the change. The three waits make this take at least 3 ms.
  MpDisableInterrupt(Adapter);
  const UCHAR current = HalRead8(Adapter, RegPage1Evm);
  HalSelectPage(Adapter, 1);
  HalDelay(Adapter, kPageWaitUs);
  HalWrite8(Adapter, RegPage1Evm, static_cast<UCHAR>((current & kLowNibble) | HalEvmCode(Adapter)));
  HalDelay(Adapter, kPageWaitUs);
  HalSelectPage(Adapter, 0);
  HalDelay(Adapter, kPageWaitUs);
  // This runs whatever the interrupt state was on entry, so a caller that had interrupts masked
  // must mask them again.
  MpEnableInterrupt(Adapter);
}

void HalPage1SetupAlternative(AdapterContext* Adapter) {
  // The page is selected before the two read-modify-write steps, so both read and write page 1.
  // Unlike HalPage1Setup, this neither waits nor masks interrupts.
  HalSelectPage(Adapter, 1);
  HalWrite8(Adapter, RegPage1Control,
            static_cast<UCHAR>(HalRead8(Adapter, RegPage1Control) | kPage1ControlBits));
  // The high nibble is replaced and the low one kept: 0x37 becomes 0x17.
  HalWrite8(Adapter, RegPage1Evm,
            static_cast<UCHAR>((HalRead8(Adapter, RegPage1Evm) & kLowNibble) | kAlternativeEvmCode));
  HalSelectPage(Adapter, 0);
}

void HalLoadGainTable(AdapterContext* Adapter, const UCHAR* Table, UCHAR DataRegister,
                      UCHAR IndexRegister) {
  // Table is a bare pointer and must hold 128 entries. The indices 0-127 fit in seven bits and so
  // never touch the write bit: entry 5 goes to the data register first, then 0x85 to the index
  // register.
  for (unsigned i = 0; i < kAgcTableEntries; ++i) {
    HalWriteOfdm(Adapter, DataRegister, Table[i]);
    HalWriteOfdm(Adapter, IndexRegister, static_cast<UCHAR>(kGainIndexWrite | i));
  }
}

void HalSetGpioEnable(AdapterContext* Adapter) {
  HalWrite16(Adapter, RegGpioEnable,
             Adapter->SwitchPinByte == kSwitchPinOption ? kGpioEnableSwitchPin5
                                                        : kGpioEnableSwitchPin6);
}

void HalWriteOfdmTable(AdapterContext* Adapter, std::span<const BbWrite> Table, ULONG WaitUs) {
  // A register may appear twice in a table, and the later value then stands. The wait, if any,
  // also follows the last pair.
  for (const BbWrite& write : Table) {
    HalWriteOfdm(Adapter, write.Register, write.Value);
    if (WaitUs != 0) HalDelay(Adapter, WaitUs);
  }
}

void HalWriteCckTable(AdapterContext* Adapter, std::span<const BbWrite> Table, ULONG WaitUs) {
  for (const BbWrite& write : Table) {
    HalWriteCck(Adapter, write.Register, write.Value);
    if (WaitUs != 0) HalDelay(Adapter, WaitUs);
  }
}

void HalWriteRfList(AdapterContext* Adapter, std::span<const RfWrite> List, ULONG WaitUs) {
  for (const RfWrite& write : List) {
    // Each entry is packed for the current RfChipType, which must be settled before a list is
    // sent.
    HalWriteRfRegister(Adapter, write.Register, write.Value);
    if (WaitUs != 0) HalDelay(Adapter, WaitUs);
  }
}
