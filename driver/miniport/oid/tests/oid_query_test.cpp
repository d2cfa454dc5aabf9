// The query handler's frame (both counts cleared, nothing written for an
// OID without a case or while the card is gone) and the event-log query:
// the 12-byte header {record bytes, 132, total count} with as many whole
// records, newest first, as the rest of the buffer holds, and the refusal
// of a buffer too small for the header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/tests/event_ring_fixture.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis.h"

namespace {

constexpr UCHAR kUntouched = 0xEE;

struct Answer {
  NDIS_STATUS status = 0;
  ULONG bytesWritten = 0;
  ULONG bytesNeeded = 0;
  std::vector<UCHAR> bytes;  // the buffer as the query left it
  bool guardIntact = true;   // nothing written past the buffer's end

  EventLogReplyHeader Header() const {
    EventLogReplyHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
  }
  EventRecord Record(size_t index) const {
    EventRecord record;
    std::memcpy(&record, bytes.data() + sizeof(EventLogReplyHeader) + index * kExportedEventRecordBytes,
                sizeof record);
    return record;
  }
  bool Untouched() const {
    for (UCHAR b : bytes) {
      if (b != kUntouched) return false;
    }
    return true;
  }
};

class OidQueryTest : public EventRingFixture {
 protected:

  // Queries into a buffer of `length` bytes that starts at an odd address
  // (callers' buffers need not be aligned), with a guard byte behind it.
  Answer Query(NDIS_OID oid, ULONG length) {
    std::vector<UCHAR> storage(length + 2, kUntouched);
    Answer a;
    a.bytesWritten = a.bytesNeeded = 0xBAD;
    a.status = MpQueryInformation(adapter_, oid, storage.data() + 1, length, &a.bytesWritten,
                                  &a.bytesNeeded);
    a.guardIntact = storage[length + 1] == kUntouched;
    a.bytes.assign(storage.begin() + 1, storage.begin() + 1 + length);
    return a;
  }
};

TEST_F(OidQueryTest, EventLogOfAnEmptyRingIsTheHeaderAlone) {
  const Answer a = Query(OID_ZX_EVENT_LOG, 20000);
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.bytesWritten, 12u);
  EXPECT_EQ(a.bytesNeeded, 0u);
  EXPECT_EQ(a.Header().RecordBytes, 0u);
  EXPECT_EQ(a.Header().RecordSize, 132u);
  EXPECT_EQ(a.Header().TotalCount, 0u);
}

TEST_F(OidQueryTest, EventLogFillsWhatTheBufferHoldsAndRefusesOneShorterThanTheHeader) {
  for (ULONG n = 0; n < 3; ++n) MpLogLinkEvent(adapter_, EventReasonAssociated, n, 0);
  struct Case {
    const char* why;
    ULONG length;
    NDIS_STATUS status;
    ULONG records;  // whole records in the answer
  };
  const Case cases[] = {
      {"no buffer at all", 0, NDIS_STATUS_INVALID_LENGTH, 0},
      {"one byte short of the header", 11, NDIS_STATUS_INVALID_LENGTH, 0},
      {"the header exactly", 12, NDIS_STATUS_SUCCESS, 0},
      {"131 bytes after the header hold no record", 12 + 131, NDIS_STATUS_SUCCESS, 0},
      {"room for one record: the newest", 12 + 132, NDIS_STATUS_SUCCESS, 1},
      {"1,000 bytes after the header hold all three", 12 + 1000, NDIS_STATUS_SUCCESS, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Answer a = Query(OID_ZX_EVENT_LOG, c.length);
    EXPECT_TRUE(a.guardIntact) << "written past the buffer";
    ASSERT_EQ(a.status, c.status);
    if (c.status != NDIS_STATUS_SUCCESS) {
      EXPECT_EQ(a.bytesNeeded, 12u);
      EXPECT_EQ(a.bytesWritten, 0u);
      EXPECT_TRUE(a.Untouched()) << "a refused buffer is not written";
      continue;
    }
    EXPECT_EQ(a.bytesWritten, 12 + c.records * 132);
    EXPECT_EQ(a.bytesNeeded, 0u);
    EXPECT_EQ(a.Header().RecordBytes, c.records * 132);
    EXPECT_EQ(a.Header().RecordSize, 132u);
    EXPECT_EQ(a.Header().TotalCount, 3u);
    for (ULONG i = 0; i < c.records; ++i) {
      EXPECT_EQ(a.Record(i).InUse, 1);
      EXPECT_EQ(a.Record(i).OldValue, 2 - i) << "newest first, position " << i;
    }
  }
}

TEST_F(OidQueryTest, EventLogTotalCountsEveryEventTheRingHasSeen) {
  for (ULONG n = 1; n <= 60; ++n) MpLogEvent(adapter_, kEventCategoryRate, EventReasonFallbackRate, n, 0);
  const Answer a = Query(OID_ZX_EVENT_LOG, 20000);
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.Header().TotalCount, 60u);
  EXPECT_EQ(a.Header().RecordBytes, 50u * 132);
  EXPECT_EQ(a.bytesWritten, 12u + 50 * 132);
  EXPECT_EQ(a.Record(0).OldValue, 60u);
  EXPECT_EQ(a.Record(49).OldValue, 11u);
}

TEST_F(OidQueryTest, OidWithoutACaseOrACardGoneAnswersWithNothingWritten) {
  MpLogLinkEvent(adapter_, EventReasonAssociated, 1, 2);
  struct Case {
    const char* why;
    NDIS_OID oid;
    bool cardGone;
    NDIS_STATUS status;
  };
  const Case cases[] = {
      {"a code without a case", 0x00010117, false, NDIS_STATUS_NOT_SUPPORTED},
      {"the event-log clear is a set, not a query", 0xFF0101B7, false, NDIS_STATUS_NOT_SUPPORTED},
      {"the event log after a surprise removal", OID_ZX_EVENT_LOG, true, NDIS_STATUS_NOT_ACCEPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    adapter_->SurpriseRemoved = c.cardGone;
    const Answer a = Query(c.oid, 1000);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.bytesWritten, 0u);
    EXPECT_EQ(a.bytesNeeded, 0u);
    EXPECT_TRUE(a.Untouched());
  }
}

}  // namespace
