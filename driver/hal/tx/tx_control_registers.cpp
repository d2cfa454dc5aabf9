// HalInitTxControlRegisters: the global transmit control registers at NIC
// start, from the registry settings: two paged tuning registers, the rate
// registers from their mirrors, where retry limit, TX gain and antenna
// come from (global register or per frame), and the rate fallback.
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/tx/tx_control.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

constexpr ULONG RegPage1Tuning = 0xFC;  // page 1, 16 bits
constexpr ULONG RegResponseRate = 0x34;  // 8 bits
constexpr ULONG RegTxControl = 0xBC;     // 8 bits: bit 1 retry limit per frame
constexpr ULONG RegTxAgcControl = 0x9C;  // 8 bits
constexpr ULONG RegRateFallback = 0xBE;  // 8 bits
constexpr UCHAR kRetryLimitPerFrame = 0x02;
constexpr UCHAR kGainPerFrame = 0x01;
constexpr UCHAR kAntennaPerFrame = 0x02;
constexpr UCHAR kAntennaFeedback = 0x04;
constexpr UCHAR kFallbackKept = 0x7C;
constexpr UCHAR kFallbackOn = 0x80;
constexpr ULONG kPagedWriteWaitUs = 1000;

// A 16-bit write to a page-1 register with interrupts masked, a 1 ms wait,
// back to page 0.
void WritePaged(AdapterContext* Adapter, ULONG Register, USHORT Value) {
  MpDisableInterrupt(Adapter);
  HalSelectPage(Adapter, 1);
  HalWrite16(Adapter, Register, Value);
  HalDelay(Adapter, kPagedWriteWaitUs);
  HalSelectPage(Adapter, 0);
  MpEnableInterrupt(Adapter);
}

UCHAR WithBit(UCHAR Value, UCHAR Bit, bool On) {
  return static_cast<UCHAR>(On ? Value | Bit : Value & ~Bit);
}

}  // namespace

void HalInitTxControlRegisters(AdapterContext* Adapter) {
  WritePaged(Adapter, RegPage1Control, 0x10);
  WritePaged(Adapter, RegPage1Tuning, 0x0F);

  HalWrite16(Adapter, RegBasicRates, Adapter->BasicRateBitmap);
  HalWrite8(Adapter, RegResponseRate, Adapter->ResponseRateMirror);

  HalWrite8(Adapter, RegTxControl,
            WithBit(HalRead8(Adapter, RegTxControl), kRetryLimitPerFrame, Adapter->PacketControlRL == 1));

  UCHAR agc = HalRead8(Adapter, RegTxAgcControl);
  if (Adapter->PacketControlAGC == 1) {
    agc |= kGainPerFrame;
  } else {
    HalWrite8(Adapter, RegTxGainCck, Adapter->CCK_TxAGC);
    HalWrite8(Adapter, RegTxGainOfdm, Adapter->OFDM_TxAGC);
    agc &= static_cast<UCHAR>(~kGainPerFrame);
  }
  agc = WithBit(agc, kAntennaFeedback, Adapter->FeedbackControAntenna != 0);
  if (Adapter->PacketControlAntenna == 1) {
    agc |= kAntennaPerFrame;
  } else {
    HalWrite8(Adapter, RegTxAntenna,
              static_cast<UCHAR>(Adapter->OFDM_TxAntenna << 1 | Adapter->CCK_TxAntenna));
    agc &= static_cast<UCHAR>(~kAntennaPerFrame);
  }
  HalWrite8(Adapter, RegTxAgcControl, agc);

  UCHAR fallback = static_cast<UCHAR>(HalRead8(Adapter, RegRateFallback) & kFallbackKept);
  if (Adapter->bAutoRateFallback == 1) fallback |= static_cast<UCHAR>(kFallbackOn | Adapter->AutoRateFallbackStep);
  HalWrite8(Adapter, RegRateFallback, fallback);
}
