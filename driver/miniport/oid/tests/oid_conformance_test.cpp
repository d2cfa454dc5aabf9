// The OID conformance table, in the manner of the NDIS tester, on a card
// brought up by the initialise handler: every OID of the supported list
// and a sample of codes without a case, queried with buffers of length 0,
// one short of the answer, exact and longer, and every set case with a
// wrong, the exact and a longer length; each answer's status,
// BytesWritten/BytesRead and BytesNeeded as the dispatch rules say, the
// buffer written no further than the answer. The same table with the card
// gone answers NOT_ACCEPTED with nothing written.
//
// The list below is typed from the OID contract, not taken from the
// driver.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

// Selects the branch of CheckQueryRow that works out the expected status, BytesWritten and
// BytesNeeded for a row. The two counter kinds differ in one point: what BytesNeeded says once at
// least 4 bytes were offered and the query succeeds.
enum class Kind {
  Fixed,         // common copy-out of `length` bytes
  Counter64,     // statistics: BytesNeeded 8 always (XMIT_OK, RCV_OK)
  Counter,       // statistics: BytesNeeded 8 only below 4 bytes
  NotSupported,  // no query case
  Own,           // a variable answer, checked by the case's own tests
};

// One expected query answer. `length` is the answer's size for Fixed rows, and for NotSupported
// rows it merely decides which buffer lengths are tried. Counter rows ignore it, as CheckQueryRow
// takes 8 for them, and Own rows are not measured by it at all. The default of 4 fits the OIDs
// that answer a single ULONG.
struct QueryRow {
  NDIS_OID oid;
  Kind kind;
  ULONG length = 4;
};

// Short aliases keep the table at one line a row. Own has none, so the rows that CheckQueryRow
// skips stand out.
constexpr Kind F = Kind::Fixed;
constexpr Kind C8 = Kind::Counter64;
constexpr Kind C = Kind::Counter;
constexpr Kind NS = Kind::NotSupported;

// The 89 OIDs of the supported list, in the order it is answered.
const QueryRow kSupportedList[] = {
    {OID_GEN_SUPPORTED_LIST, F, 356},
    {OID_GEN_HARDWARE_STATUS, F},
    {OID_GEN_MEDIA_SUPPORTED, F},
    {OID_GEN_MEDIA_IN_USE, F},
    {OID_GEN_MAXIMUM_LOOKAHEAD, F},
    {OID_GEN_MAXIMUM_FRAME_SIZE, F},
    {OID_GEN_LINK_SPEED, F},
    {OID_GEN_TRANSMIT_BUFFER_SPACE, F},
    {OID_GEN_RECEIVE_BUFFER_SPACE, F},
    {OID_GEN_TRANSMIT_BLOCK_SIZE, F},
    {OID_GEN_RECEIVE_BLOCK_SIZE, F},
    {OID_GEN_VENDOR_ID, F},
    {OID_GEN_VENDOR_DESCRIPTION, F, 77},
    {OID_GEN_VENDOR_DRIVER_VERSION, F},
    {OID_GEN_CURRENT_PACKET_FILTER, F},
    {OID_GEN_CURRENT_LOOKAHEAD, F},
    {OID_GEN_DRIVER_VERSION, F, 2},
    {OID_GEN_MAXIMUM_TOTAL_SIZE, F},
    {OID_GEN_PROTOCOL_OPTIONS, NS},
    {OID_GEN_MAC_OPTIONS, F},
    {OID_GEN_MEDIA_CONNECT_STATUS, F},
    {OID_GEN_MAXIMUM_SEND_PACKETS, F},
    {OID_GEN_XMIT_OK, C8},
    {OID_GEN_RCV_OK, C8},
    {OID_GEN_XMIT_ERROR, C},
    {OID_GEN_RCV_ERROR, C},
    {OID_GEN_RCV_NO_BUFFER, C},
    {OID_GEN_RCV_CRC_ERROR, C},
    {OID_GEN_TRANSMIT_QUEUE_LENGTH, C},
    {OID_802_3_PERMANENT_ADDRESS, F, 6},
    {OID_802_3_CURRENT_ADDRESS, F, 6},
    {OID_802_3_MULTICAST_LIST, Kind::Own},  // the list set, 6 bytes an address
    {OID_802_3_MAXIMUM_LIST_SIZE, F},
    {OID_802_3_RCV_ERROR_ALIGNMENT, C},
    {OID_802_3_XMIT_ONE_COLLISION, C},
    {OID_802_3_XMIT_MORE_COLLISIONS, C},
    {OID_802_3_XMIT_DEFERRED, C},
    {OID_802_3_XMIT_MAX_COLLISIONS, C},
    {OID_802_3_RCV_OVERRUN, C},
    {OID_802_3_XMIT_UNDERRUN, C},
    {OID_802_3_XMIT_HEARTBEAT_FAILURE, C},
    {OID_802_3_XMIT_TIMES_CRS_LOST, C},
    {OID_802_3_XMIT_LATE_COLLISIONS, C},
    {OID_PNP_CAPABILITIES, F, 16},
    {OID_PNP_SET_POWER, NS},
    {OID_PNP_QUERY_POWER, F},
    {OID_PNP_ADD_WAKE_UP_PATTERN, NS},
    {OID_PNP_REMOVE_WAKE_UP_PATTERN, NS},
    {OID_PNP_ENABLE_WAKE_UP, F},
    {OID_ZX_IDENT_VALUE, F},
    {OID_ZX_IDENT_COUNTER, F},
    {OID_ZX_IDENT_MAC, F},
    {OID_ZX_IDENT_TEXT, F, 77},
    {OID_GEN_PHYSICAL_MEDIUM, F},
    {OID_GEN_NETWORK_LAYER_ADDRESSES, NS},
    {OID_802_11_BSSID, Kind::Own},  // not ready without a link
    {OID_802_11_SSID, F},  // no link: the length 0 alone
    {OID_802_11_NETWORK_TYPE_IN_USE, F},
    {OID_802_11_RSSI, F},
    {OID_802_11_BSSID_LIST, Kind::Own},
    {OID_802_11_BSSID_LIST_SCAN, F},
    {OID_802_11_INFRASTRUCTURE_MODE, F},
    {OID_802_11_SUPPORTED_RATES, F, 8},
    {OID_802_11_CONFIGURATION, F, 32},
    {OID_802_11_ADD_WEP, F},
    {OID_802_11_WEP_STATUS, F},
    {OID_802_11_REMOVE_WEP, F},
    {OID_802_11_DISASSOCIATE, F},
    {OID_802_11_AUTHENTICATION_MODE, F},
    {OID_802_11_RELOAD_DEFAULTS, F},
    {OID_802_11_NETWORK_TYPES_SUPPORTED, Kind::Own},  // written straight, room for 20
    {OID_802_11_POWER_MODE, F},
    {OID_802_11_TX_POWER_LEVEL, F, 1},
    {OID_802_11_RSSI_TRIGGER, F},
    {OID_802_11_FRAGMENTATION_THRESHOLD, F},
    {OID_802_11_RTS_THRESHOLD, F},
    {OID_802_11_NUMBER_OF_ANTENNAS, F},
    {OID_802_11_RX_ANTENNA_SELECTED, F},
    {OID_802_11_TX_ANTENNA_SELECTED, F},
    {OID_802_11_DESIRED_RATES, Kind::Own},  // the current rate set
    {OID_802_11_STATISTICS, NS},
    {OID_802_11_PRIVACY_FILTER, F},
    {OID_802_11_ADD_KEY, F},
    {OID_802_11_REMOVE_KEY, F},
    {OID_802_11_ASSOCIATION_INFORMATION, Kind::Own},
    {OID_802_11_TEST, F},
    {OID_802_11_CAPABILITY, F, 128},
    {OID_802_11_PMKID, F},
    {OID_ZX_RADIO_OFF, F},
};
// The count is tied to the first row: 89 entries of 4 bytes make the 356 bytes given for
// OID_GEN_SUPPORTED_LIST. Adding or removing an OID means changing this number, that row's length
// and the 356 queried in the list order test.
static_assert(std::size(kSupportedList) == 89);

// Codes with no case: a neighbour of the general OIDs, the media
// capabilities' neighbour, a reserved PnP code, a vendor code nobody uses.
const NDIS_OID kUnknownOids[] = {0x00010117, 0x00010203, 0xFD010107, 0xFF0101FF, 0x00000000};

// Gives each test its own started card, so the removal, power state and settings one test leaves
// behind do not reach the next.
class OidConformanceTest : public StartedCardFixture {
 protected:
  // The base set-up runs first and the card is plugged before Start. ASSERT_EQ makes a failed
  // start fatal, and googletest then skips the test body, so no table row runs against an adapter
  // that did not come up.
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }

  // Every query of one row at lengths 0, one short, exact and longer.
  void CheckQueryRow(const QueryRow& row) {
    // A variable answer has no length to derive expectations from. Such rows still count in the
    // list order test and in the card-gone test, which do not look at the kind.
    if (row.kind == Kind::Own) return;
    // A length of 0 must not appear in the table for a measured row: ULONG is unsigned, so `exact
    // - 1` would wrap to a huge buffer length. The smallest in use is 1, for the TX power level.
    const ULONG exact = row.kind == Kind::Counter64 || row.kind == Kind::Counter ? 8 : row.length;
    // For a 77-byte text this tries 0, 76, 77 and 86 bytes; for a counter 0, 7, 8 and 17. With a
    // 1-byte answer the first two lengths are both 0.
    const ULONG lengths[] = {0, exact - 1, exact, exact + 9};
    for (ULONG length : lengths) {
      // The checks below are shared by all rows, so the trace is what tells which OID and length
      // failed. std::hex stays in force on the stream, hence the std::dec before the length.
      SCOPED_TRACE(testing::Message() << std::hex << "OID 0x" << row.oid << std::dec << ", "
                                      << length << " bytes");
      const OidAnswer a = Query(miniport_, row.oid, length);
      EXPECT_TRUE(a.guardIntact) << "written past the buffer";
      // These start as a success with nothing written and nothing needed; each branch below
      // changes just what differs for its kind.
      NDIS_STATUS status = NDIS_STATUS_SUCCESS;
      ULONG written = 0, needed = 0;
      switch (row.kind) {
        case Kind::Own:
        case Kind::NotSupported:
          // Holds at all four lengths: a long enough buffer does not change the answer, and
          // BytesNeeded stays 0 because no length would help.
          status = NDIS_STATUS_NOT_SUPPORTED;
          break;
        case Kind::Fixed:
          // All or nothing, with no partial copy. A 6-byte address queried with 5 bytes writes 0
          // and needs 6; with 15 bytes it writes 6 and needs 0.
          if (length < row.length) {
            status = NDIS_STATUS_BUFFER_TOO_SHORT;
            needed = row.length;
          } else {
            written = row.length;
          }
          break;
        case Kind::Counter64:
        case Kind::Counter:
          // The limit is 4 and not 8, because a counter may be answered in 32 bits. A 0-byte
          // buffer is too short and needs 8, while 7 bytes succeed with the 4-byte form.
          if (length < 4) {
            status = NDIS_STATUS_BUFFER_TOO_SHORT;
            needed = 8;
          } else {
            // The answer is either 4 or 8 bytes, never a size between: 7 bytes offered give 4
            // written, 8 and 17 give 8.
            written = length >= 8 ? 8 : 4;
            // A Counter64 row reports 8 here even when all 8 bytes were delivered, so a nonzero
            // BytesNeeded does not mean failure for these two OIDs.
            needed = row.kind == Kind::Counter64 ? 8 : 0;
          }
          break;
      }
      EXPECT_EQ(a.status, status);
      EXPECT_EQ(a.bytesDone, written);
      EXPECT_EQ(a.bytesNeeded, needed);
      // On the failing branches `written` is still 0, so the whole buffer has to be as it was
      // before the query.
      EXPECT_TRUE(a.Untouched(written)) << "bytes beyond the answer written";
    }
  }
};

// The expectations are non-fatal, so one run reports every row that deviates. Unknown codes take
// the default length of 4 and are tried with 0, 3, 4 and 13 bytes. A query of them answers
// NOT_SUPPORTED, whereas the set table expects INVALID_OID for codes without a case.
TEST_F(OidConformanceTest, EverySupportedAndUnknownOidQueriedAtEachLength) {
  for (const QueryRow& row : kSupportedList) CheckQueryRow(row);
  for (NDIS_OID oid : kUnknownOids) CheckQueryRow({oid, Kind::NotSupported});
}

// Compares position by position, so an OID that is present but out of place fails too. Entry i
// lies at byte 4 * i, for example entry 2 at byte 8.
TEST_F(OidConformanceTest, SupportedListAnswersTheListInItsOrder) {
  const OidAnswer a = Query(miniport_, OID_GEN_SUPPORTED_LIST, 356);
  // Fatal on purpose of the loop below: without a successful answer the buffer holds no list to
  // compare.
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  for (size_t i = 0; i < std::size(kSupportedList); ++i) {
    EXPECT_EQ(a.Ulong(4 * i), kSupportedList[i].oid) << "entry " << i;
  }
}

// One set row: a buffer of `length` bytes holding `content` (repeated to
// fill), and what it answers.
struct SetCase {
  // Printed through SCOPED_TRACE when a row fails, so it should tell the row apart from others of
  // the same OID.
  const char* why;
  NDIS_OID oid;
  // Its size is also the buffer length handed to the set; an empty vector stands for a set with no
  // buffer.
  std::vector<UCHAR> content;
  NDIS_STATUS status;
  // The count reported, which can differ from what is kept: 40 bytes of network-layer addresses
  // report 40 though 32 are kept. It can also be nonzero on a refusal, as with the unsupported
  // filter bit, where 4 bytes are read before the value is turned down.
  ULONG bytesRead;
  // Not every length failure names a size: a 3-byte lookahead reports 4, but a 3-byte packet
  // filter reports 0.
  ULONG bytesNeeded;
};

std::vector<UCHAR> Bytes(size_t n, UCHAR fill = 0) { return std::vector<UCHAR>(n, fill); }
// A ULONG followed by `extra` zero bytes. Ulong(256, 4) is an 8-byte buffer for a "longer" row,
// and Ulong(5, 4) is an SSID record that claims 5 characters but carries 4.
std::vector<UCHAR> Ulong(ULONG v, size_t extra = 0) {
  std::vector<UCHAR> b = UlongBytes(v);
  b.resize(4 + extra, 0);
  return b;
}
// A wake-up pattern record: header, `maskSize` mask bytes, the pattern
// right after the mask.
std::vector<UCHAR> WakePattern(ULONG maskSize, ULONG patternSize, ULONG claimedOffset = 0) {
  // Value-initialised, so the header fields not assigned below go to the driver as zero.
  NDIS_PM_PACKET_PATTERN h{};
  h.MaskSize = maskSize;
  // A claimedOffset of 0 means the true offset. With the 24-byte header, WakePattern(8, 64) puts
  // the pattern at 32 and the record is 24 + 8 + 64 = 96 bytes long.
  h.PatternOffset = claimedOffset != 0 ? claimedOffset : sizeof h + maskSize;
  h.PatternSize = patternSize;
  // The size follows from the mask and pattern sizes, not from the claimed offset. WakePattern(0,
  // 0, 1000) is therefore a 24-byte buffer whose header points to byte 1000, which gives the
  // needed length of 1000.
  std::vector<UCHAR> b(sizeof h + maskSize + patternSize, 0);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

const NDIS_STATUS kOk = NDIS_STATUS_SUCCESS;
const NDIS_STATUS kLength = NDIS_STATUS_INVALID_LENGTH;

// Builds the rows afresh on each call, for the set test and the card-gone test. Needed lengths
// come from the record's own claims: an SSID of 5 in 8 bytes needs 4 + 5 = 9, and a pattern with
// an 8-byte mask cut to 28 bytes needs 24 + 8 = 32. An SSID length of 33 is refused although all
// 33 bytes are there, so it needs 0. For multicast, 192 / 6 = 32 addresses are taken and 198 / 6 =
// 33 are too many. The power rows stay in D0, so later rows meet a powered card.
std::vector<SetCase> SetCases() {
  return {
      {"packet filter, no buffer", OID_GEN_CURRENT_PACKET_FILTER, {}, kLength, 0, 0},
      {"packet filter, 3 bytes", OID_GEN_CURRENT_PACKET_FILTER, Bytes(3), kLength, 0, 0},
      {"packet filter, exact", OID_GEN_CURRENT_PACKET_FILTER, Ulong(0x0B), kOk, 4, 0},
      {"packet filter, 5 bytes: exactly 4 only", OID_GEN_CURRENT_PACKET_FILTER, Ulong(0x0B, 1), kLength, 0, 0},
      {"packet filter, unsupported bit", OID_GEN_CURRENT_PACKET_FILTER, Ulong(0x100), NDIS_STATUS_NOT_SUPPORTED, 4, 0},
      {"lookahead, no buffer", OID_GEN_CURRENT_LOOKAHEAD, {}, kLength, 0, 4},
      {"lookahead, 3 bytes", OID_GEN_CURRENT_LOOKAHEAD, Bytes(3), kLength, 0, 4},
      {"lookahead, exact", OID_GEN_CURRENT_LOOKAHEAD, Ulong(256), kOk, 4, 0},
      {"lookahead, longer: reads 4", OID_GEN_CURRENT_LOOKAHEAD, Ulong(256, 4), kOk, 4, 0},
      {"transport header offset, 3 bytes", OID_GEN_TRANSPORT_HEADER_OFFSET, Bytes(3), kLength, 0, 4},
      {"transport header offset, exact", OID_GEN_TRANSPORT_HEADER_OFFSET, Ulong(14), kOk, 4, 0},
      {"transport header offset, longer", OID_GEN_TRANSPORT_HEADER_OFFSET, Ulong(14, 6), kOk, 4, 0},
      {"network-layer addresses, empty", OID_GEN_NETWORK_LAYER_ADDRESSES, {}, kOk, 0, 0},
      {"network-layer addresses, 20 bytes", OID_GEN_NETWORK_LAYER_ADDRESSES, Bytes(20, 7), kOk, 20, 0},
      {"network-layer addresses, 40 bytes (32 kept)", OID_GEN_NETWORK_LAYER_ADDRESSES, Bytes(40, 7), kOk, 40, 0},
      {"machine name, 10 bytes", OID_GEN_MACHINE_NAME, Bytes(10, 'A'), kOk, 10, 0},
      {"machine name, 300 bytes (cut to 128 characters)", OID_GEN_MACHINE_NAME, Bytes(300, 'A'), kOk, 300, 0},
      {"multicast list, empty", OID_802_3_MULTICAST_LIST, {}, kOk, 0, 0},
      {"multicast list, 5 bytes", OID_802_3_MULTICAST_LIST, Bytes(5, 1), kLength, 0, 0},
      {"multicast list, one address", OID_802_3_MULTICAST_LIST, Bytes(6, 1), kOk, 6, 0},
      {"multicast list, 7 bytes", OID_802_3_MULTICAST_LIST, Bytes(7, 1), kLength, 0, 0},
      {"multicast list, 32 addresses", OID_802_3_MULTICAST_LIST, Bytes(192, 1), kOk, 192, 0},
      {"multicast list, 33 addresses", OID_802_3_MULTICAST_LIST, Bytes(198, 1), NDIS_STATUS_MULTICAST_FULL, 0, 0},
      {"set power, 3 bytes", OID_PNP_SET_POWER, Bytes(3), kLength, 0, 4},
      {"set power D0, exact", OID_PNP_SET_POWER, Ulong(NdisDeviceStateD0), kOk, 4, 0},
      {"set power D0, longer", OID_PNP_SET_POWER, Ulong(NdisDeviceStateD0, 4), kOk, 8, 0},
      {"enable wake-up, no buffer", OID_PNP_ENABLE_WAKE_UP, {}, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4},
      {"enable wake-up, 3 bytes", OID_PNP_ENABLE_WAKE_UP, Bytes(3), NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4},
      {"enable wake-up, exact", OID_PNP_ENABLE_WAKE_UP, Ulong(0), kOk, 4, 0},
      {"enable wake-up, longer", OID_PNP_ENABLE_WAKE_UP, Ulong(0, 4), kOk, 4, 0},
      {"add pattern, shorter than its header", OID_PNP_ADD_WAKE_UP_PATTERN, Bytes(23), kLength, 0, 24},
      {"add pattern, whole record", OID_PNP_ADD_WAKE_UP_PATTERN, WakePattern(8, 64), kOk, 96, 0},
      {"add pattern, mask past the buffer", OID_PNP_ADD_WAKE_UP_PATTERN,
       [] { auto b = WakePattern(8, 0); b.resize(28); return b; }(), kLength, 0, 32},
      {"add pattern, pattern past the buffer", OID_PNP_ADD_WAKE_UP_PATTERN, WakePattern(0, 0, 1000),
       kLength, 0, 1000},
      {"remove pattern, shorter than its header", OID_PNP_REMOVE_WAKE_UP_PATTERN, Bytes(23), kLength, 0, 24},
      {"remove pattern, whole record", OID_PNP_REMOVE_WAKE_UP_PATTERN, WakePattern(8, 64), kOk, 96, 0},
      // The association and configuration sets. The SSID rows name an
      // unprintable SSID, which is stored without a connection attempt.
      {"SSID, no buffer", OID_802_11_SSID, {}, kLength, 0, 1},
      {"SSID, 3 bytes: no length field", OID_802_11_SSID, Bytes(3), kLength, 0, 4},
      {"SSID, length 33", OID_802_11_SSID, Ulong(33, 33), kLength, 0, 0},
      {"SSID, length 5 in 8 bytes", OID_802_11_SSID, Ulong(5, 4), kLength, 0, 9},
      {"SSID, exact", OID_802_11_SSID, Ulong(1, 1), kOk, 5, 0},
      {"SSID, the whole 36-byte record", OID_802_11_SSID, Ulong(1, 32), kOk, 36, 0},
      {"BSSID, 5 bytes", OID_802_11_BSSID, Bytes(5, 2), kLength, 0, 6},
      {"BSSID, exact", OID_802_11_BSSID, Bytes(6, 2), kOk, 6, 0},
      {"BSSID, longer: reads 6", OID_802_11_BSSID, Bytes(10, 2), kOk, 6, 0},
      {"infrastructure mode, 3 bytes", OID_802_11_INFRASTRUCTURE_MODE, Bytes(3), kLength, 0, 4},
      {"infrastructure mode, exact", OID_802_11_INFRASTRUCTURE_MODE, Ulong(2), kOk, 4, 0},
      {"infrastructure mode, longer: reads 4", OID_802_11_INFRASTRUCTURE_MODE, Ulong(2, 4), kOk, 4, 0},
      {"disassociate, no buffer", OID_802_11_DISASSOCIATE, {}, kOk, 0, 0},
      {"disassociate, 4 bytes", OID_802_11_DISASSOCIATE, Bytes(4), kOk, 4, 0},
      {"network type, 3 bytes", OID_802_11_NETWORK_TYPE_IN_USE, Bytes(3), kLength, 0, 4},
      {"network type FH", OID_802_11_NETWORK_TYPE_IN_USE, Ulong(0), NDIS_STATUS_NOT_SUPPORTED, 4, 0},
      {"network type 5", OID_802_11_NETWORK_TYPE_IN_USE, Ulong(5), NDIS_STATUS_INVALID_DATA, 4, 0},
      {"network type, longer: reads 4", OID_802_11_NETWORK_TYPE_IN_USE, Ulong(5, 4), NDIS_STATUS_INVALID_DATA, 4, 0},
      {"configuration, 31 bytes", OID_802_11_CONFIGURATION, Bytes(31), kLength, 0, 32},
      {"configuration, exact", OID_802_11_CONFIGURATION, Ulong(32, 28), kOk, 32, 0},
      {"configuration, longer", OID_802_11_CONFIGURATION, Ulong(32, 36), kOk, 40, 0},
      {"power mode, 3 bytes", OID_802_11_POWER_MODE, Bytes(3), kLength, 0, 0},
      {"power mode, exact", OID_802_11_POWER_MODE, Ulong(0), kOk, 4, 0},
      {"power mode, longer: reads 4", OID_802_11_POWER_MODE, Ulong(0, 4), kOk, 4, 0},
      {"desired rates, 13 bytes", OID_802_11_DESIRED_RATES, Bytes(13, 0x82), kLength, 0, 0},
      {"desired rates, none named", OID_802_11_DESIRED_RATES, {}, NDIS_STATUS_INVALID_DATA, 0, 0},
      {"desired rates, four", OID_802_11_DESIRED_RATES, {0x82, 0x84, 0x8B, 0x96}, kOk, 4, 0},
      {"fragmentation threshold, 3 bytes", OID_802_11_FRAGMENTATION_THRESHOLD, Bytes(3), kLength, 0, 0},
      {"fragmentation threshold, exact", OID_802_11_FRAGMENTATION_THRESHOLD, Ulong(2346), kOk, 4, 0},
      {"RTS threshold, 3 bytes", OID_802_11_RTS_THRESHOLD, Bytes(3), kLength, 0, 0},
      {"RTS threshold, longer: reads 4", OID_802_11_RTS_THRESHOLD, Ulong(2347, 4), kOk, 4, 0},
      {"TX power level, 3 bytes", OID_802_11_TX_POWER_LEVEL, Bytes(3), kLength, 0, 0},
      {"TX power level, exact", OID_802_11_TX_POWER_LEVEL, Ulong(100), kOk, 4, 0},
      {"RSSI trigger, 3 bytes", OID_802_11_RSSI_TRIGGER, Bytes(3), kLength, 0, 0},
      {"RSSI trigger, exact", OID_802_11_RSSI_TRIGGER, Ulong(0xFFFFFFB0), kOk, 4, 0},
      {"RX antenna, 3 bytes", OID_802_11_RX_ANTENNA_SELECTED, Bytes(3), kLength, 0, 0},
      {"RX antenna, exact", OID_802_11_RX_ANTENNA_SELECTED, Ulong(1), kOk, 4, 0},
      {"TX antenna, longer: reads 4", OID_802_11_TX_ANTENNA_SELECTED, Ulong(1, 2), kOk, 4, 0},
      {"identification value, 3 bytes", OID_ZX_IDENT_VALUE, Bytes(3), kLength, 0, 0},
      {"identification value, exact", OID_ZX_IDENT_VALUE, Ulong(5), kOk, 4, 0},
      {"identification value, longer: reads 4", OID_ZX_IDENT_VALUE, Ulong(5, 4), kOk, 4, 0},
      {"a query-only OID", OID_GEN_SUPPORTED_LIST, Ulong(0), NDIS_STATUS_INVALID_OID, 0, 0},
      {"a query-only 802.11 OID", OID_802_11_SUPPORTED_RATES, Ulong(0), NDIS_STATUS_INVALID_OID, 0, 0},
      {"no case: 0x00010117", 0x00010117, Ulong(0), NDIS_STATUS_INVALID_OID, 0, 0},
      {"no case: an unused vendor code", 0xFF0101FF, Bytes(16), NDIS_STATUS_INVALID_OID, 0, 0},
      {"no case, no buffer", 0xFD010107, {}, NDIS_STATUS_INVALID_OID, 0, 0},
  };
}

// All rows run in order on one started card, so a setting accepted by one row is still in place
// for those after it. A new row must not leave the card in a state that changes the answers below
// it.
TEST_F(OidConformanceTest, EverySetCaseWithWrongExactAndLongerLengths) {
  for (const SetCase& c : SetCases()) {
    SCOPED_TRACE(c.why);
    const OidAnswer a = Set(miniport_, c.oid, c.content);
    EXPECT_TRUE(a.guardIntact) << "written past the buffer";
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.bytesDone, c.bytesRead);
    EXPECT_EQ(a.bytesNeeded, c.bytesNeeded);
    // Compares the whole buffer on success and failure alike, which catches a handler that uses
    // the caller's buffer as its working space.
    EXPECT_EQ(a.bytes, c.content) << "a set does not write the caller's buffer";
  }
}

TEST_F(OidConformanceTest, CardGoneAnswersNotAcceptedAndWritesNothing) {
  // Must come before the requests, which all rely on the adapter having been told of the removal.
  kernel::PnPEventNotify(miniport_, NdisDevicePnPEventSurpriseRemoved);
  // One expectation for queries and sets, whatever the OID, its kind or the length.
  auto check = [&](NDIS_OID oid, bool query, ULONG length) {
    SCOPED_TRACE(testing::Message() << std::hex << "OID 0x" << oid << std::dec << ", " << length
                                    << " bytes, " << (query ? "query" : "set"));
    // Calls OidRequest directly because only a length is needed here; the contents of the set rows
    // are not passed on.
    const OidAnswer a = OidRequest(miniport_, query, oid, length);
    EXPECT_EQ(a.status, NDIS_STATUS_NOT_ACCEPTED);
    EXPECT_EQ(a.bytesDone, 0u);
    // Zero even for buffers that are too short, so the refusal comes ahead of the length rules
    // checked in the other tests.
    EXPECT_EQ(a.bytesNeeded, 0u);
    EXPECT_TRUE(a.Untouched());
    EXPECT_TRUE(a.guardIntact);
  };
  for (const QueryRow& row : kSupportedList) {
    // No buffer, one ULONG, and 400 bytes, which is more than the longest fixed answer of 356, so
    // a refusal there cannot be put down to lack of room.
    for (ULONG length : {0u, 4u, 400u}) check(row.oid, true, length);
  }
  for (NDIS_OID oid : kUnknownOids) check(oid, true, 8);
  // In D0 the sets are refused too.
  for (const SetCase& c : SetCases()) check(c.oid, false, static_cast<ULONG>(c.content.size()));
}

// The counterpart to the refused sets in D0: once the card is in D3, a set is carried out despite
// the removal notice and clears SurpriseRemoved, after which queries are answered again.
TEST_F(OidConformanceTest, SetInALowPowerStateDropsTheCardGoneReading) {
  // The power state has to be lowered before the removal is notified, since a set in D0 with the
  // card gone is refused. ASSERT_EQ ends the test if the card did not reach D3.
  ASSERT_EQ(Set(miniport_, OID_PNP_SET_POWER, Ulong(NdisDeviceStateD3)).status, kOk);
  kernel::PnPEventNotify(miniport_, NdisDevicePnPEventSurpriseRemoved);
  // Has to stand before the set: it shows that the notice took effect and that a query, unlike a
  // set, is refused even in D3.
  EXPECT_EQ(Query(miniport_, OID_GEN_MAC_OPTIONS, 4).status, NDIS_STATUS_NOT_ACCEPTED);
  const OidAnswer set = Set(miniport_, OID_GEN_CURRENT_LOOKAHEAD, Ulong(100));
  EXPECT_EQ(set.status, kOk) << "processed normally";
  EXPECT_EQ(set.bytesDone, 4u);
  EXPECT_EQ(Adapter()->SurpriseRemoved, 0);
  // Proves two things at once: queries are accepted again, and the value 100 was really stored and
  // not merely acknowledged.
  EXPECT_EQ(Query(miniport_, OID_GEN_CURRENT_LOOKAHEAD, 4).Ulong(), 100u);
}

}  // namespace
}  // namespace miniport_testing
