// Initialisation of the chip maker's single-band RF chip, first version
// (RF type 9): configuration, RF registers with the gain-table calibration
// and the recalibration pulses, AGC table, page 1, and the OFDM and CCK
// baseband registers by chip revision and registry values.
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/signal/antenna.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/hal/rf/rf_calibration_tables.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/rf/rf_init_single_band.h"
#include "driver/hal/rf/rf_serial_bus.h"

namespace {

// Brings up RF type 9. After the shared set-up come the RF registers, with the gain table loaded
// between two pulses on register 2, then the AGC table, page 1, the OFDM and CCK tables and the
// shared finishing step. Adapter settings and the chip revision pick single values inside
// otherwise fixed tables. Several registers are written more than once on purpose of sequence, so
// removing an apparent duplicate changes what the chip sees.
constexpr ULONG kAnalogConfig = 0xA8008;
constexpr ULONG kWaitMs1 = 1000;
constexpr ULONG kWaitMs100 = 100000;
constexpr UCHAR kOfdmAgcData = 0x0B;
constexpr UCHAR kOfdmAgcIndex = 0x0A;
constexpr UCHAR kBoardTypePelkorFixed = 1;
constexpr ULONG kChargePumpBase = 0xBC0;
constexpr ULONG kChargePumpBoard1 = 0xBF3;
constexpr ULONG kTxChargePumpWeight = 8;
constexpr UCHAR kCckCsLevel = 2;

constexpr RfWrite kRfFirst[] = {{0, 0x67}, {1, 0xFE0}, {2, 0x44D}, {3, 0x441}, {4, 0x8BE}};
constexpr RfWrite kRfSecond[] = {{6, 0xAE6}, {7, 0x85C}, {8, 0x1F}, {9, 0x334}, {10, 0xFD4}};
// RF registers 11-14 by CornerChange 0, 1 and 2.
constexpr RfWrite kRfCorner[3][4] = {
    {{11, 0x391}, {12, 0x50}, {13, 0x6DB}, {14, 0x29}},
    {{11, 0x791}, {12, 0x50}, {13, 0x6FB}, {14, 0x29}},
    {{11, 0x791}, {12, 0x50}, {13, 0x6FB}, {14, 0x3E}}};
constexpr RfWrite kRfLast = {15, 0x914};
constexpr RfWrite kRfAfterCalibration[] = {{0, 0x27}, {2, 0x44D}, {7, 0x85C}, {2, 0x47D}};

// Builds the value of RF register 5. Without PelkorVersion, ChargePump is added to 0xBC0. With it,
// board type 1 gets a fixed word and other boards combine both settings: TXChargePump 6 and
// RXChargePump 3 give 0xBC0 + 48 + 3 = 0xBF3. The parts are added, so an RXChargePump above 7
// carries into the TX part.
ULONG ChargePumpWord(AdapterContext* Adapter) {
  if (!Adapter->PelkorVersion) return kChargePumpBase + Adapter->ChargePump;
  if (Adapter->BoardType == kBoardTypePelkorFixed) return kChargePumpBoard1;
  return kChargePumpBase + kTxChargePumpWeight * Adapter->TXChargePump + Adapter->RXChargePump;
}

// Sends a single register through the list writer, without a wait.
void WriteRf(AdapterContext* Adapter, ULONG reg, ULONG value) {
  const RfWrite write[] = {{reg, value}};
  HalWriteRfList(Adapter, write);
}

}  // namespace

void HalInitRfZpx6B01(AdapterContext* Adapter, UCHAR Channel) {
  HalSingleBandSetup(Adapter, kAnalogConfig);

  HalConfigWritesOn(Adapter);
  HalWrite8(Adapter, RegConfig59, kConfig59RadioSetup);
  HalWriteRfList(Adapter, kRfFirst);
  WriteRf(Adapter, 5, ChargePumpWord(Adapter));
  HalWriteRfList(Adapter, kRfSecond);
  // CornerChange 0, 1 or 2 picks a row; with a larger value registers 11-14 are not written here.
  if (Adapter->CornerChange < std::size(kRfCorner)) {
    HalWriteRfList(Adapter, kRfCorner[Adapter->CornerChange]);
  }
  WriteRf(Adapter, kRfLast.Register, kRfLast.Value);
  Adapter->RfReg12State = 0;
  HalDelay(Adapter, kWaitMs1);
  // Starts the first pulse: 0xC4D is the earlier 0x44D with bit 11 set. It is held for 100 ms, and
  // the gain load then reuses register 2.
  WriteRf(Adapter, 2, 0xC4D);
  HalDelay(Adapter, kWaitMs100);
  WriteRf(Adapter, 7, 0x85C);
  // Bit 8 of register 0 is set for the gain load only; the list after it writes 0x27, the same
  // value without that bit.
  WriteRf(Adapter, 0, 0x127);
  HalSingleBandGainCalibration(Adapter,
                               Adapter->PelkorVersion ? kRfGainZpx6B01Pelkor : kRfGainZpx6B01);
  // The list ends with register 2 at 0x47D, which is 0x44D with bits 4 and 5 set. That second
  // pulse lasts the 100 ms below and ends when 0x44D is written again.
  HalWriteRfList(Adapter, kRfAfterCalibration);
  HalDelay(Adapter, kWaitMs100);
  WriteRf(Adapter, 2, 0x44D);
  WriteRf(Adapter, 0, 0x22F);
  HalRestoreRfPinEnable(Adapter);

  // This has to come before the OFDM table. The load uses OFDM registers 0x0B and 0x0A as data and
  // index and leaves the index at 0xFF; the table then gives both their working values.
  HalLoadGainTable(Adapter, kAgcZpx6B01, kOfdmAgcData, kOfdmAgcIndex);
  HalSingleBandPage1(Adapter);

  // Revision 0x01000100 splits into c2 and oldCut, which are never both true. A "2C" chip also
  // ignores AGCmode, SamplingPhase and both false-alarm settings, because c2 is tested ahead of
  // them in every choice below.
  const bool c2 = HalIs2C(Adapter);
  const bool revB = Adapter->ChipRevision == kChipRevision01000100;
  const bool revD = Adapter->ChipRevision == kChipRevision01000200;
  const bool agcFixed = c2 || Adapter->AGCmode == 0;
  const bool oldCut = revB && !Adapter->b2ndCut;
  // On revision 0x01000200 with AGCmode, SamplingPhase and FastFalseAlarm all 1, the chosen bytes
  // are 0x09 for register 0x0A, 0xEF for 0x18, 0x38 for 0x0F, 0x84 for 0x10, 0x20 for 0x12 and
  // 0x13, and 0x88 for 0x27.
  const BbWrite ofdm[] = {
      {0x00, 0x01}, {0x01, 0x02}, {0x02, 0x62}, {0x03, 0x00}, {0x04, 0x00},
      {0x05, 0x00}, {0x06, 0x40}, {0x07, 0x00}, {0x08, 0x40}, {0x09, 0xFE},
      {0x0A, UCHAR(agcFixed ? 0x06 : 0x09)},   {0x18, UCHAR(agcFixed ? 0x6F : 0xEF)},
      {0x0B, 0x80}, {0x0C, 0x01}, {0x0D, 0x33}, {0x0E, 0xD3},
      {0x0F, UCHAR(c2 ? 0x20 : revB ? 0x28 : 0x38)},
      {0x10, UCHAR(c2 || Adapter->SamplingPhase == 0 ? 0x04 : 0x84)},
      {0x11, 0x03},
      {0x12, UCHAR(revD ? 0x20 : 0x00)},       {0x13, UCHAR(revD ? 0x20 : 0x00)},
      {0x14, 0x00}, {0x15, 0x40}, {0x16, 0x00}, {0x17, 0x40}, {0x19, 0x19}, {0x1A, 0x20},
      {0x1B, UCHAR(c2 ? 0x66 : 0x76)},
      {0x1C, 0x04},
      {0x1E, UCHAR(c2 ? 0x95 : oldCut ? 0x90 : 0x95)},
      {0x1F, UCHAR(c2 ? 0x55 : oldCut ? 0x34 : 0x75)},
      {0x20, 0x1F}, {0x21, 0x27}, {0x22, 0x16}, {0x23, 0x43}, {0x24, 0x46}, {0x25, 0x20},
      {0x26, 0x90},
      {0x27, UCHAR(!c2 && Adapter->FastFalseAlarm ? 0x88 : 0x08)}};
  HalWriteOfdmTable(Adapter, ofdm);

  const BbWrite cckFirst[] = {
      {0x00, 0x98}, {0x03, 0x20}, {0x04, 0x7E}, {0x05, 0x12}, {0x06, 0xFC},
      {0x07, UCHAR(c2 ? 0xD8 : 0x78)},
      {0x08, 0x2E}, {0x10, 0x93}, {0x11, 0x88}, {0x12, 0x47},
      {0x13, UCHAR(c2 ? 0x98 : Adapter->CCKFastFalseAlarm ? 0xD0 : 0x90)},
      {0x19, 0x00}, {0x1A, 0xA0}, {0x1B, 0x08}, {0x40, 0x86}};
  // Register 0x41 is in neither CCK table. The closing write to 0x10 does not last: the finishing
  // step sets it again by RXAntenna.
  constexpr BbWrite kCckFilter[] = {
      {0x42, 0x15}, {0x43, 0x18}, {0x44, 0x1F}, {0x45, 0x1E}, {0x46, 0x1A}, {0x47, 0x15},
      {0x48, 0x10}, {0x49, 0x0A}, {0x4A, 0x05}, {0x4B, 0x02}, {0x4C, 0x05}, {0x10, 0x93}};
  // Registers 0x06 and 0x08 go from the 0x40 of the main table to 0x00, so this list must follow
  // that table.
  constexpr BbWrite kOfdmLast[] = {{0x02, 0x62}, {0x06, 0x00}, {0x08, 0x00}};
  HalWriteCckTable(Adapter, cckFirst);
  HalSetCckCsThreshold(Adapter, kCckCsLevel);
  HalWriteCckTable(Adapter, kCckFilter);
  HalWriteOfdmTable(Adapter, kOfdmLast);

  HalSingleBandFinish(Adapter, Channel);
}
