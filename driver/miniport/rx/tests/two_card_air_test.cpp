// Two cards in one machine, each with its own instance of the driver and a
// protocol bound above it, in one IBSS on one air: a packet one protocol
// sends reaches the other protocol as the same 802.3 frame, both ways;
// tshark judges the frames on the capture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/start_survey.h"
#include "machine/card/adapter_card.h"
#include "machine/air/medium/medium.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/card/card_radio.h"
#include "machine/eeprom/default_image.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/win32/registry/registry.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

// Each test puts two cards on one simulated medium, every card with its own miniport instance,
// radio and recording protocol, and follows packets from one protocol to the other. SetUp builds
// from the bottom up, then writes the joined-network state straight into both adapters, so no
// beacon or join exchange is needed. Send builds a packet, hands it to one miniport and waits for
// the machine to go idle, so a test can read the receiving protocol straight afterwards. TearDown
// goes the other way and copes with a SetUp that stopped early, because gtest runs it after a skip
// or a fatal failure too.
constexpr const char* kService = "tamsonic";
// Bit 1 of the first byte marks the address as locally administered and bit 0 is clear, so it is
// an individual address, the form an IBSS identifier needs.
constexpr UCHAR kIbss[6] = {0x02, 0x1B, 0x55, 0x00, 0x00, 0x02};

// The card pointer does not own: the bus takes ownership in SetUp. The miniport handle stays null
// until its instance exists, and TearDown relies on that.
struct Station {
  machine::AdapterCard* card = nullptr;
  NDIS_HANDLE miniport = nullptr;
  std::unique_ptr<machine::CardRadio> radio;
  RecordingProtocol protocol;
  AdapterContext* Adapter() const { return static_cast<AdapterContext*>(kernel::MiniportContext(miniport)); }
};

class TwoCardAirTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    char pattern[] = "/tmp/tamso-two-cards-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    win32::SetRegistryMachineRoot(root_);
    // The capture opens before either radio exists, so it also holds what the cards send during
    // their start surveys. The test below therefore filters by frame type.
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));

    bus_ = std::make_unique<machine::PciBus>();
    const unsigned slots[2] = {3, 4};
    for (ULONG i = 0; i < 2; ++i) {
      HKEY key = nullptr;
      // Only the key's existence matters here, so the handle is closed at once. The same index
      // ties the key to its instance further down.
      ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(i).c_str(), &key), ERROR_SUCCESS);
      RegCloseKey(key);
      machine::BoardData board = machine::DefaultBoardData();
      // The default board data would give both cards one address. The last byte becomes 0x10 for
      // the first card and 0x11 for the second.
      board.stationAddress[5] = static_cast<uint8_t>(0x10 + i);
      machine::AdapterCardConfig config;
      config.identity = machine::kDefaultCardIdentity;
      config.eepromImage = machine::BuildEepromImage(board, machine::EepromPart::k93C46);
      auto owned = std::make_unique<machine::AdapterCard>(config);
      // The raw pointer is taken before the move, which leaves `owned` empty.
      stations_[i].card = owned.get();
      ASSERT_EQ(bus_->Plug(slots[i], std::move(owned)), "");
      // The radio is built on references to the card and the medium, so it has to be destroyed
      // before both.
      stations_[i].radio =
          std::make_unique<machine::CardRadio>(*stations_[i].card, medium_, "card " + std::to_string(i));
    }
    kernel::LoadedDriver driver;
    // The driver is entered once; the two instances are then created from that single registration
    // under the same service name.
    kernel::CallDriverEntry(&DriverEntry, kService, driver);
    ASSERT_TRUE(driver.Registered());
    for (ULONG i = 0; i < 2; ++i) {
      Station& s = stations_[i];
      s.miniport = kernel::CreateMiniportInstance(kService, s.card);
      ASSERT_NE(s.miniport, nullptr);
      kernel::SetAdapterClassKey(s.miniport, i);
      // The IBSS below is put up by hand and beacons nothing: NDIS's
      // periodic hang check is off, as its link supervision would take it
      // for lost.
      kernel::SetPeriodicHangCheck(s.miniport, false);
      ASSERT_EQ(kernel::InitializeMiniport(s.miniport), NDIS_STATUS_SUCCESS);
      // The link state is written by hand below, so the start survey has to be over first, or it
      // would still be running while those fields change.
      ASSERT_TRUE(WaitForSurveyEnd(s.Adapter()));
      kernel::BindProtocol(s.miniport, &s.protocol);
      // One IBSS, media connected.
      AdapterContext* a = s.Adapter();
      // The fields change together under the adapter lock, so driver code that takes the same lock
      // cannot see a half-made link.
      NdisAcquireSpinLock(&a->AdapterLock);
      NdisMoveMemory(a->CurrentBssid, kIbss, 6);
      a->IbssLinkUp = 1;
      a->NetworkType = 0;
      a->NoNetwork = 0;
      a->MacStarted = 1;
      a->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
      NdisReleaseSpinLock(&a->AdapterLock);
    }
    // With the radios on different frequencies the later failures would look like lost packets, so
    // this is checked first.
    ASSERT_EQ(stations_[0].radio->CentreMhz(), stations_[1].radio->CentreMhz());
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 8, 0);
    // A Send takes one packet and two buffers, so eight buffers are enough for four sends; the
    // test makes three.
    NdisAllocateBufferPool(&status, &bufferPool_, 8);
  }
  // Traffic has to stop first, then radios go, borrowed receive packets return to their miniports,
  // and only then are the miniports halted. The bus, which owns the cards, outlives the halt.
  void TearDown() override {
    Settle();
    for (Station& s : stations_) {
      s.radio.reset();
      for (PNDIS_PACKET p : s.protocol.TakeKept()) kernel::ReturnPacket(s.miniport, p);
    }
    for (PNDIS_PACKET p : packets_) {
      PNDIS_BUFFER buffer = nullptr;
      // Unchaining yields null once the packet has no buffer left, which ends the loop. Freeing
      // the packet first would lose the chain.
      for (NdisUnchainBufferAtFront(p, &buffer); buffer != nullptr; NdisUnchainBufferAtFront(p, &buffer)) {
        NdisFreeBuffer(buffer);
      }
      NdisFreePacket(p);
    }
    if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
    if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
    for (Station& s : stations_) {
      // A null handle means SetUp ended before this station's instance was created.
      if (s.miniport == nullptr) continue;
      kernel::HaltMiniport(s.miniport);
      kernel::ForgetAdapterClassKey(s.miniport);
      kernel::DestroyMiniportInstance(s.miniport);
    }
    bus_.reset();
    win32::SetRegistryDatabase("");
    if (!root_.empty()) std::filesystem::remove_all(root_);
    kernel::UnloadAllDrivers();
    CheckedEnvironment::TearDown();
  }

  // Lets 30 ms of kernel clock time pass, then waits for the dispatcher and the interrupts to go
  // idle, so work started by the last send has finished.
  static void Settle() {
    kernel::Clock::Get().SleepFor(30 * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }

  // The Ethernet II packet `from` sends to `to`, its payload counting up
  // from `seed`, in two buffers.
  std::vector<UCHAR> Send(Station& from, const Station& to, USHORT etherType, UINT payload, UCHAR seed) {
    std::vector<UCHAR> bytes(to.Adapter()->CurrentAddress, to.Adapter()->CurrentAddress + 6);
    bytes.insert(bytes.end(), from.Adapter()->CurrentAddress, from.Adapter()->CurrentAddress + 6);
    // The EtherType goes out high byte first: 0x88B5 becomes 88 B5.
    bytes.push_back(static_cast<UCHAR>(etherType >> 8));
    bytes.push_back(static_cast<UCHAR>(etherType));
    for (UINT i = 0; i < payload; ++i) bytes.push_back(static_cast<UCHAR>(seed + i));
    // NDIS buffers describe this memory without copying it, so the bytes must outlive the call. A
    // std::list never moves its elements when it grows, so earlier packets stay valid.
    data_.push_back(bytes);
    std::vector<UCHAR>& data = data_.back();
    NDIS_STATUS status;
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    PNDIS_BUFFER head = nullptr, rest = nullptr;
    // The split after the 14-byte Ethernet header makes the send path gather a frame from two
    // pieces. The payload must not be zero, or the second buffer would have no bytes.
    NdisAllocateBuffer(&status, &head, bufferPool_, data.data(), 14);
    NdisAllocateBuffer(&status, &rest, bufferPool_, data.data() + 14, static_cast<UINT>(data.size()) - 14);
    NdisChainBufferAtBack(packet, head);
    NdisChainBufferAtBack(packet, rest);
    packets_.push_back(packet);
    kernel::SendPackets(from.miniport, &packet, 1);
    Settle();
    return bytes;
  }

  std::string root_;
  std::string capture_;
  // Members are destroyed in reverse order, so the medium, declared ahead of the stations,
  // outlives any radio still attached to it.
  machine::air::Medium medium_;
  std::unique_ptr<machine::PciBus> bus_;
  std::array<Station, 2> stations_;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::vector<PNDIS_PACKET> packets_;
  std::list<std::vector<UCHAR>> data_;
};

TEST_F(TwoCardAirTest, APacketSentByOneProtocolReachesTheOtherAsThe8023FrameBothWays) {
  Station& a = stations_[0];
  Station& b = stations_[1];
  // The payloads cover the Ethernet minimum of 46 and maximum of 1500 bytes. 0x8137 (IPX) is there
  // because 802.1H gives it a different SNAP header from ordinary EtherTypes, and the receiver
  // must still restore the same Ethernet frame.
  struct Case {
    const char* why;
    Station& from;
    Station& to;
    USHORT etherType;
    UINT payload;
  } const cases[] = {
      {"a small frame, first to second", a, b, 0x88B5, 46},
      {"a full frame, second to first", b, a, 0x88B6, 1500},
      {"bridge-tunnel EtherType, first to second", a, b, 0x8137, 300},
  };
  std::vector<std::vector<UCHAR>> sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The seeds are 0, 40 and 80, so a packet delivered in the wrong round would not match.
    const std::vector<UCHAR> packet = Send(c.from, c.to, c.etherType, c.payload, static_cast<UCHAR>(sent.size() * 40));
    sent.push_back(packet);
    const auto got = c.to.protocol.Take();
    ASSERT_EQ(got.size(), 1u) << "the other protocol did not get the packet once";
    EXPECT_EQ(Hex(got[0].bytes), Hex(packet));
    EXPECT_EQ(got[0].status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(c.from.protocol.Take().empty()) << "the sender heard its own packet";
  }

  // On the air: one data frame per packet, addressed within the IBSS,
  // acknowledged, with the packet's EtherType behind the LLC/SNAP header.
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
  const auto rows = TsharkFields(capture_, {"wlan.fc.type_subtype", "wlan.sa", "wlan.da", "wlan.bssid",
                                            "llc.type", "wlan.fc.retry"},
                                 "wlan.fc.type_subtype == 0x20");
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows come in capture order, which is case order because each Send settles before the next
    // one starts.
    const Case& c = cases[i];
    EXPECT_EQ(rows[i][1], AddressText(c.from.Adapter()->CurrentAddress));
    EXPECT_EQ(rows[i][2], AddressText(c.to.Adapter()->CurrentAddress));
    EXPECT_EQ(rows[i][3], AddressText(kIbss));
    char type[8];
    std::snprintf(type, sizeof type, "0x%04x", c.etherType);
    EXPECT_EQ(rows[i][4], type);
    EXPECT_EQ(rows[i][5], "0") << "sent again: the ACK was not heard";
  }
  // Only frames to a single station are acknowledged, so three ACKs match the three data frames
  // and leave no room for a repeated exchange.
  const auto acks = TsharkFields(capture_, {"wlan.ra"}, "wlan.fc.type_subtype == 0x1d");
  EXPECT_EQ(acks.size(), 3u);
}

}  // namespace
}  // namespace miniport_testing
