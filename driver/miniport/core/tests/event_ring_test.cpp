// The event ring: wrap-around after 50 records with order and counts kept,
// the newest-first export in whole 132-byte records, the record time in
// 0.1 s, clearing, the reason texts, including ids beyond the table, and
// writers on several threads with a reader meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/tests/event_ring_fixture.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis.h"

namespace {

// An exported record taken apart (the exported form itself is packed).
struct Exported {
  EventRecord Record;
  char ReasonText[kEventReasonTextBytes];
};

// Adds to the shared ring fixture an export that checks the size rules each time a test reads the
// log.
class EventRingTest : public EventRingFixture {
 protected:

  // Exports into a buffer of the given size and splits the result into records. The number of
  // records comes from the bytes reported as written, so a short destination simply gives fewer.
  std::vector<Exported> Export(ULONG size) {
    std::vector<UCHAR> bytes(size + 1, 0xEE);  // one guard byte
    ULONG written = MpCopyEventLog(adapter_, bytes.data(), size);
    EXPECT_EQ(written % kExportedEventRecordBytes, 0u);
    EXPECT_LE(written, size);
    EXPECT_EQ(bytes[size], 0xEE) << "written past the destination";
    std::vector<Exported> records(written / kExportedEventRecordBytes);
    for (size_t i = 0; i < records.size(); ++i) {
      const UCHAR* at = bytes.data() + i * kExportedEventRecordBytes;
      // Copied out by offset, because a packed record can start at any address and its fields must
      // not be read through ordinary pointers or references.
      std::memcpy(&records[i].Record, at + offsetof(ExportedEventRecord, Record), sizeof(EventRecord));
      std::memcpy(records[i].ReasonText, at + offsetof(ExportedEventRecord, ReasonText),
                  kEventReasonTextBytes);
    }
    return records;
  }
};

TEST_F(EventRingTest, ThreeEventsExportNewestFirst) {
  MpLogEvent(adapter_, kEventCategoryRoaming, EventReasonRoamingApLeaving, 1, 2);
  MpLogEvent(adapter_, kEventCategoryRate, EventReasonUpgradeRate, 3, 4);
  MpLogLinkEvent(adapter_, EventReasonAssociated, 5, 6);

  // 1000 bytes have room for seven records of 132 bytes, so the three returned are limited by the
  // log and not by the buffer.
  std::vector<Exported> records = Export(1000);
  ASSERT_EQ(records.size(), 3u);  // 396 bytes
  EXPECT_EQ(adapter_->EventLog.TotalCount, 3u);
  struct Expected {
    ULONG category, reason, oldValue, newValue;
  };
  const Expected expected[] = {
      {kEventCategoryLink, EventReasonAssociated, 5, 6},
      {kEventCategoryRate, EventReasonUpgradeRate, 3, 4},
      {kEventCategoryRoaming, EventReasonRoamingApLeaving, 1, 2},
  };
  for (size_t i = 0; i < 3; ++i) {
    const EventRecord& r = records[i].Record;
    EXPECT_EQ(r.InUse, 1);
    EXPECT_EQ(r.Category, expected[i].category) << i;
    EXPECT_EQ(r.ReasonId, expected[i].reason) << i;
    EXPECT_EQ(r.OldValue, expected[i].oldValue) << i;
    EXPECT_EQ(r.NewValue, expected[i].newValue) << i;
  }
}

TEST_F(EventRingTest, WrapsAfterFiftyKeepingTheNewestInOrder) {
  std::vector<ULONG> wrapped;
  for (ULONG n = 1; n <= 60; ++n) {
    // A non-zero return reports that the ring has just wrapped. Event 50 fills the last slot and
    // returns it; event 51 goes into slot 0 and returns zero again.
    if (MpLogEvent(adapter_, kEventCategoryAntenna, EventReasonChangeDefaultAntenna, n, 0) != 0) {
      wrapped.push_back(n);
    }
  }
  EXPECT_EQ(wrapped, std::vector<ULONG>{50});  // only the event written into the last slot
  EXPECT_EQ(adapter_->EventLog.TotalCount, 60u);
  // Events 51 to 60 took slots 0 to 9, so the next one goes to slot 10.
  EXPECT_EQ(adapter_->EventLog.NextIndex, 10u);

  std::vector<Exported> records = Export(kEventRingRecords * kExportedEventRecordBytes);
  ASSERT_EQ(records.size(), kEventRingRecords);
  for (ULONG i = 0; i < kEventRingRecords; ++i) {
    // Position 0 holds event 60 and position 49 holds event 11; events 1 to 10 were overwritten.
    // The export has to step back from slot 0 to slot 49 after its tenth record.
    EXPECT_EQ(records[i].Record.OldValue, 60 - i) << "position " << i;
  }
}

TEST_F(EventRingTest, OnlyWholeRecordsFitTheDestination) {
  // The old values are 0, 1 and 2, so the newest event carries 2.
  for (ULONG n = 0; n < 3; ++n) MpLogLinkEvent(adapter_, EventReasonStartIbss, n, 0);
  struct Case {
    ULONG size;
    size_t records;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, "nothing fits"},
      {kExportedEventRecordBytes - 1, 0, "131 bytes hold no record"},
      {kExportedEventRecordBytes, 1, "exactly one record"},
      {2 * kExportedEventRecordBytes + 131, 2, "a partial third record is left out"},
  };
  for (const Case& c : cases) {
    std::vector<Exported> records = Export(c.size);
    EXPECT_EQ(records.size(), c.records) << c.why;
    if (!records.empty()) {
      // A short destination loses the oldest events: the first record is the newest at any size
      // that holds one.
      EXPECT_EQ(records[0].Record.OldValue, 2u) << c.why;
    }
  }
}

TEST_F(EventRingTest, TimeCountsTenthsOfASecondSinceDriverStart) {
  // 12340 ms are 123.4 tenths of a second, and the record keeps the whole tenths, 123.
  kernel::Clock::Get().SleepFor(12340 * kernel::Clock::kMillisecond);
  MpLogLinkEvent(adapter_, EventReasonResetOccurred, 0, 0);
  std::vector<Exported> records = Export(kExportedEventRecordBytes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Record.Time, 123u);
}

TEST_F(EventRingTest, ClearEmptiesTheExportButLeavesTheOtherBytes) {
  MpLogEvent(adapter_, kEventCategoryCarrierSense, EventReasonCarrierSenseThreshold, 7, 8);
  MpClearEventLog(adapter_);
  EXPECT_TRUE(Export(1000).empty());
  EXPECT_EQ(adapter_->EventLog.TotalCount, 0u);
  EXPECT_EQ(adapter_->EventLog.NextIndex, 0u);
  EXPECT_EQ(adapter_->EventLog.Records[0].InUse, 0);
  // Clearing takes back the in-use mark and the counters, but the old value 7 stays in the slot.
  // Readers must therefore go by InUse and not by the contents.
  EXPECT_EQ(adapter_->EventLog.Records[0].OldValue, 7u);
}

// The texts as the adapter library shows and saves them.
const char* const kReasonTexts[kEventReasonCount] = {
    "ConnectOnIBSS flag is set",
    "Receive MIC error packet",
    "Reach AUTH_RETRY_LIMIT",
    "Authenticate successfully in Ad-Hoc mode",
    "Associate successfully",
    "Reach ASSOC_RETRY_LIMIT",
    "Receive beacon in Ad-Hoc mode",
    "Mass Production turned ON",
    "Link Status changed in CheckForHang",
    "Radio turned OFF",
    "Disconnect by upper layer",
    "OID_802_11_SSID: Force report connected even though the SSID is not changed",
    "Infrastructure mode change",
    "Use illegal combination of security setting",
    "Sniffer mode turned ON",
    "Start IBSS",
    "Change default antenna",
    "Dead Zone Inspect Another Antenna",
    "Dead Zone Antenna Inspect Timeout",
    "Dead Zone Antenna Switch Back",
    "Dead Zone Antenna Switch Confirm",
    "Dead Zone Antenna Switch Retry Ratio Decrease",
    "Dead Zone Antenna Switch Back Because Low Signal Strength",
    "Roaming due to AP leaving",
    "Roaming due to weak receive signal",
    "Change default transmission rate",
    "Upgrade transmission rate",
    "Fallback transmission rate",
    "Modify Carrier Sense Threshold",
    "Deauthentication Packet received",
    "Disassociation Packet received",
    "Reset occurred",
    "Rescan by OID request",
    "Radar signal is detected",
};

TEST_F(EventRingTest, EveryReasonExportsItsTextNulPadded) {
  // The id is the index into kReasonTexts, so the order of that list has to follow the reason ids.
  for (ULONG id = 0; id < kEventReasonCount; ++id) {
    MpClearEventLog(adapter_);
    MpLogEvent(adapter_, kEventCategoryDeauthOrRescan, id, 0, 0);
    std::vector<Exported> records = Export(kExportedEventRecordBytes);
    ASSERT_EQ(records.size(), 1u);
    const char* text = records[0].ReasonText;
    size_t length = std::strlen(kReasonTexts[id]);
    // Compares by length and not up to a terminator, so a text that lost its end or has none still
    // compares within the field.
    EXPECT_EQ(std::string(text, length), kReasonTexts[id]) << "id " << id;
    // The padding is checked to the last byte of the field, so that nothing left over in the
    // caller's buffer or the driver shows behind the text.
    for (size_t i = length; i < kEventReasonTextBytes; ++i) {
      ASSERT_EQ(text[i], '\0') << "id " << id << " byte " << i;
    }
  }
}

TEST_F(EventRingTest, IdBeyondTheTableKeepsItsIdAndExportsAnEmptyText) {
  // The first id past the table, the largest positive signed value and all ones. The last would be
  // -1 in a signed comparison and slip under the upper limit.
  for (ULONG id : {kEventReasonCount, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    MpClearEventLog(adapter_);
    MpLogEvent(adapter_, kEventCategoryLink, id, 1, 2);
    std::vector<Exported> records = Export(kExportedEventRecordBytes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Record.ReasonId, id);
    const char empty[kEventReasonTextBytes] = {};
    EXPECT_EQ(std::memcmp(records[0].ReasonText, empty, kEventReasonTextBytes), 0) << id;
  }
}

}  // namespace

namespace {

// Four writers log at once while a reader exports over and over: no event
// is lost from the count, every record read is one a single writer wrote
// whole (its two values and its reason agree), and the ring ends full.
TEST_F(EventRingTest, ConcurrentWritersAndAReaderLoseAndTearNothing) {
  // 80000 events in all, which send the ring round 1600 times while the reader copies it.
  constexpr ULONG kWriters = 4;
  constexpr ULONG kEach = 20000;
  std::atomic<bool> writing{true};
  std::atomic<ULONG> torn{0};
  std::thread reader([&] {
    std::vector<UCHAR> bytes(kEventRingRecords * kExportedEventRecordBytes);
    // Runs until the writers are done, so exports keep meeting slots that are being overwritten.
    while (writing) {
      const ULONG written = MpCopyEventLog(adapter_, bytes.data(), static_cast<ULONG>(bytes.size()));
      for (ULONG at = 0; at < written; at += kExportedEventRecordBytes) {
        EventRecord r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        // Each event carries one number three ways: as old value, as new value and, modulo the
        // reason count, as reason id. For 20005 the reason is 13. A record mixed from two events
        // breaks one of these ties, and the text must belong to the id as well. The comparison
        // reads the full field width from MpEventReasonText.
        if (r.OldValue != r.NewValue || r.ReasonId != r.OldValue % kEventReasonCount ||
            std::memcmp(bytes.data() + at + offsetof(ExportedEventRecord, ReasonText),
                        MpEventReasonText(r.ReasonId), kEventReasonTextBytes) != 0) {
          ++torn;
        }
      }
    }
  });
  std::vector<std::thread> writers;
  for (ULONG w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      for (ULONG i = 0; i < kEach; ++i) {
        // Gives each writer its own range, 0 to 19999 for the first and 60000 to 79999 for the
        // last, so no two events share a value.
        const ULONG value = w * kEach + i;
        MpLogEvent(adapter_, kEventCategoryRate, value % kEventReasonCount, value, value);
      }
    });
  }
  // The order matters: the flag may drop only after all writers have finished, and the reader ends
  // only once it has dropped. After both joins the log can be read without racing anyone.
  for (std::thread& t : writers) t.join();
  writing = false;
  reader.join();

  EXPECT_EQ(torn, 0u);
  // An increment lost between two writers would leave the total below 80000.
  EXPECT_EQ(adapter_->EventLog.TotalCount, kWriters * kEach);
  EXPECT_EQ(Export(kEventRingRecords * kExportedEventRecordBytes).size(), kEventRingRecords);
}

}  // namespace
