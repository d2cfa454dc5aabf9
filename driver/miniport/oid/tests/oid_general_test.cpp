// The general, 802.3, statistics and PnP cases on a started card: the
// answers a fresh card gives, the packet filter and the multicast list as
// the chip's registers and its address filter then take them (the chip's
// filter judged by zlib's CRC in its own test), the statistics' answer
// sizes, the stored values, the host address from an ARP wake pattern,
// the NDIS 5.0 description, the media state and the priority window.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "machine/chip/chip_registers.h"
#include "machine/receive/rx_filter.h"
#include "platform/kernel/protocols/counting_protocol.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::MacAddress;

// Each test starts a card, drives it through Query and Set on miniport_, and judges the outcome in
// one of three places: the answer itself, the adapter's fields through Adapter(), or the chip
// through Stored and ChipAccepts. Settings the start is to see are written with SetDword or
// SetText before StartCard. Several tests write adapter fields directly to stand for a state, such
// as a link, that no real traffic has brought about.
class OidGeneralTest : public StartedCardFixture {
 protected:
  // ASSERT_EQ needs a function that returns void, and on failure it leaves only this function: the
  // calling test then goes on with the failure recorded.
  void StartCard(const StartOptions& options = {}) {
    PlugCard();
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
  }
  // Fits only OIDs whose answer is one ULONG, as the buffer is four bytes. EXPECT rather than
  // ASSERT lets the function return a value, so a table loop goes on to its next OID after a
  // failure.
  ULONG QueryUlong(NDIS_OID oid) {
    const OidAnswer a = Query(miniport_, oid, 4);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << oid;
    return a.Ulong();
  }
  // The key is opened, not created, so the adapter's class key must exist before the card is
  // plugged. The size passed leaves out the closing NUL: 14 bytes for "Card in slot 3", 0 for an
  // empty text.
  void SetText(const char* keyword, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(kClassIndex).c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, keyword, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Gives the status alone; a test that also checks the count of bytes taken calls Set itself.
  NDIS_STATUS SetUlong(NDIS_OID oid, ULONG value) { return Set(miniport_, oid, UlongBytes(value)).status; }
  // The filter configuration is read from the chip at each call, so the verdict follows whatever
  // the last set programmed. No frame is sent.
  bool ChipAccepts(const MacAddress& destination) {
    return machine::RxFilterAccepts(machine::ReadRxFilterConfig(card_->Chip()), destination);
  }
};

TEST_F(OidGeneralTest, AFreshCardAnswersItsFixedValues) {
  StartCard();
  struct Case {
    NDIS_OID oid;
    ULONG value;
  };
  // The rows are queried in this order on one card. 1514 is the 1500-byte frame plus its 14-byte
  // Ethernet header, and both buffer spaces come to 96,896 bytes (32 * 1514 * 2 and 1514 * 64).
  const Case cases[] = {
      {OID_GEN_HARDWARE_STATUS, 0},
      {OID_GEN_MEDIA_SUPPORTED, 0},
      {OID_GEN_MEDIA_IN_USE, 0},
      {OID_GEN_MAXIMUM_FRAME_SIZE, 1500},
      {OID_GEN_MAXIMUM_TOTAL_SIZE, 1514},
      {OID_GEN_TRANSMIT_BLOCK_SIZE, 1514},
      {OID_GEN_RECEIVE_BLOCK_SIZE, 1514},
      {OID_GEN_TRANSMIT_BUFFER_SPACE, 32 * 1514 * 2},
      {OID_GEN_RECEIVE_BUFFER_SPACE, 1514 * 64},
      {OID_GEN_VENDOR_DRIVER_VERSION, 0x00050056},
      {OID_GEN_MAC_OPTIONS, 0x0D},
      {OID_GEN_MEDIA_CONNECT_STATUS, 1},
      {OID_GEN_MAXIMUM_SEND_PACKETS, 10},
      {OID_GEN_PHYSICAL_MEDIUM, 1},
      {OID_GEN_MEDIA_CAPABILITIES, 3},
      {OID_802_3_MAXIMUM_LIST_SIZE, 32},
      {OID_PNP_QUERY_POWER, 4},
      {OID_PNP_ENABLE_WAKE_UP, 0},
      // The lookahead, still 0, is first set to the frame size.
      {OID_GEN_CURRENT_LOOKAHEAD, 1500},
      {OID_GEN_MAXIMUM_LOOKAHEAD, 1500},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryUlong(c.oid), c.value) << std::hex << c.oid;

  const auto& mac = board_.stationAddress;
  // The first three address bytes with the first one lowest and the top byte zero: an address
  // starting 00:0A:0B gives 0x000B0A00.
  EXPECT_EQ(QueryUlong(OID_GEN_VENDOR_ID), ULONG{mac[0]} | ULONG{mac[1]} << 8 | ULONG{mac[2]} << 16);
  for (NDIS_OID oid : {OID_802_3_PERMANENT_ADDRESS, OID_802_3_CURRENT_ADDRESS}) {
    const OidAnswer a = Query(miniport_, oid, 6);
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), a.bytes.begin())) << std::hex << oid;
  }
  // A two-byte answer, low byte first: 00 05 is 0x0500, major version 5 and minor version 0.
  const OidAnswer version = Query(miniport_, OID_GEN_DRIVER_VERSION, 2);
  EXPECT_EQ(version.bytes, (std::vector<UCHAR>{0x00, 0x05}));
  // 77 bytes are the 76 characters and the closing NUL, which strlen needs to stop inside the
  // buffer.
  const OidAnswer description = Query(miniport_, OID_GEN_VENDOR_DESCRIPTION, 77);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(description.bytes.data())), 76u);
  // With Wake-on-LAN supported (the default) each wake-up is possible from D3.
  const OidAnswer caps = Query(miniport_, OID_PNP_CAPABILITIES, 16);
  // The structure is four ULONGs: the flags at 0, then the lowest power state for a wake-up by
  // magic packet, by pattern and by link change. The value 4 is NdisDeviceStateD3, since the
  // enumeration starts with Unspecified at 0 and D0 at 1.
  EXPECT_EQ(caps.Ulong(0), 0u);
  for (size_t at : {4, 8, 12}) EXPECT_EQ(caps.Ulong(at), 4u);
}

TEST_F(OidGeneralTest, WithoutWakeOnLanTheCapabilitiesAreUnspecified) {
  SetDword("SupportWOL", 0);
  StartCard();
  const OidAnswer caps = Query(miniport_, OID_PNP_CAPABILITIES, 16);
  // 0 is NdisDeviceStateUnspecified, which tells NDIS that the wake-up is not possible from any
  // state.
  for (size_t at : {0, 4, 8, 12}) EXPECT_EQ(caps.Ulong(at), 0u);
}

TEST_F(OidGeneralTest, UnderNdis50TheDescriptionIsTheSettingAndMayBeEmpty) {
  // Each turn stores its text and then starts a card anew; the Stop at the end of the turn makes
  // way for the next StartCard.
  for (const std::string text : {"Card in slot 3", ""}) {
    SCOPED_TRACE(text);
    SetText("DriverDesc", text);
    StartCard({.ndis50 = true});
    const OidAnswer a = Query(miniport_, OID_GEN_VENDOR_DESCRIPTION, 100);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
    // An assertion, because the next line builds iterators from this count. It also fixes that no
    // closing NUL is counted: 14 bytes for the first text, 0 for the second.
    ASSERT_EQ(a.bytesDone, text.size());
    EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.begin() + text.size()), text);
    // The rest of the 100 bytes must keep their fill, so a NUL written behind the text but not
    // counted would be caught as well.
    EXPECT_TRUE(a.Untouched(text.size()));
    Stop();
  }
}

TEST_F(OidGeneralTest, PacketFilterProgramsTheChipsAddressFilter) {
  SetDword("CWLimit8", 0);  // else the chip takes every address anyway
  StartCard();
  const MacAddress own = board_.stationAddress;
  const MacAddress other{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
  const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const MacAddress listed{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  const MacAddress unlisted{0x01, 0x00, 0x5E, 0x7F, 0x00, 0x02};
  // The list goes in before any filter, so each row below that takes multicast already has a group
  // to let through.
  ASSERT_EQ(Set(miniport_, OID_802_3_MULTICAST_LIST, std::vector<UCHAR>(listed.begin(), listed.end())).status,
            NDIS_STATUS_SUCCESS);
  // The chip holds hash bits and not addresses, so two groups with one hash value cannot be told
  // apart. The rows below that expect the listed group alone hold only while the unlisted one
  // hashes elsewhere.
  ASSERT_FALSE(ChipAccepts(unlisted)) << "two groups of one hash value: pick another";
  // The filter is a sum of NDIS packet-type bits: 0x01 directed, 0x02 multicast, 0x04 all
  // multicast, 0x08 broadcast, 0x20 promiscuous. So 0x0B is directed, multicast and broadcast. The
  // five flags say which destinations the chip must then take.
  struct Case {
    const char* why;
    ULONG filter;
    bool own, other, broadcast, listed, unlisted;
  };
  // The order matters: the last row repeats the third after the promiscuous one, to show that what
  // promiscuous mode opened is closed again. The all-multicast row leaves broadcast out although
  // FF:FF:FF:FF:FF:FF has the group bit set.
  const Case cases[] = {
      {"directed", 0x01, true, false, false, false, false},
      {"directed and multicast", 0x03, true, false, false, true, false},
      {"directed, multicast and broadcast", 0x0B, true, false, true, true, false},
      {"all-multicast", 0x04, false, false, false, true, true},
      {"broadcast only", 0x08, false, false, true, false, false},
      {"promiscuous", 0x20, true, true, true, true, true},
      {"directed, multicast and broadcast again", 0x0B, true, false, true, true, false},
  };
  // The list set is what a query answers.
  const OidAnswer list = Query(miniport_, OID_802_3_MULTICAST_LIST, 12);
  EXPECT_EQ(list.status, NDIS_STATUS_SUCCESS);
  // The buffer has room for two addresses and one is listed, so the comparison is cut at
  // bytesDone, which has to be 6.
  EXPECT_EQ(std::vector<UCHAR>(list.bytes.begin(), list.bytes.begin() + list.bytesDone),
            std::vector<UCHAR>(listed.begin(), listed.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, c.filter), NDIS_STATUS_SUCCESS);
    // A protocol reads back the filter it set (a mandatory query).
    const OidAnswer filter = Query(miniport_, OID_GEN_CURRENT_PACKET_FILTER, 4);
    EXPECT_EQ(filter.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(filter.bytesDone, 4u);
    EXPECT_EQ(filter.Ulong(0), c.filter);
    EXPECT_EQ(ChipAccepts(own), c.own);
    EXPECT_EQ(ChipAccepts(other), c.other);
    EXPECT_EQ(ChipAccepts(broadcast), c.broadcast);
    EXPECT_EQ(ChipAccepts(listed), c.listed);
    EXPECT_EQ(ChipAccepts(unlisted), c.unlisted);
  }
}

TEST_F(OidGeneralTest, PacketFilterRegistersAndTheUnchangedFilter) {
  StartCard();
  using namespace machine::chip;
  ASSERT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, 0x20), NDIS_STATUS_SUCCESS);
  // Promiscuous mode opens all 64 hash bits, four bytes in each register, along with the four low
  // bits of the receive configuration.
  EXPECT_EQ(Stored(kRegMulticastHash0), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(kRegMulticastHash4), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(kRegRxConfig) & 0xF, 0xFu);

  // An empty list hashes only 01:40:96:00:00:00 (value 4: byte 0, 0x10).
  ASSERT_EQ(Set(miniport_, OID_802_3_MULTICAST_LIST, {}).status, NDIS_STATUS_SUCCESS);
  // This has to differ from the 0x20 in force, since an equal filter leaves the registers alone,
  // as the end of this test shows.
  ASSERT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, 0x0B), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Stored(kRegMulticastHash0), 0x00000010u);
  EXPECT_EQ(Stored(kRegMulticastHash4), 0u);
  // Bits 1-3 from the filter; bit 0 forced by CWLimit8 (1 by default).
  EXPECT_EQ(Stored(kRegRxConfig) & 0xF, 0xFu);

  // The same filter again does not touch the chip.
  card_->Chip().Write(kRegMulticastHash0, 0x66666666, 4);
  EXPECT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, 0x0B), NDIS_STATUS_SUCCESS);
  // 0x66666666 was written behind the driver's back as a marker. Had the equal filter been
  // programmed again, the register would read 0x00000010, the value found above for the empty
  // list.
  EXPECT_EQ(Stored(kRegMulticastHash0), 0x66666666u);
  // Nor does a refused one.
  EXPECT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, 0x0B | 0x100), NDIS_STATUS_NOT_SUPPORTED);
  // 0x10B differs from the filter in force, so here it is the refusal, and not the equality, that
  // must keep the registers untouched.
  EXPECT_EQ(Stored(kRegMulticastHash0), 0x66666666u);
}

TEST_F(OidGeneralTest, AccessPointAndSnifferKeepTheFilterAsItIs) {
  StartCard();
  using namespace machine::chip;
  const uint32_t before = Stored(kRegRxConfig);
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode == 0 ? "access point" : "sniffer");
    // Exactly one of the two flags is set in each turn, so each mode is shown to hold the filter
    // off without the other's help.
    Adapter()->ActingAsAp = mode == 0;
    Adapter()->SnifferMode = mode == 1;
    // The set still reports success and all four bytes taken, so the protocol cannot tell from the
    // answer that the chip was left alone.
    const OidAnswer a = Set(miniport_, OID_GEN_CURRENT_PACKET_FILTER, UlongBytes(0x20));
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a.bytesDone, 4u);
    EXPECT_EQ(Stored(kRegRxConfig), before);
  }
  // In access-point mode the multicast list opens the hash for every group.
  Adapter()->ActingAsAp = 1;
  Adapter()->SnifferMode = 0;
  // The same empty list gave 0x00000010 in station mode. Here both registers fill with ones, so a
  // group address passes the hash whatever its value.
  ASSERT_EQ(Set(miniport_, OID_802_3_MULTICAST_LIST, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Stored(kRegMulticastHash0), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(kRegMulticastHash4), 0xFFFFFFFFu);
}

TEST_F(OidGeneralTest, AnOverlongMulticastListIsRefusedAndNothingStored) {
  StartCard();
  ASSERT_EQ(Set(miniport_, OID_802_3_MULTICAST_LIST, {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}).status,
            NDIS_STATUS_SUCCESS);
  const uint32_t hash = Stored(machine::chip::kRegMulticastHash0);
  // 33 addresses of six bytes, one more than the 32 that OID_802_3_MAXIMUM_LIST_SIZE reports.
  EXPECT_EQ(Set(miniport_, OID_802_3_MULTICAST_LIST, std::vector<UCHAR>(33 * 6, 0x01)).status,
            NDIS_STATUS_MULTICAST_FULL);
  // The earlier one-address list must survive whole, in the adapter and in the chip; a handler
  // that stored the first 32 before refusing would fail here.
  EXPECT_EQ(Adapter()->MulticastCount, 1u);
  EXPECT_EQ(Stored(machine::chip::kRegMulticastHash0), hash);
}

TEST_F(OidGeneralTest, StatisticsAnswerInEightOrFourBytes) {
  StartCard();
  // The two halves of each counter differ, so an answer cut to four bytes can be told from a full
  // one: the low half is 2 here and 4 for the errors.
  Adapter()->TxCompletion.Frames = 0x1'0000'0002ull;
  Adapter()->TxCompletion.ErrorFrames = 0x3'0000'0004ull;
  struct Case {
    NDIS_OID oid;
    ULONG length;
    NDIS_STATUS status;
    ULONG written, needed;
    ULONGLONG value;
  };
  // Below four bytes the query is refused, from four to seven it gives the low half, and from
  // eight on the full value. The frame counters report 8 bytes needed even on success; the error
  // counter does so only when it refuses.
  const Case cases[] = {
      {OID_GEN_XMIT_OK, 3, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 8, 0},
      {OID_GEN_XMIT_OK, 6, NDIS_STATUS_SUCCESS, 4, 8, 2},
      {OID_GEN_XMIT_OK, 8, NDIS_STATUS_SUCCESS, 8, 8, 0x1'0000'0002ull},
      {OID_GEN_RCV_OK, 6, NDIS_STATUS_SUCCESS, 4, 8, 0},
      {OID_GEN_XMIT_ERROR, 3, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 8, 0},
      {OID_GEN_XMIT_ERROR, 4, NDIS_STATUS_SUCCESS, 4, 0, 4},
      {OID_GEN_XMIT_ERROR, 12, NDIS_STATUS_SUCCESS, 8, 0, 0x3'0000'0004ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.oid << std::dec << ", " << c.length);
    const OidAnswer a = Query(miniport_, c.oid, c.length);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.bytesDone, c.written);
    EXPECT_EQ(a.bytesNeeded, c.needed);
    // Starting from zero lets one comparison serve each size: four copied bytes fill the low half
    // on this little-endian platform, and a refused query copies none and leaves 0.
    ULONGLONG value = 0;
    std::memcpy(&value, a.bytes.data(), c.written);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(OidGeneralTest, StoredValuesKeepWhatTheStoreHolds) {
  StartCard();
  // The name is 200 two-byte characters, low byte first, which is 400 bytes and more than the 128
  // characters kept.
  std::vector<UCHAR> name;
  for (int i = 0; i < 200; ++i) {
    name.push_back(static_cast<UCHAR>('a' + i % 26));
    name.push_back(0x04);  // a high byte that is dropped
  }
  ASSERT_EQ(Set(miniport_, OID_GEN_MACHINE_NAME, name).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Adapter()->MachineNameLength, 128u);
  // strlen stops at 128 only if a NUL follows the last character kept, so the store must have room
  // for 129 bytes.
  EXPECT_EQ(std::strlen(Adapter()->MachineName), 128u);
  // Character 27 is 'a' + 27 % 26, which is 'b'. Had the high bytes been kept, the index would
  // fall on another character.
  EXPECT_EQ(Adapter()->MachineName[27], 'b');

  std::vector<UCHAR> addresses(40);
  // Each byte holds its own index, so the check at 31 shows that the first 32 bytes arrived
  // without a shift.
  for (size_t i = 0; i < addresses.size(); ++i) addresses[i] = static_cast<UCHAR>(i);
  ASSERT_EQ(Set(miniport_, OID_GEN_NETWORK_LAYER_ADDRESSES, addresses).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Adapter()->NetworkLayerAddresses[31], 31);

  ASSERT_EQ(SetUlong(OID_GEN_TRANSPORT_HEADER_OFFSET, 14), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Adapter()->TransportHeaderOffset, 14u);
  ASSERT_EQ(SetUlong(OID_PNP_ENABLE_WAKE_UP, 3), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_PNP_ENABLE_WAKE_UP), 3u);
}

// A wake pattern of an ARP request for 192.0.2.7: the mask selects the
// EtherType (12-13), the opcode's low byte (21) and the target address
// (38-41).
std::vector<UCHAR> ArpWakePattern(UCHAR opcode, ULONG patternSize = 42) {
  NDIS_PM_PACKET_PATTERN h{};
  // One mask bit stands for one pattern byte, so 42 bytes need 42 / 8 rounded up, 6 mask bytes.
  h.MaskSize = 6;
  // Offsets count from the start of the header. The mask follows it directly, and its 6 bytes lie
  // in the 8 left free before the pattern.
  h.PatternOffset = sizeof h + 8;
  h.PatternSize = patternSize;
  std::vector<UCHAR> b(h.PatternOffset + patternSize, 0);
  std::memcpy(b.data(), &h, sizeof h);
  UCHAR* mask = b.data() + sizeof h;
  // Bits count from the lowest: byte 1 with 0x30 selects 8 + 4 and 8 + 5, byte 2 with 0x20 selects
  // 16 + 5, byte 4 with 0xC0 selects 38 and 39, and byte 5 with 0x03 selects 40 and 41.
  mask[1] = 0x30;
  mask[2] = 0x20;
  mask[4] = 0xC0;
  mask[5] = 0x03;
  UCHAR* p = b.data() + h.PatternOffset;
  p[12] = 0x08;
  p[13] = 0x06;
  // The ARP opcode fills bytes 20 and 21, high byte first: 1 is a request, 2 a reply.
  p[21] = opcode;
  // The target address ends at byte 42, so with a 41-byte pattern the copy would run one byte past
  // the vector.
  if (patternSize >= 42) {
    const UCHAR target[] = {192, 0, 2, 7};
    std::memcpy(p + 38, target, 4);
  }
  return b;
}

TEST_F(OidGeneralTest, AnArpWakePatternTellsTheHostAddress) {
  StartCard();
  struct Case {
    const char* why;
    std::vector<UCHAR> pattern;
    bool noted;
  };
  const Case cases[] = {
      {"an ARP reply is not noted", ArpWakePattern(2), false},
      {"a pattern of 41 bytes is too short", ArpWakePattern(1, 41), false},
      {"an ARP request", ArpWakePattern(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Cleared for each row, so that an address noted by one pattern cannot pass for the result of
    // another.
    std::memset(Adapter()->HostIpAddress, 0, 4);
    // The set succeeds in each row: a pattern that tells no address is still accepted as a wake
    // pattern.
    ASSERT_EQ(Set(miniport_, OID_PNP_ADD_WAKE_UP_PATTERN, c.pattern).status, NDIS_STATUS_SUCCESS);
    const UCHAR expected[4] = {192, 0, 2, 7};
    EXPECT_EQ(std::memcmp(Adapter()->HostIpAddress, expected, 4) == 0, c.noted);
  }
}

TEST_F(OidGeneralTest, MediaStateAndLinkSpeed) {
  StartCard();
  AdapterContext* a = Adapter();
  struct Case {
    const char* why;
    UCHAR networkType, ibssChosen, connectedOnIbss;
    NDIS_STATUS media;
    ULONG status;
  };
  // Status 0 is connected and 1 disconnected. In infrastructure mode MediaStatus alone decides,
  // even with both IBSS flags set. In the ad hoc and automatic rows the answer is connected only
  // when both flags are set, although MediaStatus says disconnected.
  const Case cases[] = {
      {"infrastructure, connected", 1, 0, 0, NDIS_STATUS_MEDIA_CONNECT, 0},
      {"infrastructure, disconnected", 1, 1, 1, NDIS_STATUS_MEDIA_DISCONNECT, 1},
      {"IBSS chosen, connected-on-IBSS set", 0, 1, 1, NDIS_STATUS_MEDIA_DISCONNECT, 0},
      {"automatic, IBSS chosen, connected-on-IBSS set", 2, 1, 1, NDIS_STATUS_MEDIA_DISCONNECT, 0},
      {"IBSS chosen, connected-on-IBSS clear", 0, 1, 0, NDIS_STATUS_MEDIA_DISCONNECT, 1},
      {"no IBSS chosen", 0, 0, 1, NDIS_STATUS_MEDIA_DISCONNECT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    a->NetworkType = c.networkType;
    a->IbssChosen = c.ibssChosen;
    a->ConnectedOnIBSS = c.connectedOnIbss;
    a->MediaStatus = c.media;
    EXPECT_EQ(QueryUlong(OID_GEN_MEDIA_CONNECT_STATUS), c.status);
  }
  // Linked: the current data rate, 500 kb/s units times 5,000.
  a->LinkUp = 1;
  a->CurrentTxRate = 22;
  // NDIS gives the speed in units of 100 bit/s: 22 * 5,000 = 110,000, which is 11 Mb/s.
  EXPECT_EQ(QueryUlong(OID_GEN_LINK_SPEED), 110000u);
  a->LinkUp = 0;
  a->IbssLinkUp = 1;
  a->CurrentTxRate = 108;
  EXPECT_EQ(QueryUlong(OID_GEN_LINK_SPEED), 540000u);
  // During a survey: the rate saved as it began, not the rate of the
  // probes it sends.
  a->Survey.SavedTxRate = 48;
  a->SurveyRunning = 1;
  // 48 * 5,000 = 240,000. CurrentTxRate still holds 108, which would give 540,000.
  EXPECT_EQ(QueryUlong(OID_GEN_LINK_SPEED), 240000u);
  // Not linked (survey or not): the best rate of the current set that the
  // wireless mode allows.
  a->IbssLinkUp = 0;
  // The top bit marks a basic rate and is not part of the speed: 0x96 is rate 22. The first four
  // are the 802.11b rates, the other eight those of 802.11g.
  const UCHAR set[] = {0x82, 0x84, 0x8B, 0x96, 12, 18, 24, 36, 48, 72, 96, 108};
  NdisMoveMemory(a->BssRates, set, sizeof set);
  a->BssRateCount = sizeof set;
  a->CurrentWirelessMode = kWirelessModeB;
  // The survey flag is still set and its saved rate would give 240,000, so the answer shows that
  // without a link the rate set decides: 22 is the best that 802.11b allows.
  EXPECT_EQ(QueryUlong(OID_GEN_LINK_SPEED), 110000u);
  a->SurveyRunning = 0;
  a->CurrentWirelessMode = kWirelessModeG;
  EXPECT_EQ(QueryUlong(OID_GEN_LINK_SPEED), 540000u);
  a->BssRateCount = 4;
  // With the count cut to four the set ends at 0x96, so mode G too finds no better rate than 22.
  EXPECT_EQ(QueryUlong(OID_GEN_LINK_SPEED), 110000u);
}

TEST_F(OidGeneralTest, ThePriorityWindowHoldsOffTheSystemsSecuritySets) {
  StartCard();
  Adapter()->EncAlgorithm = 4;  // CCMP
  Adapter()->VendorPriorityFlag = 1;
  for (NDIS_OID oid : {OID_802_11_WEP_STATUS, OID_802_11_AUTHENTICATION_MODE, OID_802_11_ADD_KEY}) {
    const OidAnswer a = Set(miniport_, oid, UlongBytes(1));
    // A held-off set looks like a successful one to the system, with the status and the count of
    // bytes taken that a real one gives.
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << oid;
    EXPECT_EQ(a.bytesDone, 4u);
  }
  EXPECT_EQ(Adapter()->EncAlgorithm, 4u) << "a held-off set changed the cipher";
  // Other sets pass the window.
  EXPECT_EQ(Set(miniport_, 0xFF0101FF, UlongBytes(1)).status, NDIS_STATUS_INVALID_OID);
  Adapter()->VendorPriorityFlag = 0;
  // With the window closed the set reaches its case: encryption disabled.
  EXPECT_EQ(Set(miniport_, OID_802_11_WEP_STATUS, UlongBytes(1)).status, NDIS_STATUS_SUCCESS);
  // The very set that was held off above now moves the cipher from 4 to 6, so the unchanged 4 up
  // there was the window's doing.
  EXPECT_EQ(Adapter()->EncAlgorithm, 6u);
}

}  // namespace
}  // namespace miniport_testing

namespace miniport_testing {
namespace {

// One 802.3 frame to `destination`, indicated as the miniport indicates.
void IndicateFrame(NDIS_HANDLE miniport, const MacAddress& destination, UINT length) {
  NDIS_STATUS status;
  NDIS_HANDLE packets = nullptr;
  NDIS_HANDLE buffers = nullptr;
  NdisAllocatePacketPool(&status, &packets, 1, 16);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  // Two descriptors, one for each piece of the frame.
  NdisAllocateBufferPool(&status, &buffers, 2);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  // The NDIS buffers describe this memory and do not copy it, so the vector has to outlive them.
  // The length must be at least 6 to hold the destination.
  std::vector<UCHAR> frame(length, 0x5A);
  std::copy(destination.begin(), destination.end(), frame.begin());
  PNDIS_PACKET packet = nullptr;
  PNDIS_BUFFER head = nullptr;
  PNDIS_BUFFER rest = nullptr;
  NdisAllocatePacket(&status, &packet, packets);
  // The address split over two buffers, as a chain may have it.
  NdisAllocateBuffer(&status, &head, buffers, frame.data(), 4);
  NdisAllocateBuffer(&status, &rest, buffers, frame.data() + 4, length - 4);
  NdisChainBufferAtBack(packet, head);
  NdisChainBufferAtBack(packet, rest);
  // RESOURCES: the protocol may not keep it, the packet is ours again.
  NDIS_SET_PACKET_STATUS(packet, NDIS_STATUS_RESOURCES);
  {
    // NDIS wants receive packets indicated at DISPATCH_LEVEL. The inner block ends the raised
    // level before the clean-up below.
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMIndicateReceivePacket(miniport, &packet, 1);
  }
  // Freeing a packet does not free the buffers chained to it, so they are taken off first. The
  // pools go last, once nothing allocated from them is left.
  NdisUnchainBufferAtFront(packet, &head);
  NdisUnchainBufferAtFront(packet, &rest);
  NdisFreeBuffer(head);
  NdisFreeBuffer(rest);
  NdisFreePacket(packet);
  NdisFreeBufferPool(buffers);
  NdisFreePacketPool(packets);
}

TEST_F(OidGeneralTest, AProtocolStartsAsNdisProtocolsDoAndCountsWhatItReceives) {
  SetDword("CWLimit8", 0);
  StartCard();
  const MacAddress group{0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
  kernel::CountingProtocol protocol;
  // Start runs the queries and sets itself, and the filter and group handed over here are what the
  // chip is judged by below.
  const kernel::ProtocolStart start = protocol.Start(miniport_, {.packetFilter = 0x0B, .multicast = {group}});
  ASSERT_TRUE(start.Succeeded());
  EXPECT_EQ(start.supportedOids.size(), 89u);
  EXPECT_EQ(start.supportedOids.front(), OID_GEN_SUPPORTED_LIST);
  EXPECT_EQ(start.lookahead, 1500u);
  EXPECT_TRUE(std::equal(start.address.begin(), start.address.end(), board_.stationAddress.begin()));
  // What the start programmed, as the chip's filter takes it.
  EXPECT_TRUE(ChipAccepts(group));
  EXPECT_TRUE(ChipAccepts(board_.stationAddress));
  EXPECT_TRUE(ChipAccepts({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(ChipAccepts({0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}));

  // These frames go straight to the indication and do not pass the chip's filter. There is one of
  // each destination kind, and the lengths differ, so a lost or doubled frame changes the sum of
  // 1,674 bytes.
  IndicateFrame(miniport_, board_.stationAddress, 60);
  IndicateFrame(miniport_, group, 100);
  IndicateFrame(miniport_, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1514);
  const kernel::ProtocolCounts counts = protocol.Counts();
  EXPECT_EQ(counts.packets, 3u);
  EXPECT_EQ(counts.bytes, 60u + 100 + 1514);
  EXPECT_EQ(counts.directed, 1u);
  EXPECT_EQ(counts.multicast, 1u);
  EXPECT_EQ(counts.broadcast, 1u);
}

}  // namespace
}  // namespace miniport_testing
