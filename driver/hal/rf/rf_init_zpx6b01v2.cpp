// Initialisation of the chip maker's single-band RF chip, second version
// (RF type 11): the type-9 set-up with its own analog word, the RF
// registers with a recalibration pulse that is skipped once the chip
// reports calibration done (RF register 6 bit 7), its own gain and AGC
// tables, and its OFDM and CCK baseband registers.
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/signal/antenna.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_calibration_tables.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/rf/rf_init_single_band.h"
#include "driver/hal/rf/rf_serial_bus.h"

namespace {

constexpr ULONG kAnalogConfig = 0x88008;
constexpr ULONG kWaitMs100 = 100000;
constexpr ULONG kWaitMs200 = 200000;
constexpr ULONG kWaitS1 = 1000000;
constexpr ULONG kWaitS3 = 3000000;
constexpr UCHAR kOfdmAgcData = 0x0B;
constexpr UCHAR kOfdmAgcIndex = 0x0A;
constexpr ULONG kRfRegCalibration = 6;
constexpr ULONG kCalibrationDoneBit = 0x80;
// All ones to RF register 0x0F.
constexpr ULONG kAllOnesRegister = 0xFF;
// On the bit-banged path the masks cut register 0xFF to 15 and this value to 0xFFF, giving a word
// of 0xFFFF.
constexpr ULONG kAllOnesValue = 0xFFFF;

constexpr RfWrite kRfFirst[] = {
    {0, 0xB7},   {1, 0xEE0},  {2, 0x44D},  {3, 0x441},  {4, 0x8C3},  {5, 0xC72},
    {6, 0xE6},   {7, 0x82A},  {8, 0x3F},   {9, 0x335},  {10, 0x9D4}, {11, 0x7BB},
    {12, 0x850}, {13, 0xCDF}, {14, 0x2B},  {15, 0x114}};
// The two pulse values differ in bit 11 alone, and the low one equals what the first list puts in
// register 2.
constexpr RfWrite kRfPulseHigh = {2, 0xC4D};
constexpr RfWrite kRfPulseLow = {2, 0x44D};
constexpr RfWrite kRfBeforeCalibration[] = {{0, 0x1B7}, {3, 0x002}, {5, 0x004}};

void WriteRf(AdapterContext* Adapter, const RfWrite& write) {
  HalWriteRfRegister(Adapter, write.Register, write.Value);
}

// The recalibration pulse: r2 high, 200 ms, low, 200 ms.
void Pulse(AdapterContext* Adapter) {
  // The pulse ends with register 2 at 0x44D, whatever it held before, and blocks for 400 ms.
  WriteRf(Adapter, kRfPulseHigh);
  HalDelay(Adapter, kWaitMs200);
  WriteRf(Adapter, kRfPulseLow);
  HalDelay(Adapter, kWaitMs200);
}

}  // namespace

void HalInitRfZpx6B01v2(AdapterContext* Adapter, UCHAR Channel) {
  HalSingleBandSetup(Adapter, kAnalogConfig);

  HalConfigWritesOn(Adapter);
  HalWrite8(Adapter, RegConfig59, kConfig59RadioSetup);
  HalDelay(Adapter, kWaitS1);
  HalWriteRfList(Adapter, kRfFirst);
  // With the next line this gives the chip 1.1 seconds after the register list before its
  // calibration bit is read.
  HalDelay(Adapter, kWaitMs100);
  HalDelay(Adapter, kWaitS1);
  // A clear bit 7 leads to one extra pulse. The read after it has its result dropped, so the
  // sequence goes on whether or not the bit is set by then.
  if ((HalReadRfRegister(Adapter, kRfRegCalibration) & kCalibrationDoneBit) == 0) {
    Pulse(Adapter);
    (void)HalReadRfRegister(Adapter, kRfRegCalibration);
  }
  // Register 0 becomes 0x1B7, which is 0xB7 with bit 8 set, and keeps that bit through the gain
  // load; the write of 0xB7 after the load clears it.
  HalWriteRfList(Adapter, kRfBeforeCalibration);
  HalSingleBandGainCalibration(Adapter, kRfGainZpx6B01v2);
  HalWriteRfRegister(Adapter, 0, 0xB7);
  HalDelay(Adapter, kWaitS3);
  // Unlike the earlier one, this pulse is sent every time. It also puts 0x44D back into register
  // 2, which the gain load left at the last table value.
  Pulse(Adapter);
  HalWriteRfRegister(Adapter, 0, 0x2BF);
  // This replaces the 0x114 that the first list wrote to register 15.
  HalWriteRfRegister(Adapter, kAllOnesRegister, kAllOnesValue);
  HalRestoreRfPinEnable(Adapter);

  // As on type 9, the load must precede the OFDM table, which sets registers 0x0A and 0x0B to
  // their final values.
  HalLoadGainTable(Adapter, kAgcZpx6B01v2, kOfdmAgcData, kOfdmAgcIndex);
  HalSingleBandPage1(Adapter);

  const bool c2 = HalIs2C(Adapter);
  // No entry depends on the revision or the adapter settings, so AGCmode, SamplingPhase and
  // FastFalseAlarm have no effect here. Register 0x18 appears twice with the same value.
  constexpr BbWrite kOfdm[] = {
      {0x00, 0x01}, {0x01, 0x02}, {0x02, 0x62}, {0x03, 0x00}, {0x04, 0x00}, {0x05, 0x00},
      {0x06, 0x40}, {0x07, 0x00}, {0x08, 0x40}, {0x09, 0xFE}, {0x0A, 0x09}, {0x18, 0xEF},
      {0x0B, 0x80}, {0x0C, 0x01}, {0x0D, 0x43}, {0x0E, 0xD3}, {0x0F, 0x38}, {0x10, 0x84},
      {0x11, 0x06}, {0x12, 0x20}, {0x13, 0x20}, {0x14, 0x00}, {0x15, 0x40}, {0x16, 0x00},
      {0x17, 0x40}, {0x18, 0xEF}, {0x19, 0x19}, {0x1A, 0x20}, {0x1B, 0x11}, {0x1C, 0x04},
      {0x1D, 0xC5}, {0x1E, 0xB3}, {0x1F, 0x75}, {0x20, 0x1F}, {0x21, 0x27}, {0x22, 0x16},
      {0x23, 0x80}, {0x24, 0x46}, {0x25, 0x20}, {0x26, 0x90}, {0x27, 0x88}};
  HalWriteOfdmTable(Adapter, kOfdm);

  // Only two bytes vary. Register 0x07 is 0xD8 on a "2C" chip and 0x78 otherwise; register 0x13 is
  // 0x98 on a "2C" chip, and otherwise 0xD0 or 0x90 by CCKFastFalseAlarm.
  const BbWrite cck[] = {
      {0x00, 0x98}, {0x03, 0x20}, {0x04, 0x7E}, {0x05, 0x12}, {0x06, 0xFC},
      {0x07, UCHAR(c2 ? 0xD8 : 0x78)},
      {0x08, 0x2E}, {0x10, 0x9B}, {0x11, 0x88}, {0x12, 0x47},
      {0x13, UCHAR(c2 ? 0x98 : Adapter->CCKFastFalseAlarm ? 0xD0 : 0x90)},
      {0x19, 0x00}, {0x1A, 0xA0}, {0x1B, 0x08}, {0x40, 0x86}, {0x41, 0x8A}, {0x42, 0x15},
      {0x43, 0x18}, {0x44, 0x36}, {0x45, 0x35}, {0x46, 0x2E}, {0x47, 0x25}, {0x48, 0x1C},
      {0x49, 0x12}, {0x4A, 0x09}, {0x4B, 0x04}, {0x4C, 0x05}};
  HalWriteCckTable(Adapter, cck);

  // Comes after both tables because it sets CCK 0x10 and OFDM 0x26 again by RXAntenna.
  HalSingleBandFinish(Adapter, Channel);
}
