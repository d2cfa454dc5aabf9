// Read-modify-write of the write-protected configuration registers and the
// register page select.
#include "driver/miniport/init/config_registers.h"

#include "driver/hal/radio_ports.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/init/nic_start.h"

namespace {

// The register's new value from the old one; written between the opening
// and the closing write of the configuration write window.
template <typename Change>
void RewriteConfigRegister(AdapterContext* Adapter, ULONG Offset, Change change) {
  HalWrite8(Adapter, RegEepromCommand, kEepromModeConfigWrite);
  HalWrite8(Adapter, Offset, change(HalRead8(Adapter, Offset)));
  HalWrite8(Adapter, RegEepromCommand, kEepromConfigWriteOff);
}

}  // namespace

void MpSetConfigBits(AdapterContext* Adapter, ULONG Offset, UCHAR Bits) {
  RewriteConfigRegister(Adapter, Offset, [Bits](UCHAR v) { return static_cast<UCHAR>(v | Bits); });
}

void MpClearConfigBits(AdapterContext* Adapter, ULONG Offset, UCHAR Bits) {
  RewriteConfigRegister(Adapter, Offset, [Bits](UCHAR v) { return static_cast<UCHAR>(v & ~Bits); });
}

void MpSelectRegisterPage(AdapterContext* Adapter, UCHAR Page) {
  if (Page == 1) {
    MpSetConfigBits(Adapter, RegConfig5E, kConfig5EPage1);
  } else {
    MpClearConfigBits(Adapter, RegConfig5E, kConfig5EPage1);
  }
}
