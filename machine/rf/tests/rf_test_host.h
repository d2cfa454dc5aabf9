// The host side of the RF serial port for the tests: the MAC chip's three
// RF pin registers feeding one RF chip model, and the driver's ways of
// reaching the RF chip written step by step from the driver's access
// rules: the single-edge and dual-edge serial writes, the serial read with
// turnaround, the serial block write and the hardware shifter word, with the
// word built for each RF chip type from its word-format rule.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/rf/rf_model.h"

namespace machine::testing {

constexpr uint32_t kRevisionShifter = 0x00000100;
constexpr uint32_t kRevision200 = 0x00000200;
constexpr uint32_t kRevision1_100 = 0x01000100;
constexpr uint32_t kRevision1_200 = 0x01000200;

class RfTestHost {
 public:
  RfTestHost(RfModel& model, RfChipType type);

  // The pin registers as the chip's register file holds them.
  void WriteOutput(uint16_t value);
  void WriteEnable(uint16_t value);
  void WriteSelect(uint16_t value);
  uint16_t Output() const { return output_; }
  uint16_t Enable() const { return enable_; }
  uint16_t Select() const { return select_; }
  uint16_t ReadInput() const { return model_.PinsInput(); }

  // The driver's serial forms.
  void SingleEdgeWrite(uint32_t word, unsigned bits, bool lsbFirst);
  void DualEdgeWrite(uint32_t word);
  // releaseData false: a faulty host that keeps driving the data line
  // through the turnaround.
  uint32_t SerialRead(uint32_t addressWord, unsigned dataBits, bool releaseData = true);
  // A register-script block: the pins set up, then the block write of
  // 32-bit words, most significant bit first.
  void ScriptBlock(std::span<const uint32_t> words);

  // One RF register write as the driver makes it on the chip revision: the
  // shifter word on the shifter revision, else the type's bit-banged word.
  // threeWireMode is the captured mode (0-3) the shifter word carries.
  void WriteRfRegister(uint32_t revision, unsigned reg, uint32_t value,
                       unsigned threeWireMode = 1);
  // The driver's register read for the single-band chips (12 bits).
  uint32_t ReadRfRegister(unsigned reg);

  // The hardware shifter word for a register write.
  static uint32_t ShifterWord(RfChipType type, unsigned threeWireMode, unsigned reg,
                              uint32_t value);

 private:
  void RestorePinEnable();
  uint16_t SelectMask() const;

  RfModel& model_;
  RfChipType type_;
  uint16_t output_ = 0;
  uint16_t enable_ = 0;
  uint16_t select_ = 0;
};

// Collects a model's trace.
struct RfTraceLog {
  explicit RfTraceLog(RfModel& model);
  std::vector<RfTraceEvent> events;
  std::vector<RfTraceEvent> Of(RfTraceEvent::Kind kind) const;
};

}  // namespace machine::testing
