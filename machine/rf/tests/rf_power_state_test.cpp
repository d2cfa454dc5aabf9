// The power state each RF chip model derives while the driver's power-state
// sequences run: the RF register words of each sequence and the power-save
// configuration bits that reach the RF chip as its power-down lines.
#include <gtest/gtest.h>

#include <array>

#include "machine/rf/rf_model_factory.h"
#include "machine/rf/tests/rf_test_host.h"

namespace machine {
namespace {

using namespace board_data;
using testing::kRevision1_200;
using testing::kRevisionShifter;
using testing::RfTestHost;

enum class Request { kOn, kOff, kSleep };

// Bit 5 (power save) and the 3-wire mode bits ride along in every write of
// the power-save configuration register; bits 6 and 7 are the RF lines.
constexpr uint8_t kP = 0x20 | 0x01;

struct Board {
  RfModel& model;
  RfTestHost& host;
  uint32_t revision;
  bool philipsOption;

  void PowerSaveConfig(uint8_t value) { model.PowerDownLines(value & 0x40, value & 0x80); }
  void Rf(unsigned reg, uint32_t value) { host.WriteRfRegister(revision, reg, value); }
};

// The RF-side writes of the driver's power-state change, by chip type.
void RunSequence(Board& b, RfChipType type, Request request, bool mode5GHz) {
  const uint32_t philipsOption = b.philipsOption ? 0x80 : 0;
  switch (type) {
    case RfZpx6B02:
      if (request == Request::kOn) {
        b.Rf(1, mode5GHz ? 0x447 : 0x47);
      } else {
        b.Rf(1, mode5GHz ? 0x598 : 0x198);
      }
      break;
    case RfZpx6B01:
    case RfZpx6B01v2:
      if (request == Request::kOn) {
        b.Rf(4, 0x94F);
        b.PowerSaveConfig(kP);
      } else {
        b.PowerSaveConfig(0x40 | kP);
        b.Rf(4, request == Request::kOff ? 0xD4F : 0xDFF);
      }
      break;
    case RfRfmd:
      if (request == Request::kOn) {
        b.PowerSaveConfig(kP);
        b.model.HardwareWord(0x92000003);
      } else if (request == Request::kOff) {
        b.PowerSaveConfig(0xC0 | kP);
        b.model.HardwareWord(0x92000000);
      } else {
        b.PowerSaveConfig(0x40 | kP);
        b.model.HardwareWord(0x92000003);
      }
      break;
    case RfPhilips: {
      const uint32_t word = request == Request::kOn    ? 0xB4019341
                            : request == Request::kOff ? 0xB4019340
                                                       : 0xB4019342;
      b.Rf(4, word | philipsOption);
      b.PowerSaveConfig(kP);
      break;
    }
    case RfMaxim:
    case RfRfmd2:
      b.PowerSaveConfig(request == Request::kOn    ? kP
                        : request == Request::kOff ? 0xC0 | kP
                                                   : 0x40 | kP);
      break;
    case RfGct:
      if (request == Request::kOn) {
        b.PowerSaveConfig(kP);
        for (uint32_t v : {0x1u, 0x1u, 0x41u, 0x61u}) b.Rf(0x1F, v);
        b.Rf(0, 0xAE4);
        b.Rf(7, 0x1000);
      } else {
        b.PowerSaveConfig(request == Request::kOff ? 0xC0 | kP : 0x40 | kP);
        b.Rf(7, 0);
        b.Rf(0x1F, 0x45);
        b.Rf(0x1F, 5);
        b.Rf(0, 0x8E4);
      }
      break;
    default:
      break;  // prologue and epilogue only
  }
}

struct PowerCase {
  RfChipType type;
  uint32_t revision;
  bool philipsOption;
  RfPower sleep;  // what a sleep request reaches
};

TEST(RfPowerStateTest, SequencesReachOnSleepAndOff) {
  const PowerCase cases[] = {
      {RfZpx6B01, kRevision1_200, false, RfPower::kSleep},
      {RfZpx6B01v2, kRevision1_200, false, RfPower::kSleep},
      {RfZpx6B01, kRevisionShifter, false, RfPower::kSleep},
      // The dual-band chip's sleep writes its off words.
      {RfZpx6B02, kRevision1_200, false, RfPower::kOff},
      {RfRfmd, kRevisionShifter, false, RfPower::kSleep},
      {RfPhilips, kRevision1_200, false, RfPower::kSleep},
      {RfPhilips, kRevisionShifter, true, RfPower::kSleep},
      {RfMaxim, kRevisionShifter, false, RfPower::kSleep},
      {RfGct, kRevision1_200, false, RfPower::kSleep},
      {RfGct, kRevisionShifter, false, RfPower::kSleep},
      {RfRfmd2, kRevision1_200, false, RfPower::kSleep},
  };
  const std::array<Request, 7> requests{Request::kOn,    Request::kSleep, Request::kOn,
                                        Request::kOff,   Request::kSleep, Request::kOff,
                                        Request::kOn};
  for (const PowerCase& c : cases) {
    for (bool mode5GHz : {false, true}) {
      std::unique_ptr<RfModel> model = CreateRfModel(c.type);
      RfTestHost host(*model, c.type);
      Board board{*model, host, c.revision, c.philipsOption};
      for (Request request : requests) {
        RunSequence(board, c.type, request, mode5GHz);
        const RfPower expected = request == Request::kOn    ? RfPower::kOn
                                 : request == Request::kOff ? RfPower::kOff
                                                            : c.sleep;
        EXPECT_EQ(model->PowerState(), expected)
            << "type " << int(c.type) << ", revision " << std::hex << c.revision << ", request "
            << int(request) << (mode5GHz ? ", 5 GHz" : "");
      }
    }
  }
}

// Chips without power words of their own follow the lines alone; with the
// lines low they stay on whatever their registers hold.
TEST(RfPowerStateTest, ChipsWithoutPowerWordsFollowTheLines) {
  for (RfChipType type : {RfType1, RfMaxim2822, RfMaxim2825}) {
    std::unique_ptr<RfModel> model = CreateRfModel(type);
    RfTestHost host(*model, type);
    host.WriteRfRegister(kRevision1_200, 4, 0xDFF);
    model->HardwareWord(0x84000DFF);
    EXPECT_EQ(model->PowerState(), RfPower::kOn) << int(type);
    model->PowerDownLines(true, false);
    EXPECT_EQ(model->PowerState(), RfPower::kSleep) << int(type);
    model->PowerDownLines(true, true);
    EXPECT_EQ(model->PowerState(), RfPower::kOff) << int(type);
    model->Reset();
    EXPECT_EQ(model->PowerState(), RfPower::kOn) << int(type);
  }
}

}  // namespace
}  // namespace machine
