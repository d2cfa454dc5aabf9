// The RF power states on, off (and the delayed off) and sleep: the common
// prologue and epilogue, and each RF chip type's sequence as a table of
// steps.
//
// Only one change runs at a time. The guard is taken atomically; a request
// that finds it taken is left for the running change, which carries out
// the latest such request after its own, so no request is lost and the
// stored state ends at the last one asked for.
#include <array>
#include <atomic>
#include <span>

#include "driver/miniport/core/adapter_flags.h"
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/miniport/interrupts/interrupt_seams.h"

namespace {

// These are the opcodes of the tables below, which RunSequence carries out in order. Several read
// adapter state or a register only when they run (the band, the option flag, the power-save bits,
// the kept low bits of RegAnalogParam1), so the tables themselves can stay constant.
enum class Step : UCHAR {
  Rf,             // RF register a = b
  RfPhilipsMode,  // RF register a = b, OR 0x80 with the EEPROM RF option flag
  RfByBand,       // RF register 1 = a in 5 GHz mode, else b
  PowerSave,      // RegPowerSaveConfig = a | P
  Param1Top,      // RegAnalogParam1 bits 20-31 = a
  Param1,         // RegAnalogParam1 = a
  Param2,         // RegAnalogParam2 = a
  HardwareWord,   // RegRfPinsOutput (32 bits) = a
  ConfigEnable,   // RegEepromCommand = 0xC0
  AnalogEnable,   // I/O 0x59 |= 0x40
  Wait,           // HalDelay(a)
  Stall,          // processor stall of a us
  Settle,         // 1 s, only for a delayed-off request
};

// The operands' meaning depends on Kind. Rf and RfPhilipsMode take a register number in A and its
// value in B, while RfByBand takes two values for a fixed register. The other kinds use A at most,
// and unused operands are written as 0.
struct PowerStep {
  Step Kind;
  ULONG A;
  ULONG B;
};
using Sequence = std::span<const PowerStep>;

// Param1Top ORs its operand in without masking it, so table values for that step must keep their
// low 20 bits zero or they would disturb the bits kept here.
constexpr ULONG kParam1KeptBits = 0x000FFFFF;
constexpr ULONG kSettleUs = 1000000;
constexpr ULONG kPhilipsOptionBit = 0x80;
constexpr ULONG kRfRegDualBandPower = 1;
constexpr ULONG kEpilogueWaitUs = 500;
constexpr UCHAR kStandby = kPowerSaveRfStandby;
constexpr UCHAR kDown = kPowerSaveRfDown;
constexpr ULONG kMs10 = 10000;

// RF type 10.
constexpr PowerStep kDualBandOn[] = {
    {Step::RfByBand, 0x447, 0x47},     {Step::ConfigEnable, 0, 0},
    {Step::Stall, 2, 0},               {Step::AnalogEnable, 0, 0},
    {Step::Stall, 2, 0},               {Step::Param1, 0xA0000B59, 0},
    {Step::Stall, 2, 0},               {Step::Param2, 0x840CF311, 0},
    {Step::Stall, 2, 0}};
// This table serves as both off and sleep for its type. It holds no Settle step, so a delayed off
// runs without the extra second.
constexpr PowerStep kDualBandOff[] = {
    {Step::RfByBand, 0x598, 0x198},    {Step::ConfigEnable, 0, 0},
    {Step::Stall, 2, 0},               {Step::AnalogEnable, 0, 0},
    {Step::Stall, 2, 0},               {Step::Param1, 0xA00BAB59, 0},
    {Step::Stall, 2, 0},               {Step::Param2, 0x840DEC11, 0},
    {Step::Stall, 2, 0}};

// RF types 9 and 11.
constexpr PowerStep kSingleBandOn[] = {{Step::Rf, 4, 0x94F},
                                       {Step::Param1, 0xA0000B59, 0},
                                       {Step::Param2, 0x860DEC11, 0},
                                       {Step::PowerSave, 0, 0}};
// Standby is entered first here and left last in kSingleBandOn, so the RF and analog writes of
// both tables happen with the standby bits set, provided the chip was off or asleep before. There
// is no Settle step, so a delayed off equals a plain one.
constexpr PowerStep kSingleBandOff[] = {{Step::PowerSave, kStandby, 0},
                                        {Step::Rf, 4, 0xD4F},
                                        {Step::Wait, 1000, 0},
                                        {Step::Param1, 0xA00BEB59, 0},
                                        {Step::Param2, 0x840DEC11, 0}};
// Sleep differs from off in two values only: RF register 4 gets 0xDFF instead of 0xD4F, and
// RegAnalogParam1 gets 0xA00BAB59 instead of 0xA00BEB59.
constexpr PowerStep kSingleBandSleep[] = {{Step::PowerSave, kStandby, 0},
                                          {Step::Rf, 4, 0xDFF},
                                          {Step::Wait, 1000, 0},
                                          {Step::Param1, 0xA00BAB59, 0},
                                          {Step::Param2, 0x840DEC11, 0}};

// RF type 2.
constexpr PowerStep kRfmdOn[] = {{Step::Param1Top, 0x40800000, 0},
                                 {Step::PowerSave, 0, 0},
                                 {Step::HardwareWord, 0x92000003, 0}};
// Settle follows the power-down bits, so a delayed off holds that state for a second before the
// pin word and the analog bits change.
constexpr PowerStep kRfmdOff[] = {{Step::PowerSave, kDown, 0},
                                  {Step::Settle, 0, 0},
                                  {Step::HardwareWord, 0x92000000, 0},
                                  {Step::Param1Top, 0x3F900000, 0}};
// Sleep writes the same pin word as on. Only off writes 0x92000000.
constexpr PowerStep kRfmdSleep[] = {{Step::Param1Top, 0x3F800000, 0},
                                    {Step::PowerSave, kStandby, 0},
                                    {Step::HardwareWord, 0x92000003, 0}};

// RF type 3.
constexpr PowerStep kPhilipsOn[] = {{Step::Param1Top, 0x32800000, 0},
                                    {Step::Wait, 30, 0},
                                    {Step::RfPhilipsMode, 4, 0xB4019341},
                                    {Step::Wait, 2500, 0},
                                    {Step::PowerSave, 0, 0}};
// The power-save write at the end carries neither the standby nor the down bits, even for off. On
// this type the states differ in the low bits of RF register 4 (1 on, 0 off, 2 sleep) and in the
// top bits of RegAnalogParam1.
constexpr PowerStep kPhilipsOff[] = {{Step::RfPhilipsMode, 4, 0xB4019340},
                                     {Step::Wait, 2500, 0},
                                     {Step::Settle, 0, 0},
                                     {Step::Param1Top, 0x3F900000, 0},
                                     {Step::Wait, 30, 0},
                                     {Step::PowerSave, 0, 0}};
constexpr PowerStep kPhilipsSleep[] = {{Step::Param1Top, 0x3F800000, 0},
                                       {Step::Wait, 30, 0},
                                       {Step::RfPhilipsMode, 4, 0xB4019342},
                                       {Step::Wait, 2500, 0},
                                       {Step::PowerSave, 0, 0}};

// RF type 4.
constexpr PowerStep kMaximOn[] = {{Step::Param1Top, 0x00800000, 0}, {Step::PowerSave, 0, 0}};
// Off leaves RegAnalogParam1 as it was, unlike sleep below, which replaces its top bits.
constexpr PowerStep kMaximOff[] = {{Step::PowerSave, kDown, 0}, {Step::Settle, 0, 0}};
constexpr PowerStep kMaximSleep[] = {{Step::Param1Top, 0x3F800000, 0},
                                     {Step::PowerSave, kStandby, 0}};

// RF type 6.
constexpr PowerStep kRfmd2On[] = {{Step::Param1Top, 0x40800000, 0}, {Step::PowerSave, 0, 0}};
// The type 6 tables match those of type 2 step for step, less the RegRfPinsOutput write.
constexpr PowerStep kRfmd2Off[] = {{Step::PowerSave, kDown, 0},
                                   {Step::Settle, 0, 0},
                                   {Step::Param1Top, 0x3F900000, 0}};
constexpr PowerStep kRfmd2Sleep[] = {{Step::Param1Top, 0x3F800000, 0},
                                     {Step::PowerSave, kStandby, 0}};

// RF type 5; the off tail follows both off and sleep.
constexpr PowerStep kGctOn[] = {
    {Step::Param1Top, 0x00800000, 0}, {Step::PowerSave, 0, 0},   {Step::Rf, 0x1F, 1},
    {Step::Wait, kMs10, 0},           {Step::Rf, 0x1F, 1},       {Step::Wait, kMs10, 0},
    {Step::Rf, 0x1F, 0x41},           {Step::Wait, kMs10, 0},    {Step::Rf, 0x1F, 0x61},
    {Step::Wait, kMs10, 0},           {Step::Rf, 0, 0xAE4},      {Step::Wait, kMs10, 0},
    {Step::Rf, 7, 0x1000},            {Step::Wait, 100000, 0}};
constexpr PowerStep kGctOff[] = {{Step::PowerSave, kDown, 0},
                                 {Step::Settle, 0, 0},
                                 {Step::Param1Top, 0x3F900000, 0}};
constexpr PowerStep kGctSleep[] = {{Step::Param1Top, 0x3F800000, 0},
                                   {Step::PowerSave, kStandby, 0}};
// The RF writes come after the power-save and analog steps of kGctOff or kGctSleep, and each is
// followed by 10 ms, so the tail adds 40 ms of requested waits to either change.
constexpr PowerStep kGctOffTail[] = {{Step::Rf, 7, 0},      {Step::Wait, kMs10, 0},
                                     {Step::Rf, 0x1F, 0x45}, {Step::Wait, kMs10, 0},
                                     {Step::Rf, 0x1F, 5},    {Step::Wait, kMs10, 0},
                                     {Step::Rf, 0, 0x8E4},   {Step::Wait, kMs10, 0}};

// The spans point at the constexpr arrays above, which live as long as the program, so returning
// this by value copies no steps. An empty span makes RunSequence do nothing, which is how types
// without a tail are handled.
struct TypeSequences {
  Sequence On;
  Sequence Off;
  Sequence Sleep;
  Sequence OffTail = {};  // follows both off and sleep
};

// A type without a case, such as RfMaxim2825, gets four empty sequences. RunChange then still
// stores the new state and runs its opening and closing register writes, but performs no
// type-specific step.
TypeSequences SequencesOf(UCHAR type) {
  switch (type) {
    case RfZpx6B02: return {kDualBandOn, kDualBandOff, kDualBandOff};
    case RfZpx6B01:
    case RfZpx6B01v2: return {kSingleBandOn, kSingleBandOff, kSingleBandSleep};
    case RfRfmd: return {kRfmdOn, kRfmdOff, kRfmdSleep};
    case RfPhilips: return {kPhilipsOn, kPhilipsOff, kPhilipsSleep};
    case RfMaxim: return {kMaximOn, kMaximOff, kMaximSleep};
    case RfRfmd2: return {kRfmd2On, kRfmd2Off, kRfmd2Sleep};
    case RfGct: return {kGctOn, kGctOff, kGctSleep, kGctOffTail};
    default: return {};
  }
}

// The PowerSave step overwrites the whole register, so these bits have to be added on each write
// or the change would drop the power-save and 3-wire settings. HalHardwareThreeWireWord picks its
// mode from the same ThreeWireModeBits.
UCHAR PowerSaveBits(AdapterContext* Adapter) {
  const UCHAR ps = Adapter->PowerSaveMode != 0 ? kPowerSavePsBit : 0;
  return static_cast<UCHAR>(ps | (Adapter->ThreeWireModeBits & kPowerSaveThreeWireMask));
}

// The settle argument matters only to Settle steps; every other step runs the same for a plain and
// a delayed off.
void RunSequence(AdapterContext* Adapter, Sequence steps, bool settle) {
  for (const PowerStep& step : steps) {
    switch (step.Kind) {
      case Step::Rf:
        HalWriteRfRegister(Adapter, step.A, step.B);
        break;
      case Step::RfPhilipsMode:
        // With the option flag set, the on value 0xB4019341 goes out as 0xB40193C1; without it the
        // table value is sent unchanged.
        HalWriteRfRegister(Adapter, step.A,
                           step.B | (Adapter->RfPowerStateOption ? kPhilipsOptionBit : 0));
        break;
      case Step::RfByBand:
        HalWriteRfRegister(Adapter, kRfRegDualBandPower,
                           Adapter->CurrentWirelessMode == kWirelessMode5GHz ? step.A : step.B);
        break;
      case Step::PowerSave:
        HalWrite8(Adapter, RegPowerSaveConfig, static_cast<UCHAR>(step.A | PowerSaveBits(Adapter)));
        break;
      case Step::Param1Top:
        // Only the top 12 bits change. If the register reads 0x12345678 and A is 0x40800000, the
        // result is 0x40845678.
        HalWrite32(Adapter, RegAnalogParam1,
                   (HalRead32(Adapter, RegAnalogParam1) & kParam1KeptBits) | step.A);
        break;
      case Step::Param1:
        HalWrite32(Adapter, RegAnalogParam1, step.A);
        break;
      case Step::Param2:
        HalWrite32(Adapter, RegAnalogParam2, step.A);
        break;
      case Step::HardwareWord:
        HalWrite32(Adapter, RegRfPinsOutput, step.A);
        break;
      case Step::ConfigEnable:
        // This replaces the whole command byte, whereas RunChange ORs the same mode bits into what
        // is already there.
        HalWrite8(Adapter, RegEepromCommand, kEepromModeConfigWrite);
        break;
      case Step::AnalogEnable:
        HalWrite8(Adapter, RegConfig59, HalRead8(Adapter, RegConfig59) | kConfig59AnalogWrite);
        break;
      case Step::Wait:
        HalDelay(Adapter, step.A);
        break;
      case Step::Stall:
        NdisStallExecution(step.A);
        break;
      case Step::Settle:
        if (settle) HalDelay(Adapter, kSettleUs);
        break;
    }
  }
}

// One change: the prologue's register steps, the type's sequence and the
// epilogue's register steps.
void RunChange(AdapterContext* Adapter, RfPowerStateValue request) {
  // The delay survives only as this flag. The stored state becomes RfOff, so readers of
  // RfPowerState do not have to handle RfOffDelayed as a result of a change.
  const bool settle = request == RfOffDelayed;
  const RfPowerStateValue state = settle ? RfOff : request;
  // Configuration writes are switched on first and the analog write bit second. The sequence runs
  // between this pair and the closing pair, which undoes them in reverse order.
  HalWrite8(Adapter, RegEepromCommand, HalRead8(Adapter, RegEepromCommand) | kEepromModeConfigWrite);
  HalWrite8(Adapter, RegConfig59, HalRead8(Adapter, RegConfig59) | kConfig59AnalogWrite);
  // The target is stored before the sequence runs, so code that reads RfPowerState during the
  // waits already sees the new state.
  Adapter->RfPowerState = state;

  const TypeSequences sequences = SequencesOf(Adapter->RfChipType);
  if (state == RfOn) {
    RunSequence(Adapter, sequences.On, settle);
  } else {
    // Anything other than on or sleep uses the off table, and the tail follows in both cases. It
    // is empty except for RfGct.
    RunSequence(Adapter, state == RfSleep ? sequences.Sleep : sequences.Off, settle);
    RunSequence(Adapter, sequences.OffTail, settle);
  }

  // The analog write bit is cleared while configuration mode is still on. Both registers are read
  // again here because steps such as ConfigEnable and AnalogEnable may have changed them since the
  // start.
  HalWrite8(Adapter, RegConfig59,
            static_cast<UCHAR>(HalRead8(Adapter, RegConfig59) & ~kConfig59AnalogWrite));
  HalWrite8(Adapter, RegEepromCommand,
            static_cast<UCHAR>(HalRead8(Adapter, RegEepromCommand) & kConfigWriteDisableMask));
}

// An atomic view of a plain LONG field, so the check after the release cannot be satisfied by an
// earlier read of the field.
LONG Load(LONG& value) { return std::atomic_ref<LONG>(value).load(); }

}  // namespace

// Two fields carry the protocol: RfPowerRequest is a one-entry mailbox and RfPowerBusy is the
// guard. A caller that finds the guard taken returns before its change has been made, so a return
// from here does not mean that the RF has reached State.
void HalSetRfPowerState(AdapterContext* Adapter, RfPowerStateValue State) {
  if (State > RfOffDelayed) return;
  // Storing State + 1 leaves 0 free to mean an empty mailbox. The request is posted before the
  // guard is tried; in the other order, the holder could finish in between and leave the request
  // with nobody to run it. A newer request overwrites a waiting one: off then on, both posted
  // during a change, leaves only on.
  NdisInterlockedExchange(&Adapter->RfPowerRequest, State + 1);
  if (NdisInterlockedExchange(&Adapter->RfPowerBusy, 1) != 0) return;  // the running change takes it

  // Read once under the guard, so the check at the end compares the states before and after the
  // whole run. If the RF was on and this run handles off and then on, no transmit completion
  // follows.
  const RfPowerStateValue previous = Adapter->RfPowerState;
  for (;;) {
    LONG request;
    // Swapping in 0 takes the request and empties the mailbox in one step, so a request posted
    // during RunChange is seen by the next pass and none is run twice.
    while ((request = NdisInterlockedExchange(&Adapter->RfPowerRequest, 0)) != 0) {
      RunChange(Adapter, static_cast<RfPowerStateValue>(request - 1));
    }
    // The release has to come before the mailbox is checked again. Once the guard is free, a later
    // caller can take it itself, and a caller that found it taken had already posted, so the check
    // sees that request.
    NdisInterlockedExchange(&Adapter->RfPowerBusy, 0);
    // A request left between the last look and the release is run here,
    // unless another caller has taken the guard for it.
    if (Load(Adapter->RfPowerRequest) == 0 ||
        NdisInterlockedExchange(&Adapter->RfPowerBusy, 1) != 0) {
      break;
    }
  }

  const bool resetting = (Adapter->ResourceFlags & kResourceResetInProgress) != 0;
  // Only a real move to on gets the follow-up, and not during a halt, a resume or a reset. This
  // part runs after the guard is released, so its wait does not keep other callers from starting a
  // change.
  if (Adapter->RfPowerState == RfOn && previous != RfOn && !MpFlagSet(Adapter->Halting) &&
      !Adapter->ResumeRunning && !resetting) {
    // The wait comes before the spin lock is taken, so the lock is held only for
    // MpCompleteTransmits.
    HalDelay(Adapter, kEpilogueWaitUs);
    if (!Adapter->TxCompletionRunning) {
      NdisAcquireSpinLock(&Adapter->AdapterLock);
      MpCompleteTransmits(Adapter);
      NdisReleaseSpinLock(&Adapter->AdapterLock);
    }
  }
}
