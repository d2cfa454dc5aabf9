// The send, cancel, return-packet and status handlers driven through the
// kernel environment as NDIS drives them, under checking mode: every packet
// is answered exactly once, with the status its case calls for, and never
// with a driver lock held.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/tx/tx_path.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"

namespace {

// The limit counts the whole 802.3 frame that Frame() builds, header included: the case table
// hands off 2304 bytes and expects 2305 to be answered with NDIS_STATUS_INVALID_PACKET.
constexpr UINT kMaxFrameBodyBytes = 2304;
constexpr USHORT kEtherTypeIp = 0x0800;
constexpr USHORT kEtherTypeEapol = 0x888E;

// The protocol above the adapter: records completions and can send again
// from inside a completion, as a protocol may.
class RecordingProtocol : public kernel::BoundProtocol {
 public:
  // The completion is recorded under the mutex, but the hook runs after the lock is released: it
  // sends again, and the completions of those sends come back through this method, so holding the
  // non-recursive mutex would deadlock.
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      completions.emplace_back(packet, status);
    }
    if (onComplete) {
      // The hook is moved out and cleared before it is called, so it runs for the first completion
      // only and the nested completions find none. A moved-from std::function has no specified
      // state, hence the explicit nullptr.
      auto again = std::move(onComplete);
      onComplete = nullptr;
      again();
    }
  }
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override {
    // The suffix is left out only when the pointer is null and the length is zero, so a plain
    // string comparison in a test also catches an unexpected buffer.
    events.push_back("status " + std::to_string(status) + (buffer == nullptr && length == 0 ? "" : " +buffer"));
  }
  void StatusComplete() override { events.push_back("complete"); }
  bool Receive(PNDIS_PACKET packet) override { return true; }  // keeps every packet

  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> completions;
  std::vector<std::string> events;
  std::function<void()> onComplete;
  std::mutex mutex;  // senders on several threads complete here
};

// Stands in for NDIS above the driver and for the adapter's start-up: the test allocates the
// adapter record itself, ties it to a miniport instance and sets the fields a started card would
// have. Tests then arrange states by writing those fields and read the results from the queues and
// from the recording protocol.
class SendHandlersTest : public kernel::testing::CheckedEnvironment {
 protected:
  // The PCI function under the instance: none, unless a test needs ports.
  virtual kernel::PciFunction* Function() { return nullptr; }
  void SetUp() override {
    CheckedEnvironment::SetUp();
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(DriverEntry, "tamsonic", driver);
    ASSERT_TRUE(driver.Registered());
    miniport_ = kernel::CreateMiniportInstance("tamsonic", Function());
    ASSERT_NE(miniport_, nullptr);
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->MiniportHandle = miniport_;
    // Makes adapter_ the context of the instance's handlers, so it has to come before the first
    // send. A deserialized miniport does its own send queueing and may be entered from several
    // processors at once, which the re-entry and two-thread tests rely on.
    NdisMSetAttributesEx(miniport_, adapter_, 0, NDIS_ATTRIBUTE_BUS_MASTER | NDIS_ATTRIBUTE_DESERIALIZE,
                         NdisInterfacePci);
    // The protocol object outlives one SetUp: the case-table test sets the fixture up again for
    // each case, and old completions would spoil its counts.
    protocol_.completions.clear();
    protocol_.events.clear();
    kernel::BindProtocol(miniport_, &protocol_);
    // A started adapter: low-priority ring empty, radio on.
    adapter_->NumLowTcb = 32;
    adapter_->NumTxLowDesc = 32;
    adapter_->TxLowQueue.FreeDescriptors = 32;
    adapter_->RfPowerState = RfOn;
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 32, 0);
    // Frame() takes two buffers for each packet, so at most 16 frames can exist at a time.
    NdisAllocateBufferPool(&status, &bufferPool_, 32);
  }

  // The order matters: waiting packets are completed while they still exist, then packets and
  // their buffers are freed, then the frame bytes those buffers describe, then the pools they came
  // from, and the adapter record last.
  void TearDown() override {
    // The transmit completion would send what was left waiting; here the
    // test answers for it.
    CompleteQueue(&adapter_->WaitingSendQueue);
    for (auto& packet : packets_) FreePacket(packet);
    packets_.clear();
    frames_.clear();
    NdisFreeBufferPool(bufferPool_);
    NdisFreePacketPool(packetPool_);
    MpFreeAdapter(adapter_);
    CheckedEnvironment::TearDown();
  }

  // Empties the queue from its head. The count kept beside the queue in the adapter is not
  // adjusted here, which does no harm only because the adapter is freed right after.
  void CompleteQueue(PacketQueue* queue) {
    while (PNDIS_PACKET packet = MpQueueRemoveHead(queue)) {
      NdisMSendComplete(miniport_, packet, NDIS_STATUS_SUCCESS);
    }
  }

  // An 802.3 frame of `length` bytes with `etherType`, split over two
  // buffers inside the EtherType to exercise the header walk.
  PNDIS_PACKET Frame(UINT length, USHORT etherType, PVOID cancelId = nullptr) {
    // `length` must be more than 13, because both EtherType bytes are written and the second
    // buffer gets length - 13 bytes. A 100-byte frame becomes buffers of 13 and 87 bytes.
    auto data = std::make_unique<unsigned char[]>(length);
    std::memset(data.get(), 0xA5, length);
    // The EtherType goes out high byte first: for 0x888E, 0x88 is the last byte of the first
    // buffer and 0x8E the first byte of the second, so a driver that reads both from one buffer
    // gets it wrong.
    data[12] = static_cast<unsigned char>(etherType >> 8);
    data[13] = static_cast<unsigned char>(etherType);
    NDIS_STATUS status;
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    PNDIS_BUFFER head = nullptr, rest = nullptr;
    NdisAllocateBuffer(&status, &head, bufferPool_, data.get(), 13);
    NdisAllocateBuffer(&status, &rest, bufferPool_, data.get() + 13, length - 13);
    NdisChainBufferAtBack(packet, head);
    NdisChainBufferAtBack(packet, rest);
    // Undefined on arrival: the driver must not trust what it finds.
    std::memset(packet->MiniportReserved, 0xEE, sizeof packet->MiniportReserved);
    NDIS_SET_PACKET_CANCEL_ID(packet, cancelId);
    // The fixture owns the bytes until TearDown. Moving the unique_ptr leaves the heap block where
    // it is, so the two buffers keep pointing at valid memory.
    frames_.push_back(std::move(data));
    packets_.push_back(packet);
    return packet;
  }

  // Freeing a packet does not free the buffers chained to it, so they are unchained and freed one
  // by one until none is left.
  static void FreePacket(PNDIS_PACKET packet) {
    PNDIS_BUFFER buffer = nullptr;
    for (NdisUnchainBufferAtFront(packet, &buffer); buffer != nullptr;
         NdisUnchainBufferAtFront(packet, &buffer)) {
      NdisFreeBuffer(buffer);
    }
    NdisFreePacket(packet);
  }

  void Send(std::vector<PNDIS_PACKET> packets) {
    kernel::SendPackets(miniport_, packets.data(), static_cast<UINT>(packets.size()));
  }

  // Follows the Next links in the packets' reserved areas from the head and never looks at Tail,
  // which is why the cancel test checks Tail separately. It takes no lock, so no other thread may
  // be changing the queue meanwhile.
  static std::vector<PNDIS_PACKET> QueueContents(const PacketQueue* queue) {
    std::vector<PNDIS_PACKET> contents;
    for (PNDIS_PACKET p = queue->Head; p != nullptr; p = MpSendReservedOf(p)->Next) contents.push_back(p);
    return contents;
  }

  // Gives the first status recorded for the packet, or NDIS_STATUS_PENDING if it was not
  // completed. A second completion of the same packet would not show here, so tests also compare
  // the total number of completions. It reads without the mutex: join sending threads first.
  NDIS_STATUS CompletionOf(PNDIS_PACKET packet) {
    for (auto& [p, status] : protocol_.completions) {
      if (p == packet) return status;
    }
    return NDIS_STATUS_PENDING;
  }

  NDIS_HANDLE miniport_ = nullptr;
  AdapterContext* adapter_ = nullptr;
  RecordingProtocol protocol_;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::vector<std::unique_ptr<unsigned char[]>> frames_;
  std::vector<PNDIS_PACKET> packets_;
};

// What became of a packet. The adapter of this fixture has no link, so
// the transmit path refuses what is handed to it (kTxStatusRefused).
enum class Fate { HandedOff, Waiting, Completed };

// `arrange` changes a freshly set up adapter before the frames are built and sent. `status` is
// read for Fate::Completed only; the other rows put 0 there.
struct SendCase {
  const char* name;
  std::function<void(AdapterContext*, NDIS_HANDLE)> arrange;
  UINT length;
  USHORT etherType;
  Fate fate;
  NDIS_STATUS status;  // for Fate::Completed
};

// Each row starts from the adapter as SetUp leaves it and changes only what its case needs. Where
// two conditions hold at once, the row fixes which one wins: with the card gone and the radio off,
// the answer is NOT_ACCEPTED and not the SUCCESS that radio off alone gives. For the ring rows, 30
// of 32 Tcbs in use leaves 2, and even the first packet has to wait.
const std::vector<SendCase> kSendCases = {
    {"ready adapter sends", [](AdapterContext*, NDIS_HANDLE) {}, 100, kEtherTypeIp, Fate::HandedOff, 0},
    {"card gone", [](AdapterContext* a, NDIS_HANDLE) { a->SurpriseRemoved = 1; }, 100, kEtherTypeIp,
     Fate::Completed, NDIS_STATUS_NOT_ACCEPTED},
    {"surprise-removal event", [](AdapterContext*, NDIS_HANDLE m) {
       // Goes through the driver's event handler instead of setting the flag, and must lead to the
       // same answer as the row above.
       kernel::PnPEventNotify(m, NdisDevicePnPEventSurpriseRemoved); }, 100, kEtherTypeIp,
     Fate::Completed, NDIS_STATUS_NOT_ACCEPTED},
    {"other PnP events are ignored", [](AdapterContext*, NDIS_HANDLE m) {
       kernel::PnPEventNotify(m, NdisDevicePnPEventQueryRemoved); }, 100, kEtherTypeIp, Fate::HandedOff, 0},
    {"card gone outranks radio off", [](AdapterContext* a, NDIS_HANDLE) { a->SurpriseRemoved = a->RadioOff = 1; },
     100, kEtherTypeIp, Fate::Completed, NDIS_STATUS_NOT_ACCEPTED},
    {"radio off", [](AdapterContext* a, NDIS_HANDLE) { a->RadioOff = 1; }, 100, kEtherTypeIp, Fate::Completed,
     NDIS_STATUS_SUCCESS},
    {"no network yet", [](AdapterContext* a, NDIS_HANDLE) { a->NoNetwork = 1; }, 100, kEtherTypeIp,
     Fate::Completed, NDIS_STATUS_SUCCESS},
    {"reset running", [](AdapterContext* a, NDIS_HANDLE) { a->ResetActive = 1; }, 100, kEtherTypeIp,
     Fate::Completed, NDIS_STATUS_SUCCESS},
    {"a channel switch pending with 802.11h on",
     [](AdapterContext* a, NDIS_HANDLE) { a->SpectrumManagement = 1; a->ChannelSwitchPending = 1; }, 100,
     kEtherTypeIp, Fate::Completed, NDIS_STATUS_SUCCESS},
    {"a channel switch pending without 802.11h", [](AdapterContext* a, NDIS_HANDLE) { a->ChannelSwitchPending = 1; },
     100, kEtherTypeIp, Fate::HandedOff, 0},
    {"WPA without keys: IP fails", [](AdapterContext* a, NDIS_HANDLE) { a->WpaEnabled = 1; }, 100,
     kEtherTypeIp, Fate::Completed, NDIS_STATUS_FAILURE},
    {"WPA without keys: EAPOL passes", [](AdapterContext* a, NDIS_HANDLE) { a->WpaEnabled = 1; }, 100,
     kEtherTypeEapol, Fate::HandedOff, 0},
    {"WPA with a group key: IP passes",
     [](AdapterContext* a, NDIS_HANDLE) { a->WpaEnabled = 1; a->KeyRecords[2].Length = 16; }, 100,
     kEtherTypeIp, Fate::HandedOff, 0},
    {"longest frame body", [](AdapterContext*, NDIS_HANDLE) {}, kMaxFrameBodyBytes, kEtherTypeIp,
     Fate::HandedOff, 0},
    {"one byte too long", [](AdapterContext*, NDIS_HANDLE) {}, kMaxFrameBodyBytes + 1, kEtherTypeIp,
     Fate::Completed, NDIS_STATUS_INVALID_PACKET},
    {"survey running: waits", [](AdapterContext* a, NDIS_HANDLE) { a->SurveyRunning = 1; }, 100, kEtherTypeIp,
     Fate::Waiting, 0},
    {"RF asleep: waits", [](AdapterContext* a, NDIS_HANDLE) { a->RfPowerState = RfSleep; }, 100, kEtherTypeIp,
     Fate::Waiting, 0},
    {"low ring short of Tcbs: waits", [](AdapterContext* a, NDIS_HANDLE) { a->TxLowQueue.TcbsInUse = 30; },
     100, kEtherTypeIp, Fate::Waiting, 0},
    {"low ring short of descriptors: waits",
     [](AdapterContext* a, NDIS_HANDLE) { a->TxLowQueue.FreeDescriptors = 3; }, 100, kEtherTypeIp,
     Fate::Waiting, 0},
};

TEST_F(SendHandlersTest, EachPacketMeetsTheFateOfItsCase) {
  for (const SendCase& c : kSendCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new adapter, so flags and counters do not carry over. The first TearDown
    // undoes the SetUp the test framework made, and the framework's own TearDown undoes the last
    // SetUp, so the calls stay paired even when an ASSERT leaves the loop early.
    TearDown();
    SetUp();
    c.arrange(adapter_, miniport_);
    // Three packets in one call, so that the order of completion or queueing can be checked as
    // well as the outcome.
    std::vector<PNDIS_PACKET> packets = {Frame(c.length, c.etherType), Frame(c.length, c.etherType),
                                         Frame(c.length, c.etherType)};
    Send(packets);
    // Packets are counted whatever becomes of them: handed off, waiting or completed at once.
    EXPECT_EQ(adapter_->SendHandlerPacketCount, 3u);
    EXPECT_FALSE(adapter_->SendActive);
    std::vector<PNDIS_PACKET> waiting = QueueContents(&adapter_->WaitingSendQueue);
    switch (c.fate) {
      case Fate::HandedOff:
        // This has to be an ASSERT: the loop below indexes the completions and would read past the
        // end if there were fewer.
        ASSERT_EQ(protocol_.completions.size(), 3u);
        for (size_t i = 0; i < packets.size(); ++i) {
          EXPECT_EQ(protocol_.completions[i].first, packets[i]);
          EXPECT_EQ(protocol_.completions[i].second, kTxStatusRefused);
        }
        EXPECT_TRUE(waiting.empty());
        break;
      case Fate::Waiting:
        // Waiting packets keep the order they were sent in, and none of them is answered yet.
        EXPECT_EQ(waiting, packets);
        EXPECT_EQ(adapter_->WaitingSendCount, 3u);
        EXPECT_TRUE(protocol_.completions.empty());
        break;
      case Fate::Completed:
        ASSERT_EQ(protocol_.completions.size(), 3u);
        for (size_t i = 0; i < packets.size(); ++i) {
          EXPECT_EQ(protocol_.completions[i].first, packets[i]);
          EXPECT_EQ(protocol_.completions[i].second, c.status);
        }
        EXPECT_TRUE(waiting.empty());
        break;
    }
    EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
  }
}

// A send that arrives while another pass is inside a completion (from the
// completion itself or from a second processor) only queues; the pass that
// leaves the send path last takes the queued packets on, so none is left
// behind with the radio off.
TEST_F(SendHandlersTest, SendArrivingDuringACompletionIsTakenOnByThePassLeavingLast) {
  // With the radio off each packet is completed with success as soon as a pass takes it, so no
  // transmit path is involved.
  adapter_->RadioOff = 1;
  PNDIS_PACKET first = Frame(100, kEtherTypeIp), second = Frame(100, kEtherTypeIp);
  PNDIS_PACKET reentered = Frame(100, kEtherTypeIp), otherCpu = Frame(100, kEtherTypeIp);
  std::vector<PNDIS_PACKET> queuedDuringCompletion;
  // Runs inside the completion of `first`, while that pass is still in the send path. The second
  // thread is joined here, so a send handler that waited for the active pass to finish would hang
  // the test. The snapshot shows that both sends had only queued their packets by then.
  protocol_.onComplete = [&] {
    Send({reentered});
    std::thread([&] { Send({otherCpu}); }).join();
    queuedDuringCompletion = QueueContents(&adapter_->WaitingSendQueue);
  };
  Send({first, second});
  EXPECT_EQ(queuedDuringCompletion, (std::vector<PNDIS_PACKET>{reentered, otherCpu}));
  for (PNDIS_PACKET p : {first, second, reentered, otherCpu}) EXPECT_EQ(CompletionOf(p), NDIS_STATUS_SUCCESS);
  // Four packets each found with a status, and four completions in all, mean that each was
  // completed exactly once.
  EXPECT_EQ(protocol_.completions.size(), 4u);
  EXPECT_TRUE(MpQueueIsEmpty(&adapter_->WaitingSendQueue));
  EXPECT_EQ(adapter_->WaitingSendCount, 0u);
  EXPECT_EQ(adapter_->SendHandlerPacketCount, 4u);
}

TEST_F(SendHandlersTest, TwoSendersOnTwoThreadsWithTheRadioOffCompleteEveryPacketOnce) {
  adapter_->RadioOff = 1;
  constexpr int kRounds = 8;  // the buffer pool holds 32: two buffers a packet
  std::vector<PNDIS_PACKET> a, b;
  for (int i = 0; i < kRounds; ++i) {
    a.push_back(Frame(100, kEtherTypeIp));
    b.push_back(Frame(100, kEtherTypeIp));
  }
  auto sender = [this](const std::vector<PNDIS_PACKET>& packets) {
    // Sends in pairs, so the number of packets must be even: 8 packets make 4 calls on each
    // thread.
    for (size_t i = 0; i < packets.size(); i += 2) Send({packets[i], packets[i + 1]});
  };
  std::thread one(sender, a), two(sender, b);
  one.join();
  two.join();
  // 16 completions for 16 packets, each of which is found below, leaves no room for a lost or
  // doubled one. Reading without the mutex is fine once both threads are joined.
  EXPECT_EQ(protocol_.completions.size(), 2u * kRounds);
  for (PNDIS_PACKET p : a) EXPECT_EQ(CompletionOf(p), NDIS_STATUS_SUCCESS);
  for (PNDIS_PACKET p : b) EXPECT_EQ(CompletionOf(p), NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(MpQueueIsEmpty(&adapter_->WaitingSendQueue));
  EXPECT_EQ(adapter_->WaitingSendCount, 0u);
}

TEST_F(SendHandlersTest, CancelAbortsTheMatchingWaitingPacketsOnly) {
  // Only the addresses of these variables are used, as distinct cancel ids; `none` is an id that
  // no packet carries.
  int a, b, c, none;
  adapter_->SurveyRunning = 1;  // everything waits
  std::vector<PNDIS_PACKET> packets = {Frame(100, kEtherTypeIp, &a), Frame(100, kEtherTypeIp, &b),
                                       Frame(100, kEtherTypeIp, &a), Frame(100, kEtherTypeIp, &c)};
  Send(packets);
  ASSERT_EQ(adapter_->WaitingSendCount, 4u);

  kernel::CancelSendPackets(miniport_, &none);
  EXPECT_TRUE(protocol_.completions.empty());
  EXPECT_EQ(adapter_->WaitingSendCount, 4u);

  // Takes out the head and a packet from the middle. The two are completed in queue order, and the
  // links must close up around both gaps.
  kernel::CancelSendPackets(miniport_, &a);
  ASSERT_EQ(protocol_.completions.size(), 2u);
  EXPECT_EQ(protocol_.completions[0], std::make_pair(packets[0], NDIS_STATUS_REQUEST_ABORTED));
  EXPECT_EQ(protocol_.completions[1], std::make_pair(packets[2], NDIS_STATUS_REQUEST_ABORTED));
  EXPECT_EQ(adapter_->WaitingSendCount, 2u);
  EXPECT_EQ(QueueContents(&adapter_->WaitingSendQueue), (std::vector<PNDIS_PACKET>{packets[1], packets[3]}));
  EXPECT_EQ(adapter_->WaitingSendQueue.Tail, packets[3]);
  // Cancelled packets must not stay on the abort queue once they are completed, since the protocol
  // owns them again.
  EXPECT_TRUE(MpQueueIsEmpty(&adapter_->AbortQueue));

  // Removing the last packet has to move Tail back to the one before it; otherwise the next packet
  // queued would be linked behind one already given back.
  kernel::CancelSendPackets(miniport_, &c);  // the tail
  EXPECT_EQ(QueueContents(&adapter_->WaitingSendQueue), std::vector<PNDIS_PACKET>{packets[1]});
  EXPECT_EQ(adapter_->WaitingSendQueue.Tail, packets[1]);
  EXPECT_EQ(adapter_->WaitingSendCount, 1u);
}

TEST_F(SendHandlersTest, StatusIndicationHasNoBufferAndIsCompleted) {
  MpIndicateStatus(adapter_, NDIS_STATUS_MEDIA_CONNECT);
  // Comparing the whole list also fixes the order and shows that nothing else was indicated.
  EXPECT_EQ(protocol_.events,
            (std::vector<std::string>{"status " + std::to_string(NDIS_STATUS_MEDIA_CONNECT), "complete"}));
}

// One call of the switch: `lowBefore` and `lowAfter` are the low-traffic state around it, `tx` and
// `rx` the frame counts of the last period.
struct PowerSaveCase {
  UCHAR linkUp, powerSaveMode, lowBefore;
  ULONG tx, rx;
  UCHAR lowAfter;
};

// The chip's 8-bit registers as plain storage in an I/O window.
class RegisterStandIn final : public kernel::PciFunction {
 public:
  static constexpr uint32_t kIoBase = 0x2000;
  uint32_t ReadConfig(uint32_t, void*, uint32_t) override { return 0; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t) override { return 0; }
  // The access width is ignored: one byte is read or written whatever the caller asks for. The
  // mask keeps the index inside the 256-byte array, so port 0x205A is register 0x5A.
  uint32_t ReadPort(uint32_t port, unsigned) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_[(port - kIoBase) & 0xFF];
  }
  void WritePort(uint32_t port, uint32_t value, unsigned) override {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_[(port - kIoBase) & 0xFF] = static_cast<uint8_t>(value);
  }
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  kernel::PciResources Resources() const override { return {.IoBase = kIoBase, .IoLength = 0x100}; }
  void Attach(kernel::PhysicalMemory*, kernel::InterruptLine*) override {}
  // Byte and SetByte take register offsets without the I/O base, unlike the port methods, and
  // share their mutex.
  uint8_t Byte(uint32_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_[offset & 0xFF];
  }
  void SetByte(uint32_t offset, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_[offset & 0xFF] = value;
  }

 private:
  std::mutex mutex_;
  uint8_t bytes_[0x100] = {};
};

class TrafficPowerSaveTest : public SendHandlersTest {
 protected:
  // The base SetUp calls this while creating the instance; registers_ is a member and so already
  // exists by then.
  kernel::PciFunction* Function() override { return &registers_; }
  void SetUp() override {
    SendHandlersTest::SetUp();
    adapter_->IoBase = RegisterStandIn::kIoBase;
  }
  RegisterStandIn registers_;
};

// The power-save configuration register (0x5A) carries bit 5 while the
// traffic is low; the RF power-down bits 6-7 and the 3-wire bits 0-1 are
// kept, and the configuration write window (0x50) is closed afterwards.
TEST_F(TrafficPowerSaveTest, TrafficPowerSaveSwitchUsesTheHysteresisThresholds) {
  // The two counts are judged separately and not by their sum: 10 and 10 still enter low traffic,
  // and 300 and 300 still stay in it. Between 11 and 300 the earlier state holds, which keeps the
  // switch from flapping around one threshold.
  const PowerSaveCase cases[] = {
      {1, 1, 0, 10, 10, 1},    // enters low traffic at 10 frames or fewer
      {1, 1, 0, 11, 0, 0},     // 11 transmitted frames are too many to enter
      {1, 1, 0, 0, 11, 0},     // as are 11 received
      {1, 1, 1, 300, 300, 1},  // stays while at most 300
      {1, 1, 1, 301, 0, 0},    // leaves above 300
      {0, 1, 0, 0, 0, 0},      // no link: unchanged
      {1, 0, 0, 0, 0, 0},      // power save off: unchanged
      {0, 1, 1, 1000, 1000, 1},
  };
  for (const PowerSaveCase& c : cases) {
    adapter_->LinkUp = c.linkUp;
    adapter_->PowerSaveMode = c.powerSaveMode;
    adapter_->PsLowTraffic = c.lowBefore;
    adapter_->TxFramesLastPeriod = c.tx;
    adapter_->RxFramesLastPeriod = c.rx;
    adapter_->PowerSavePending = 1;
    adapter_->ThreeWireModeBits = 0x01;
    // Bit 5 is seeded to agree with lowBefore, giving 0x61 in low traffic and 0x41 otherwise. Bits
    // 6 and 0 are there to show that the write preserves them.
    registers_.SetByte(0x5A, static_cast<uint8_t>(0x40 | (c.lowBefore ? 0x20 : 0) | 0x01));
    // The switch is called with AdapterLock held, so the test takes it around the call.
    NdisAcquireSpinLock(&adapter_->AdapterLock);
    MpTrafficPowerSaveSwitch(adapter_);
    NdisReleaseSpinLock(&adapter_->AdapterLock);
    EXPECT_EQ(adapter_->PsLowTraffic, c.lowAfter) << c.tx << "/" << c.rx;
    // Entering turns 0x41 into 0x61 and leaving turns 0x61 into 0x41; in the unchanged cases the
    // seeded value must still be there.
    EXPECT_EQ(registers_.Byte(0x5A), 0x40 | (c.lowAfter ? 0x20 : 0) | 0x01) << c.tx << "/" << c.rx;
    EXPECT_EQ(registers_.Byte(0x50), 0) << c.tx << "/" << c.rx;
    // The pending power-save byte is cleared exactly when the state changed.
    EXPECT_EQ(adapter_->PowerSavePending, c.lowAfter != c.lowBefore ? 0 : 1) << c.tx << "/" << c.rx;
  }
}

// Receive packets as the receive path would indicate them: each with its
// Rfd chain on the held list and one reference on the adapter.
class ReturnPacketTest : public SendHandlersTest {
 protected:
  // `chain` must not be empty, and its vector must neither grow nor go away while the adapter's
  // lists link to its elements. The packet comes from Frame(), so TearDown frees it like a sent
  // one.
  PNDIS_PACKET Indicate(std::vector<Rfd>& chain) {
    PNDIS_PACKET packet = Frame(60, kEtherTypeIp);
    for (size_t i = 0; i < chain.size(); ++i) {
      chain[i].ChainNext = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
      chain[i].Flags = i == 0 ? kRfdHeldByProtocol : 0;  // the head is on the held list
      chain[i].Packet = packet;
    }
    // Only the head is linked and counted; the rest of the chain is reached through ChainNext. A
    // chain of three therefore adds one to the held count.
    InsertTailList(&adapter_->RfdHeldList.Head, &chain[0].Link);
    ++adapter_->RfdHeldList.Count;
    MpRfdOfPacket(packet) = &chain[0];
    NDIS_SET_PACKET_STATUS(packet, NDIS_STATUS_SUCCESS);
    // One reference is taken per packet, not per Rfd, and before the indication, because a
    // protocol may return a packet at any time after it gets it.
    NdisInterlockedIncrement(&adapter_->OutstandingRefs);
    // Receive indications are made at DISPATCH_LEVEL; the scope lasts until this method returns.
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMIndicateReceivePacket(miniport_, &packet, 1);  // the protocol keeps it
    return packet;
  }
  void TearDown() override {
    // The Rfds are the test's own: take them off the adapter's lists before
    // the adapter is released.
    for (RfdList* list : {&adapter_->RfdFreeList, &adapter_->RfdRingList, &adapter_->RfdHeldList}) {
      // The heads are reset instead of unlinking entry by entry: the Rfds are locals of the test
      // body and already destroyed when TearDown runs, so their links must not be followed.
      InitializeListHead(&list->Head);
      list->Count = 0;
    }
    SendHandlersTest::TearDown();
  }
};

TEST_F(ReturnPacketTest, LastReturnDuringHaltSetsRefsDrainedAfterTheWholeChainIsBack) {
  std::vector<Rfd> single(1), reassembled(3);
  PNDIS_PACKET one = Indicate(single);
  PNDIS_PACKET chained = Indicate(reassembled);
  // The adapter's own reference plus one for each of the two packets.
  ASSERT_EQ(adapter_->OutstandingRefs, 3);

  // Halt: the adapter's own reference goes.
  adapter_->Halting = 1;
  // The count goes from 3 to 2 here, so that the two returns below bring it to 1 and then to 0.
  NdisInterlockedDecrement(&adapter_->OutstandingRefs);

  kernel::ReturnPacket(miniport_, one);
  EXPECT_EQ(adapter_->OutstandingRefs, 1);
  // One packet is still out, so the event must not be set yet; a halt that went on now would
  // release memory the protocol still uses.
  EXPECT_FALSE(NdisWaitEvent(&adapter_->RefsDrainedEvent, 1));

  kernel::ReturnPacket(miniport_, chained);
  EXPECT_EQ(adapter_->OutstandingRefs, 0);
  EXPECT_TRUE(NdisWaitEvent(&adapter_->RefsDrainedEvent, 1));
  // The single Rfd and the three of the chain: returning a packet frees its whole chain, not just
  // the head that was on the held list.
  EXPECT_EQ(adapter_->RfdFreeList.Count, 4u);
  EXPECT_EQ(adapter_->RfdHeldList.Count, 0u);
  EXPECT_TRUE(IsListEmpty(&adapter_->RfdHeldList.Head));
  EXPECT_EQ(single[0].Flags & kRfdHeldByProtocol, 0u);
  EXPECT_EQ(reassembled[0].Flags & kRfdHeldByProtocol, 0u);
  for (const Rfd& r : reassembled) EXPECT_EQ(r.ChainNext, nullptr);
  // The free list holds each Rfd once, in return order.
  std::vector<const Rfd*> freeOrder;
  // The list is circular, so the walk ends when it is back at the head, which is not part of any
  // Rfd.
  for (PLIST_ENTRY e = adapter_->RfdFreeList.Head.Flink; e != &adapter_->RfdFreeList.Head; e = e->Flink) {
    freeOrder.push_back(ContainingRecord<Rfd>(e, offsetof(Rfd, Link)));
  }
  EXPECT_EQ(freeOrder, (std::vector<const Rfd*>{&single[0], &reassembled[0], &reassembled[1], &reassembled[2]}));
}

TEST_F(ReturnPacketTest, ReturnDuringResetLeavingTheOwnReferenceSetsResetDrain) {
  std::vector<Rfd> single(1);
  PNDIS_PACKET packet = Indicate(single);
  // Unlike in a halt, the adapter keeps its own reference during a reset. The return takes the
  // count from 2 to 1, and that is enough to signal the reset's event, while the halt's event
  // stays unset.
  adapter_->ResetActive = 1;
  kernel::ReturnPacket(miniport_, packet);
  EXPECT_EQ(adapter_->OutstandingRefs, 1);
  EXPECT_TRUE(NdisWaitEvent(&adapter_->ResetDrainEvent, 1));
  EXPECT_FALSE(NdisWaitEvent(&adapter_->RefsDrainedEvent, 1));
}

// Needs no driver or instance: these tests look at the adapter record and its helpers alone.
class AdapterRecordTest : public kernel::testing::CheckedEnvironment {};

TEST_F(AdapterRecordTest, FreshRecordHasItsInitialState) {
  AdapterContext* adapter = nullptr;
  ASSERT_EQ(MpAllocateAdapter(&adapter), NDIS_STATUS_SUCCESS);
  auto live = kernel::LiveAllocations();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].Address, adapter);
  EXPECT_EQ(live[0].Tag, MakePoolTag("6A01"));
  EXPECT_EQ(live[0].Length, sizeof(AdapterContext));
  // This is the adapter's own reference, the one a halt gives up so that the count can reach 0.
  EXPECT_EQ(adapter->OutstandingRefs, 1);
  EXPECT_EQ(adapter->BandSwitchPending, 0);
  EXPECT_TRUE(MpQueueIsEmpty(&adapter->WaitingSendQueue));
  EXPECT_TRUE(MpQueueIsEmpty(&adapter->AbortQueue));
  for (RfdList* list : {&adapter->RfdFreeList, &adapter->RfdRingList, &adapter->RfdHeldList}) {
    EXPECT_TRUE(IsListEmpty(&list->Head));
    EXPECT_EQ(list->Count, 0u);
  }
  for (NDIS_EVENT* event : {&adapter->RefsDrainedEvent, &adapter->SurveyDoneEvent, &adapter->ChannelSwitchDoneEvent,
                            &adapter->ResetDrainEvent, &adapter->BandSwitchIdleEvent, &adapter->JoinWorkIdleEvent}) {
    // An event that started out set would let its first waiter go on before the work it waits for
    // is done.
    EXPECT_FALSE(NdisWaitEvent(event, 1));
  }
  // Every lock works, the zero-initialised BssListLock included.
  for (NDIS_SPIN_LOCK* lock : {&adapter->AdapterLock, &adapter->TxLock, &adapter->BssListLock,
                               &adapter->BandSwitchLock, &adapter->JoinWorkLock}) {
    // Each lock is released before the next is taken, so this loop says nothing about lock order.
    NdisAcquireSpinLock(lock);
    NdisReleaseSpinLock(lock);
  }
  MpFreeAdapter(adapter);
  EXPECT_TRUE(kernel::LiveAllocations().empty());
}

TEST_F(AdapterRecordTest, TxLockBeforeAdapterLockIsFlagged) {
  AdapterContext* adapter = nullptr;
  ASSERT_EQ(MpAllocateAdapter(&adapter), NDIS_STATUS_SUCCESS);
  // AdapterLock first and TxLock inside it is the permitted order. The inner lock uses the Dpr
  // calls because the outer one has already raised the IRQL to DISPATCH_LEVEL.
  NdisAcquireSpinLock(&adapter->AdapterLock);
  NdisDprAcquireSpinLock(&adapter->TxLock);
  NdisDprReleaseSpinLock(&adapter->TxLock);
  NdisReleaseSpinLock(&adapter->AdapterLock);
  EXPECT_TRUE(kernel::Violations().empty());
  // The same two locks the other way round. Nothing deadlocks on a single thread, yet the checker
  // must report the order itself, and exactly once.
  NdisAcquireSpinLock(&adapter->TxLock);
  NdisDprAcquireSpinLock(&adapter->AdapterLock);
  NdisDprReleaseSpinLock(&adapter->AdapterLock);
  NdisReleaseSpinLock(&adapter->TxLock);
  EXPECT_EQ(TakeViolations(), std::vector<kernel::ViolationKind>{kernel::ViolationKind::LockOrder});
  MpFreeAdapter(adapter);
}

TEST_F(AdapterRecordTest, FailedAllocationLeavesNoRecord) {
  kernel::FailNthAllocation(1);
  // Starts as a non-null value, so the check for nullptr below shows that a failed allocation
  // writes the output pointer.
  AdapterContext* adapter = reinterpret_cast<AdapterContext*>(1);
  EXPECT_EQ(MpAllocateAdapter(&adapter), NDIS_STATUS_RESOURCES);
  EXPECT_EQ(adapter, nullptr);
  EXPECT_TRUE(kernel::LiveAllocations().empty());
}

TEST_F(AdapterRecordTest, EqualMemoryComparesTheFirstBytesOnly) {
  const unsigned char a[] = {1, 2, 3, 4}, b[] = {1, 2, 3, 5};
  EXPECT_TRUE(MpEqualMemory(a, b, 3));
  EXPECT_FALSE(MpEqualMemory(a, b, 4));
  // A length of zero compares nothing and counts as equal, even though the arrays differ.
  EXPECT_TRUE(MpEqualMemory(a, b, 0));
}

}  // namespace
