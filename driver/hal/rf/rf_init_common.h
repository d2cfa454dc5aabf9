// Steps the per-chip RF initialisations share: the configuration write
// window, the interface byte and EVM code from the registry, the register
// page-1 set-ups P1 and P1', the AGC table load, the GPIO enable, the "2C"
// test, and baseband tables written in order.
#pragma once

#include <span>

#include "driver/hal/bb_access.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Chip revision 0x01000100 with b2ndCut set.
bool HalIs2C(AdapterContext* Adapter);
// Chip revision 0x01000200 with EnableGPIO0 set.
bool HalGpio0Routed(AdapterContext* Adapter);

// The byte for I/O 0x5B from InterfaceDebugMode.
UCHAR HalInterfaceByte(AdapterContext* Adapter);
// The EVM code from EVMCheck.
UCHAR HalEvmCode(AdapterContext* Adapter);

void HalConfigWritesOn(AdapterContext* Adapter);
void HalConfigWritesOff(AdapterContext* Adapter);

// Page 1 with interrupts masked: 0xFF = its low nibble | the EVM code.
void HalPage1Setup(AdapterContext* Adapter);
// Page 1: 0xFE |= 0xC0, 0xFF = its low nibble | 0x10.
void HalPage1SetupAlternative(AdapterContext* Adapter);
// Selects register page 0 or 1.
void HalSelectPage(AdapterContext* Adapter, UCHAR Page);

// 128 entries: data register, then index register = 0x80 | i.
void HalLoadGainTable(AdapterContext* Adapter, const UCHAR* Table, UCHAR DataRegister,
                      UCHAR IndexRegister);
// RegGpioEnable (16 bits) = 0xDF when the EEPROM's board option byte is 1,
// else 0xBF.
void HalSetGpioEnable(AdapterContext* Adapter);

// Writes each pair in order; with a wait after each when WaitUs is not 0.
void HalWriteOfdmTable(AdapterContext* Adapter, std::span<const BbWrite> Table, ULONG WaitUs = 0);
void HalWriteCckTable(AdapterContext* Adapter, std::span<const BbWrite> Table, ULONG WaitUs = 0);

// One RF register write of an initialisation list; a wait after it when
// WaitUs is not 0.
struct RfWrite {
  ULONG Register;
  ULONG Value;
};
void HalWriteRfList(AdapterContext* Adapter, std::span<const RfWrite> List, ULONG WaitUs = 0);
