// ERP information in 802.11b/g mode: the slot time follows the beacon's
// Short Slot Time bit, protection and preamble follow its ERP element; the
// chip revision and the turbo-TSF beacon interval.
#include <gtest/gtest.h>

#include <vector>

#include "driver/hal/rate/erp.h"
#include "driver/hal/radio_defaults.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

// A beacon: 24-byte header, timestamp, interval 100, the capability field
// and the elements.
std::vector<UCHAR> Beacon(USHORT capability, std::vector<UCHAR> elements) {
  // The fixed part is 24 + 8 + 2 + 2 = 36 bytes, so elements start at offset 36. Multi-byte fields
  // are little-endian: capability 0x0421 is stored as 0x21, 0x04.
  std::vector<UCHAR> frame(36, 0);
  frame[0] = 0x80;
  frame[32] = 100;
  frame[34] = UCHAR(capability);
  frame[35] = UCHAR(capability >> 8);
  frame.insert(frame.end(), elements.begin(), elements.end());
  return frame;
}

// Each case presets the slot record and the register, hands one beacon to HalApplyErpInformation
// and compares what changed. Capability 0x0421 differs from 0x0021 and 0x0001 in bit 0x0400, the
// Short Slot Time bit. Element 42 is the ERP element; its bit 0x02 asks for protection and 0x04
// for the long preamble, so {42, 1, 0x06} ends with protection 2 and preamble 1.
TEST_F(RadioTest, ErpInformationSetsSlotProtectionAndPreamble) {
  const std::vector<UCHAR> ssid = {0, 3, 'a', 'b', 'c'};
  struct Case {
    const char* why;
    UCHAR mode;
    UCHAR detection;
    UCHAR slotBefore;
    USHORT capability;
    std::vector<UCHAR> elements;
    UCHAR slot, slotLength;  // record bytes 3 and 2 after
    bool written;            // I/O 0xB6 written
    UCHAR protection, preamble;
  };
  const Case cases[] = {
      {"short slot from a long one", 4, 1, 20, 0x0421, {}, 9, 14, true, 0, 2},
      {"short slot while short writes nothing", 4, 1, 9, 0x0421, {}, 9, 14, false, 0, 2},
      {"no short slot from a short one", 4, 1, 9, 0x0021, {}, 20, 36, true, 0, 2},
      {"use protection", 4, 1, 20, 0x0001, {42, 1, 0x02}, 20, 36, false, 2, 2},
      {"non-ERP present alone: no protection", 4, 1, 20, 0x0001, {42, 1, 0x01}, 20, 36, false, 0, 2},
      {"only Barker preamble: long preamble, no protection", 4, 1, 20, 0x0001, {42, 1, 0x04}, 20, 36,
       false, 0, 1},
      {"detection off keeps protection 0", 4, 0, 20, 0x0001, {42, 1, 0x07}, 20, 36, false, 0, 1},
      {"the element after others is found", 4, 1, 20, 0x0001, {0, 3, 'a', 'b', 'c', 42, 1, 0x06},
       20, 36, false, 2, 1},
      {"an empty ERP element changes nothing", 4, 1, 20, 0x0001, {42, 0}, 20, 36, false, 0, 2},
      {"an element running past the frame is not read", 4, 1, 20, 0x0001, {42, 4, 0x02}, 20, 36,
       false, 0, 2},
      {"mode 2 does nothing at all", 2, 1, 20, 0x0421, {42, 1, 0x06}, 20, 36, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
    // The mode 2 case expects PreambleState 2 from a call that does nothing, so that value has to
    // come out of this set-up.
    adapter_->PreambleMode = 2;
    HalInitRadioDefaults(adapter_);
    adapter_->CurrentWirelessMode = c.mode;
    adapter_->ProtectionMechanismDetection = c.detection;
    // Matches the ProtectionMode expected where the Use Protection bit is obeyed.
    adapter_->DesiredProtectionMechanism = 2;
    UCHAR* record = adapter_->ModeTimings[2];
    record[3] = c.slotBefore;
    record[2] = c.slotBefore == 9 ? 14 : 36;
    // A marker that is neither 9 nor 20, so a skipped write can be told from one that repeats the
    // current slot time.
    bench.bytes[RegSlotTime] = 0xEE;
    const std::vector<UCHAR> beacon = Beacon(c.capability, c.elements);
    HalApplyErpInformation(adapter_, beacon.data(), ULONG(beacon.size()));
    EXPECT_EQ(record[3], c.slot);
    EXPECT_EQ(record[2], c.slotLength);
    EXPECT_EQ(bench.bytes[RegSlotTime], c.written ? c.slot : 0xEE);
    // RegSlotLength gets no marker, so it is compared only where a write is expected.
    if (c.written) {
      EXPECT_EQ(bench.bytes[RegSlotLength], c.slotLength);
    }
    EXPECT_EQ(adapter_->ProtectionMode, c.protection);
    EXPECT_EQ(adapter_->PreambleState, c.preamble);
  }
}

TEST_F(RadioTest, ChipRevisionAndShortSlotCapability) {
  struct Case {
    unsigned code;
    ULONG revision;
    UCHAR newer;
    bool shortSlot;
    UCHAR turbo;
  };
  for (const Case& c : {Case{2, 0x00000100, 0, false, 1}, Case{3, 0x00000200, 1, false, 0},
                        Case{4, 0x01000100, 1, true, 0}, Case{5, 0x01000200, 1, true, 0},
                        Case{7, 0x01000100, 1, true, 0}}) {
    // No case expects revision 0, so a matching ChipRevision must come from HalReadChipRevision.
    RadioFunction& bench = Board(RfZpx6B01, 0);
    // The code sits above bit 0 of the register's top byte: code 5 is stored as 0x0A. Codes 4 and
    // 7 both read as revision 0x01000100.
    bench.bytes[RegTxConfig + 3] = UCHAR(c.code << 1);
    HalReadChipRevision(adapter_);
    EXPECT_EQ(adapter_->ChipRevision, c.revision) << c.code;
    EXPECT_EQ(adapter_->NewerRevision, c.newer) << c.code;
    // Starts without bit 0x0400; the revisions from 0x01000100 up add it, giving 0x0421, and the
    // two older ones leave the value alone.
    USHORT capability = 0x0021;
    HalSetShortSlotCapability(adapter_, &capability);
    EXPECT_EQ(capability, c.shortSlot ? 0x0421 : 0x0021) << c.code;
    HalInitBeaconFlags(adapter_);
    EXPECT_EQ(adapter_->bTurboTSF, c.turbo) << c.code;
  }
}

TEST_F(RadioTest, TurboTsfAlternatesTheBeaconInterval) {
  RadioFunction& bench = Board(RfZpx6B01, kChipRevision00000100);
  adapter_->bTurboTSF = 1;
  adapter_->IbssLinkUp = 1;
  adapter_->BeaconInterval = 100;
  HalResetTurboTsf(adapter_);
  std::vector<unsigned> written;
  for (USHORT status : {0x0400, 0x0800, 0x0400, 0x2000}) {
    // Zero marks "nothing written". Clearing the low byte is enough, since 99 and 100 both leave
    // the high byte 0.
    bench.bytes[RegBeaconInterval] = 0;
    HalAdjustTurboTsf(adapter_, status);
    written.push_back(bench.Stored(RegBeaconInterval, 2));
  }
  // Status 0x0400 shortens the interval by one, 0x0800 puts the full 100 back, and 0x2000 writes
  // nothing.
  EXPECT_EQ(written, (std::vector<unsigned>{99, 100, 99, 0}));
}

}  // namespace
}  // namespace hal_testing
