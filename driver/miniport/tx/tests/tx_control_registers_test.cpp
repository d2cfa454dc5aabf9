// The global transmit control registers after a start, as the card holds
// them, for the registry settings of each case: the global TX antenna
// register and the per-frame retry limit (the registers the machine's chip
// models; the TX gain registers are rewritten by the channel's TX power).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/miniport/tests/started_card_fixture.h"

namespace miniport_testing {
namespace {

struct RegisterCase {
  const char* name;
  std::map<std::string, DWORD> settings;
  std::map<uint32_t, uint32_t> masked;  // register -> mask
  std::map<uint32_t, uint32_t> expected;
};

class TxControlRegistersTest : public StartedCardFixture {};

TEST_F(TxControlRegistersTest, GlobalRegistersFollowTheSettings) {
  const RegisterCase cases[] = {
      {"global gain and antenna, no fallback",
       {{"PacketControlAGC", 0}, {"CCK_TxAGC", 100}, {"OFDM_TxAGC", 90}, {"PacketControlAntenna", 0},
        {"CCK_TxAntenna", 1}, {"OFDM_TxAntenna", 1}, {"FeedbackControAntenna", 0}, {"PacketControlRL", 0},
        {"bAutoRateFallback", 0}},
       {{0x9F, 0x03}, {0xBC, 0x02}},
       {{0x9F, 0x03}, {0xBC, 0x00}}},
      {"per-frame gain, antenna and retry limit, fallback step 2",
       {{"PacketControlAGC", 1}, {"PacketControlAntenna", 1}, {"FeedbackControAntenna", 1},
        {"PacketControlRL", 1}, {"bAutoRateFallback", 1}, {"AutoRateFallbackStep", 2}},
       {{0xBC, 0x02}},
       {{0xBC, 0x02}}},
  };
  for (const RegisterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    for (const auto& [name, value] : c.settings) SetDword(name.c_str(), value);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    for (const auto& [reg, mask] : c.masked) {
      EXPECT_EQ(Stored(reg) & mask, c.expected.at(reg)) << "register 0x" << std::hex << reg;
    }
  }
}

}  // namespace
}  // namespace miniport_testing
