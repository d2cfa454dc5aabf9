// Two cards on one air, each one radio: the frame one card's transmit
// engine sends from its ring lands in the other card's receive ring, the
// receiving chip acknowledges it (so the sender reports it acknowledged at
// the first try), a frame for another address is neither taken nor
// acknowledged, a card tuned elsewhere hears nothing, and the antenna the
// baseband selects decides which link a frame takes. tshark judges the
// capture of the air.
#include "machine/card/card_radio.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/card/adapter_card.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/chip/chip_registers.h"
#include "machine/bus/pci_bus.h"
#include "machine/tests/captured_air.h"
#include "machine/host/tests/host_memory.h"
#include "platform/kernel/clock/clock.h"

namespace machine {
namespace {

using namespace chip;
using air::testing::TsharkFields;
using air::testing::TsharkProblems;
using kernel::Clock;

using Address = std::array<uint8_t, 6>;
const Address kSender = {0x00, 0x0C, 0x5C, 0x10, 0x00, 0x01};
const Address kReceiver = {0x00, 0x0C, 0x5C, 0x10, 0x00, 0x02};
const Address kStranger = {0x00, 0x0C, 0x5C, 0x10, 0x00, 0x99};

constexpr uint32_t kMemoryBase = 0x00200000;
constexpr uint32_t kTxRing = kMemoryBase;           // 4 descriptors of 32 bytes
constexpr uint32_t kRxRing = kMemoryBase + 0x100;   // 4 descriptors of 16 bytes
constexpr uint32_t kTxBuffer = kMemoryBase + 0x1000;
constexpr uint32_t kRxBuffers = kMemoryBase + 0x2000;  // 4 of 2400 bytes
constexpr uint32_t kRxBufferSize = 2400;
constexpr unsigned kRingSize = 4;

// A card on the bus with its memory, its radio tuned to `mhz`, its station
// address, transmit and receive enabled, a transmit ring and a receive ring
// of four buffers handed to the chip, taking frames for its own address.
struct Card {
  Card(PciBus& bus, unsigned slot, air::Medium& medium, const Address& address, unsigned* mhz) {
    AdapterCardConfig config;
    config.identity = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
    auto owned = std::make_unique<AdapterCard>(config);
    card = owned.get();
    EXPECT_EQ(bus.Plug(slot, std::move(owned)), "");
    card->Attach(&memory, &line);
    io = card->Resources().IoBase;
    radio = std::make_unique<CardRadio>(*card, medium, "slot " + std::to_string(slot),
                                        [mhz] { return std::optional<unsigned>(*mhz); });
    Write(kRegEepromCommand, kEepromModeConfigWrite, 1);
    Write(kRegMacAddress0, address[0] | address[1] << 8 | address[2] << 16 | uint32_t(address[3]) << 24, 4);
    Write(kRegMacAddress4, address[4] | address[5] << 8, 4);
    Write(kRegEepromCommand, 0, 1);
    for (unsigned i = 0; i < kRingSize; ++i) {
      memory.Put(kTxRing + 32 * i + 16, kTxRing + 32 * ((i + 1) % kRingSize));
      memory.Put(kRxRing + 16 * i + 8, kRxBuffers + kRxBufferSize * i);
      memory.Put(kRxRing + 16 * i, 0xB0000000u | (i + 1 == kRingSize ? 0x40000000u : 0) | kRxBufferSize);
    }
    Write(kRegTxLowRing, kTxRing, 4);
    Write(kRegRxRing, kRxRing, 4);
    Write(kRegRxConfig, 0x02, 4);  // own address
    Write(kRegCommand, kCommandTxEnable | kCommandRxEnable, 1);
  }
  ~Card() {
    radio.reset();
    card->Attach(nullptr, nullptr);
  }
  void Write(uint32_t reg, uint32_t value, unsigned width) { card->WritePort(io + reg, value, width); }

  // Hands the frame over in descriptor `index` of the transmit ring (CCK
  // 11 Mb/s, one segment) and polls the low ring.
  void Send(unsigned index, const std::vector<uint8_t>& frame) {
    const uint32_t d = kTxRing + 32 * index;
    EXPECT_TRUE(memory.Write(kTxBuffer, frame.data(), static_cast<uint32_t>(frame.size())));
    memory.Put(d + 8, kTxBuffer);
    memory.Put(d + 12, static_cast<uint32_t>(frame.size()));
    memory.Put(d, 0x80000000u | 0x30000000u | 3u << 24 | static_cast<uint32_t>(frame.size()));
    Write(kRegTxPoll, 0x10, 1);
  }

  testing::HostMemory memory{kMemoryBase, 0x5000};
  testing::QuietLine line;
  AdapterCard* card = nullptr;
  uint32_t io = 0;
  std::unique_ptr<CardRadio> radio;
};

// A data frame to `to` from the sender, sequence `sequence`, an LLC/SNAP
// body of `body` bytes.
std::vector<uint8_t> DataFrame(const Address& to, uint16_t sequence, size_t body) {
  std::vector<uint8_t> f = {0x08, 0x00, 0, 0};
  f.insert(f.end(), to.begin(), to.end());
  f.insert(f.end(), kSender.begin(), kSender.end());
  f.insert(f.end(), kSender.begin(), kSender.end());
  f.push_back(static_cast<uint8_t>(sequence << 4));
  f.push_back(static_cast<uint8_t>(sequence >> 4));
  const uint8_t snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
  for (size_t i = 0; i < body; ++i) f.push_back(i < 8 ? snap[i] : static_cast<uint8_t>(i * 13));
  return f;
}

struct TwoCardTest : ::testing::Test {
  void SetUp() override {
    if (!air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    ASSERT_TRUE(testing::StartCapturedAir(medium));
    sender = std::make_unique<Card>(bus, 1, medium, kSender, &senderMhz);
    receiver = std::make_unique<Card>(bus, 2, medium, kReceiver, &receiverMhz);
  }
  void TearDown() override {
    receiver.reset();
    sender.reset();
  }
  void Settle() {
    Clock::Get().SleepFor(20 * Clock::kMillisecond);
    Clock::Get().WaitDispatcherIdle();
  }

  air::Medium medium;
  PciBus bus;
  unsigned senderMhz = 2437;
  unsigned receiverMhz = 2437;
  std::unique_ptr<Card> sender;
  std::unique_ptr<Card> receiver;
};

TEST_F(TwoCardTest, FrameSentByOneCardIsReceivedAndAcknowledgedByTheOther) {
  const std::vector<uint8_t> frame = DataFrame(kReceiver, 7, 300);
  sender->Send(0, frame);
  Settle();

  // The sender: acknowledged at the first try, OWN cleared.
  const uint32_t sent = sender->memory.Word(kTxRing);
  EXPECT_EQ(sent & 0x80000000u, 0u);
  EXPECT_NE(sent & 0x8000u, 0u) << "not acknowledged";
  EXPECT_EQ(sent & 0xFFu, 0u) << "retries";

  // The receiver: the frame and its FCS in the first buffer, the length
  // with the FCS, both segment bits, own-address match, OWN cleared.
  const uint32_t word0 = receiver->memory.Word(kRxRing);
  EXPECT_EQ(word0 & 0x80000000u, 0u);
  EXPECT_EQ(word0 & 0xFFFu, frame.size() + 4);
  EXPECT_EQ(word0 & 0x30000000u, 0x30000000u);
  EXPECT_EQ((word0 >> 16) & 7, 1u);
  EXPECT_EQ(word0 & 0x3000u, 0u) << "CRC or ICV error";
  EXPECT_EQ(receiver->memory.Bytes(kRxBuffers, static_cast<uint32_t>(frame.size())), frame);
  EXPECT_NE(receiver->card->ReadPort(receiver->io + kRegInterruptStatus, 2) & kInterruptRxOk, 0u);
  EXPECT_EQ(receiver->radio->Rx().Counts().delivered, 1u);

  // On the air: the data frame, then the receiver's ACK to the sender.
  const std::string path = medium.CapturePath();
  EXPECT_EQ(TsharkProblems(path), std::vector<std::string>{});
  const auto rows = TsharkFields(path, {"wlan.fc.type_subtype", "wlan.ra", "wlan.ta"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "0x0020");
  EXPECT_EQ(rows[0][1], "00:0c:5c:10:00:02");
  EXPECT_EQ(rows[0][2], "00:0c:5c:10:00:01");
  EXPECT_EQ(rows[1][0], "0x001d");
  EXPECT_EQ(rows[1][1], "00:0c:5c:10:00:01");
}

TEST_F(TwoCardTest, FrameForAnotherAddressOrChannelIsNeitherTakenNorAcknowledged) {
  struct Case {
    const char* what;
    Address to;
    unsigned receiverMhz;
    uint64_t filtered;
  };
  const Case cases[] = {{"another address", kStranger, 2437, 1},
                        {"another channel", kReceiver, 2462, 0}};
  sender->Write(kRegTxControl, 0x02, 1);  // the descriptor's retry limit
  for (unsigned i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    receiverMhz = c.receiverMhz;
    const RxEngineCounts before = receiver->radio->Rx().Counts();
    sender->memory.Put(kTxRing + 32 * i + 20, 0x00000100);  // byte 21: one retry
    sender->Send(i, DataFrame(c.to, 9, 64));
    Settle();
    const uint32_t sent = sender->memory.Word(kTxRing + 32 * i);
    EXPECT_EQ(sent & 0x8000u, 0u) << "acknowledged by nobody";
    EXPECT_EQ(sent & 0xFFu, 1u);
    EXPECT_EQ(receiver->radio->Rx().Counts().delivered, before.delivered);
    EXPECT_EQ(receiver->radio->Rx().Counts().filtered - before.filtered, 2 * c.filtered);
    EXPECT_EQ(receiver->memory.Word(kRxRing) & 0x80000000u, 0x80000000u) << "a buffer was used";
  }
  const auto rows = TsharkFields(medium.CapturePath(), {"wlan.fc.type_subtype"}, "wlan.fc.type_subtype == 0x001d");
  EXPECT_TRUE(rows.empty()) << rows.size() << " ACKs on the air";
}

TEST_F(TwoCardTest, TheBasebandsAntennaSelectsTheLink) {
  // The receiver's antenna 1 is out of reach of the sender; antenna 0
  // (after reset) hears it at the default link.
  medium.SetAntennaLink(sender->radio->Port(), receiver->radio->Port(), 0, 1, {200.0, 0.0});
  EXPECT_EQ(receiver->radio->Antenna(), 0u);
  sender->Send(0, DataFrame(kReceiver, 1, 40));
  Settle();
  EXPECT_EQ(receiver->radio->Rx().Counts().delivered, 1u);

  // OFDM register 0x26 = 0x90 selects antenna 1 (0x10 antenna 0).
  receiver->Write(kRegPhyAccess, 0x90 << 8 | 0x26 | 0x80, 4);
  EXPECT_EQ(receiver->radio->Antenna(), 1u);
  sender->Send(1, DataFrame(kReceiver, 2, 40));
  Settle();
  EXPECT_EQ(receiver->radio->Rx().Counts().delivered, 1u) << "heard on the antenna out of reach";
  receiver->Write(kRegPhyAccess, 0x10 << 8 | 0x26 | 0x80, 4);
  EXPECT_EQ(receiver->radio->Antenna(), 0u);
  sender->Send(2, DataFrame(kReceiver, 3, 40));
  Settle();
  EXPECT_EQ(receiver->radio->Rx().Counts().delivered, 2u);
}

}  // namespace
}  // namespace machine
