// The TX power index the RF chips that hold one derive from the driver's
// channel TX-power writes.
#include <gtest/gtest.h>

#include <optional>

#include "machine/rf/rf_model_factory.h"
#include "machine/rf/tests/rf_test_host.h"

namespace machine {
namespace {

using namespace board_data;
using testing::kRevision1_200;
using testing::kRevisionShifter;
using testing::RfTestHost;

// Sends TX power writes through RfTestHost to three chip types and checks the index the model
// reports, first over the bit-banged pins, then as shifter words. Each pass builds its own model,
// so an index held in one cannot satisfy the next. In two of the chips the register write itself
// sets the index; in the GCT chip a later strobe does.
TEST(RfTxPowerTest, PhilipsHoldsTheIndexInRegister7) {
  for (uint32_t revision : {kRevision1_200, kRevisionShifter}) {
    std::unique_ptr<RfModel> model = CreateRfModel(RfPhilips);
    RfTestHost host(*model, RfPhilips);
    EXPECT_EQ(model->TxPowerIndex(), std::nullopt);
    for (uint32_t c : {0x00u, 0x2Au, 0xFFu}) {
      host.WriteRfRegister(revision, 7, 0xB7000000 | c);
      EXPECT_EQ(model->TxPowerIndex(), c) << std::hex << revision;
    }
  }
}

TEST(RfTxPowerTest, GctTakesRegister6OnTheLoadStrobe) {
  for (uint32_t revision : {kRevision1_200, kRevisionShifter}) {
    std::unique_ptr<RfModel> model = CreateRfModel(RfGct);
    RfTestHost host(*model, RfGct);
    auto apply = [&](uint32_t c) {
      // Register 0x15 goes low, high, low around the register 6 write, so bit 0x10 rises once with
      // the new value already in place.
      host.WriteRfRegister(revision, 0x15, 0);
      host.WriteRfRegister(revision, 6, c);
      host.WriteRfRegister(revision, 0x15, 0x10);
      host.WriteRfRegister(revision, 0x15, 0);
    };
    apply(0x1C);
    EXPECT_EQ(model->TxPowerIndex(), 0x1Cu);
    host.WriteRfRegister(revision, 6, 0x05);
    EXPECT_EQ(model->TxPowerIndex(), 0x1Cu) << "no load strobe yet";
    apply(0x05);
    EXPECT_EQ(model->TxPowerIndex(), 0x05u);
    model->Reset();
    EXPECT_EQ(model->TxPowerIndex(), std::nullopt);
  }
}

TEST(RfTxPowerTest, Rfmd2HoldsTheIndexInRegister9) {
  struct Case {
    uint32_t value;
    std::optional<unsigned> index;
  };
  // The index is five bits from bit 10: 0x13 gives 0x254F90, and 0x3F is cut to 0x1F. The last row
  // follows valid ones, so it also shows that a wrong word drops the held index.
  const Case cases[] = {
      {0x250390 | (0x00u & 0x1F) << 10, 0x00},
      {0x250390 | (0x13u & 0x1F) << 10, 0x13},
      {0x250390 | (0x3Fu & 0x1F) << 10, 0x1F},
      {0x250391, std::nullopt},  // not the TX power word
  };
  for (uint32_t revision : {kRevision1_200, kRevisionShifter}) {
    std::unique_ptr<RfModel> model = CreateRfModel(RfRfmd2);
    RfTestHost host(*model, RfRfmd2);
    EXPECT_EQ(model->TxPowerIndex(), std::nullopt);
    for (const Case& c : cases) {
      host.WriteRfRegister(revision, 9, c.value);
      EXPECT_EQ(model->TxPowerIndex(), c.index) << std::hex << c.value;
    }
  }
}

}  // namespace
}  // namespace machine
