// The own beacon as the driver builds it on a started card, judged by
// tshark: the capability and elements of an IBSS and of an access point in
// each band, the own security element as RSN or WPA element (and the
// Privacy bit with it in every band), the chip maker's type 2 element; and
// the beacon ring's descriptor the load writes (OWN, both segment bits,
// the length, the buffer, the management rate's code and its PLCP LENGTH
// in microseconds), after which the other buffer is the one to build.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/mac/mgmt/beacon.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;
using Bytes = std::vector<uint8_t>;

// IEEE 802.11 RSN element body: version 1, CCMP group and pairwise, PSK.
const Bytes kRsnBody = {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F,
                        0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
// WPA element body: the WPA OUI and type, version 1, TKIP, PSK.
const Bytes kWpaBody = {0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01,
                        0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};

// A pcap (link type 105, with the FCS) of the frames.
void WritePcap(const std::string& path, const std::vector<Bytes>& frames) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  const uint32_t header[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 105};
  std::fwrite(header, sizeof header, 1, f);
  uint32_t second = 1;
  for (Bytes frame : frames) {
    const uLong fcs = crc32(0, frame.data(), static_cast<uInt>(frame.size()));
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(fcs >> (8 * i)));
    const uint32_t record[4] = {second++, 0, static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size())};
    std::fwrite(record, sizeof record, 1, f);
    std::fwrite(frame.data(), frame.size(), 1, f);
  }
  std::fclose(f);
}

class BeaconBuildTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }
};

TEST_F(BeaconBuildTest, ElementsCapabilityAndDescriptorFollowTheNetwork) {
  struct Case {
    const char* why;
    UCHAR ap;
    UCHAR mode;
    const Bytes* security;
    UCHAR rsn;
    UCHAR chipMaker;
    // As tshark reads them.
    bool ess, ibss, privacy, tim, atim, erp;
    std::string rsnVersion, wpaVersion, vendorType;
  };
  const Case cases[] = {
      {"an open IBSS in 802.11b", 0, 2, nullptr, 0, 0, false, true, false, false, true, false, "", "", ""},
      {"an access point in 802.11b/g with RSN", 1, 4, &kRsnBody, 1, 0, true, false, true, true, false, true, "1", "",
       ""},
      {"an IBSS at 5 GHz with WPA: Privacy there too", 0, 1, &kWpaBody, 0, 0, false, true, true, false, true, false,
       "", "1", "1"},
      {"the chip maker's type 2 element", 0, 2, nullptr, 0, 1, false, true, false, false, true, false, "", "", "2"},
  };
  std::vector<Bytes> frames;
  AdapterContext* a = Adapter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NdisAcquireSpinLock(&a->AdapterLock);
    a->ActingAsAp = c.ap;
    a->CurrentWirelessMode = c.mode;
    a->OwnCapability = c.ap ? 0x0021 : 0x0022;
    a->BeaconInterval = 200;
    a->AtimWindow = 3;
    a->ApDtimPeriod = 3;
    a->ApDtimCount = 1;
    const UCHAR ssid[] = "build";
    NdisMoveMemory(a->CurrentSsid.Bytes, ssid, 5);
    a->CurrentSsid.Length = 5;
    a->HomeChannel = c.mode == 1 ? 36 : 11;
    a->OwnSecurityElementSet = c.security != nullptr;
    a->OwnSecurityElementRsn = c.rsn;
    if (c.security != nullptr) {
      NdisMoveMemory(a->OwnSecurityElement, c.security->data(), static_cast<ULONG>(c.security->size()));
      a->OwnSecurityElementLength = static_cast<USHORT>(c.security->size());
    }
    a->DisableAdaptiveMechanismInAdhoc = c.chipMaker;
    const ULONG built = a->CurrentBeaconBuffer;
    MacBuildBeacon(a);
    const BeaconBuffer& beacon = a->BeaconBuffers[built];
    frames.emplace_back(beacon.Virtual, beacon.Virtual + beacon.View.Length);
    a->BeaconPending = 1;
    MacLoadBeaconDescriptor(a);
    const TxDescriptor d = a->BeaconRing.Start[0];
    const ULONG length = beacon.View.Length;
    const UCHAR rate = static_cast<UCHAR>(a->ManagementRate);
    const ULONG next = a->CurrentBeaconBuffer;
    const UCHAR pending = a->BeaconPending;
    const ULONG dtimAfter = a->ApDtimCount;
    NdisReleaseSpinLock(&a->AdapterLock);

    EXPECT_EQ(d.Control & 0xB0000FFFu, 0xB0000000u | length) << std::hex << d.Control;
    EXPECT_EQ(d.BufferLength & 0xFFF, length);
    EXPECT_EQ(d.BufferAddress, beacon.Physical.u.LowPart);
    ASSERT_EQ(rate, 2) << "the management rate of a started card is 1 Mb/s";
    EXPECT_EQ((d.Control >> 24) & 0xF, 0u) << "1 Mb/s is rate code 0";
    // PLCP LENGTH: the microseconds of the PSDU with its FCS at 1 Mb/s.
    EXPECT_EQ(d.PlcpLength, (length + 4) * 8);
    EXPECT_NE(next, built) << "the other buffer is built next";
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(dtimAfter, c.ap ? 0u : 1u) << "the DTIM count steps after an access point's TIM";
  }

  const std::string capture = machine::air::testing::CapturePathForTest();
  WritePcap(capture, frames);
  const auto rows = TsharkFields(capture,
                                 {"wlan.fixed.beacon", "wlan.fixed.capabilities.ess", "wlan.fixed.capabilities.ibss",
                                  "wlan.fixed.capabilities.privacy", "wlan.tim.dtim_count", "wlan.ibss.atim_windows",
                                  "wlan.erp_info", "wlan.rsn.version", "wlan.wfa.ie.wpa.version",
                                  "wlan.tag.vendor.oui.type", "wlan.ds.current_channel", "wlan.ssid", "wlan.ta"},
                                 "wlan.fc.type_subtype == 0x0008");
  ASSERT_EQ(rows.size(), std::size(cases));
  const auto flag = [](const std::string& f) { return f == "1" || f == "True"; };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Case& c = cases[i];
    const auto& r = rows[i];
    SCOPED_TRACE(c.why);
    EXPECT_EQ(r[0], "200");
    EXPECT_EQ(flag(r[1]), c.ess);
    EXPECT_EQ(flag(r[2]), c.ibss);
    EXPECT_EQ(flag(r[3]), c.privacy);
    EXPECT_EQ(!r[4].empty(), c.tim) << r[4];
    if (c.tim) {
      EXPECT_EQ(r[4], "1");
    }
    EXPECT_EQ(!r[5].empty(), c.atim) << r[5];
    if (c.atim) {
      EXPECT_EQ(std::stoul(r[5], nullptr, 0), 3u);
    }
    EXPECT_EQ(!r[6].empty(), c.erp) << r[6];
    EXPECT_EQ(r[7], c.rsnVersion);
    EXPECT_EQ(r[8], c.wpaVersion);
    EXPECT_EQ(r[9], c.vendorType);
    EXPECT_EQ(r[10], c.mode == 1 ? "36" : "11");
    EXPECT_EQ(r[11], Hex({'b', 'u', 'i', 'l', 'd'}));
    EXPECT_EQ(r[12], AddressText(Adapter()->CurrentAddress));
  }
  EXPECT_EQ(TsharkProblems(capture), std::vector<std::string>{});
}

}  // namespace
}  // namespace miniport_testing
