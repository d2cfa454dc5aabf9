// TqmPkt's raw frames on the air of a running machine (`tamsohost run` in
// its own process, a scripted access point): this test's process opens the
// library's driver session, which starts the packet driver, and the card's
// TqmPkt device. The SSID set through the device connects the card; a
// frame written to the device goes out on the air, judged by tshark on the
// machine's capture byte for byte; a frame scapy builds, played into the
// air by `tamsohost play`, is read back whole, as scapy says its 802.3 form
// is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/driver/driver_session.h"
#include "machine/air/testing/tshark_judge.h"
#include "outside/tests/running_host.h"
#include "outside/tqmpkt/tqmpkt.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/objects/kernel_objects.h"

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;

constexpr char kMachine[] =
    "[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
    "[peer]\nname ap\nrole access-point\nssid TqmNet\nchannel 6\naddress 02:AA:00:00:00:01\n";

// The driver's survey state (a vendor OID): 0x1AA while a survey runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;

using outside::testing::Bytes;
using outside::testing::CommandOutput;
using outside::testing::Hex;

class TqmPktAirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(host_.Start(kMachine, why)) << why;
    tamsolib::CAdapterSelectDlg select;
    ASSERT_EQ(select.DoModal(), 1);
    tamsolib::OpenDriverSession(0);
    ASSERT_TRUE(tamsolib::g_DriverSession.open);
    tqmpkt::RegisterDevices();
    const std::string device = std::string("\\\\.\\TqmPkt_") + tamsolib::SelectedAdapter.interfaceId;
    device_ = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    tqmpkt::UnregisterDevices();
    tamsolib::CloseDriverSession(1);
  }

  // An OID request through the device: {OID, data}.
  bool Control(DWORD code, uint32_t oid, std::vector<uint8_t>& data, DWORD* error) {
    std::vector<uint8_t> buffer(4 + data.size());
    std::memcpy(buffer.data(), &oid, 4);
    if (!data.empty()) std::memcpy(buffer.data() + 4, data.data(), data.size());
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(device_, code, buffer.data(), DWORD(buffer.size()), buffer.data(),
                                    DWORD(buffer.size()), &returned, nullptr);
    *error = ok ? 0 : GetLastError();
    if (ok) data.assign(buffer.begin() + 4, buffer.begin() + std::max<DWORD>(returned, 4));
    return ok;
  }
  // Waits (real time, at most 10 s) for the card to report a connection.
  bool Connected() {
    for (int i = 0; i < 200; ++i) {
      std::vector<uint8_t> state(4, 0xFF);
      DWORD error = 0;
      if (Control(tqmpkt::kIoctlQueryOid, OID_GEN_MEDIA_CONNECT_STATUS, state, &error) && state.size() == 4 &&
          state == std::vector<uint8_t>{0, 0, 0, 0})
        return true;
      Sleep(50);
    }
    return false;
  }
  // Connects the card to the access point as a supplicant does: a survey
  // (its end shows in the driver's scan state), then the SSID set.
  void Connect() {
    std::vector<uint8_t> none;
    DWORD error = 0;
    ASSERT_TRUE(Control(tqmpkt::kIoctlSetOid, OID_802_11_BSSID_LIST_SCAN, none, &error)) << "error " << error;
    bool surveyed = false;
    for (int i = 0; i < 200 && !surveyed; ++i) {
      Sleep(50);
      std::vector<uint8_t> state(4, 0);
      surveyed = Control(tqmpkt::kIoctlQueryOid, kOidScanState, state, &error) && state.size() == 4 &&
                 state != std::vector<uint8_t>{0xAA, 0x01, 0, 0};
    }
    ASSERT_TRUE(surveyed);
    std::vector<uint8_t> ssid(4 + 32, 0);
    ssid[0] = 6;
    std::memcpy(ssid.data() + 4, "TqmNet", 6);
    ASSERT_TRUE(Control(tqmpkt::kIoctlSetOid, OID_802_11_SSID, ssid, &error)) << "error " << error;
    ASSERT_TRUE(Connected()) << host_.Output();
  }

  std::vector<uint8_t> StationAddress() {
    std::string hex;
    for (char c : host_.StationAddress())
      if (c != ':') hex += c;
    return Bytes(hex);
  }

  outside::testing::RunningHost host_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
};

TEST_F(TqmPktAirTest, AFrameWrittenToTheDeviceGoesOutOnTheAir) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  Connect();
  // An 802.3 frame to a host behind the access point, of a type of its own.
  std::vector<uint8_t> frame = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::vector<uint8_t> own = StationAddress();
  frame.insert(frame.end(), own.begin(), own.end());
  frame.insert(frame.end(), {0x88, 0xB5});
  for (int i = 0; i < 100; ++i) frame.push_back(uint8_t(i * 7 + 3));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(device_, frame.data(), DWORD(frame.size()), &written, nullptr)) << GetLastError();
  EXPECT_EQ(written, frame.size());
  ASSERT_TRUE(host_.Stop()) << host_.Output();

  const auto rows =
      TsharkFields(host_.Capture().string(),
                   {"wlan.da", "wlan.sa", "wlan.bssid", "wlan.fc.ds", "llc.type", "data.data", "wlan.seq"},
                   "llc.type == 0x88b5");
  // One frame: heard once, or again as its retries (on real time an
  // acknowledgement may come late), with one sequence number.
  ASSERT_GE(rows.size(), 1u);
  const std::string mac = Hex(own.data(), 6);
  auto colons = [](const std::string& hex) {
    std::string text;
    for (size_t i = 0; i < hex.size(); i += 2) text += (i ? ":" : "") + hex.substr(i, 2);
    return text;
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "02:11:22:33:44:55");
    EXPECT_EQ(row[1], colons(mac));
    EXPECT_EQ(row[2], "02:aa:00:00:00:01");
    EXPECT_EQ(row[3], "0x01") << "to the distribution system";
    EXPECT_EQ(row[4], "0x88b5");
    EXPECT_EQ(row[5], Hex(frame.data() + 14, frame.size() - 14));
    EXPECT_EQ(row[6], rows[0][6]);
  }
}

TEST_F(TqmPktAirTest, AFrameScapyBuiltIsReadBackWhole) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  Connect();
  const std::string mac = host_.StationAddress();
  const fs::path pcap = host_.Base() / "in.pcap";
  const std::string script =
      "import sys\n"
      "from scapy.all import Dot11, LLC, SNAP, Raw, Ether, wrpcap\n"
      "payload = bytes(range(64)) * 3\n"
      "f = Dot11(type=2, subtype=0, FCfield='from-DS', addr1=sys.argv[1], addr2='02:aa:00:00:00:01',"
      " addr3='02:66:77:88:99:aa', SC=0x120)/LLC(dsap=0xaa, ssap=0xaa, ctrl=3)/SNAP(OUI=0, code=0x88b5)/Raw(payload)\n"
      "wrpcap(sys.argv[2], [f])\n"
      "print(bytes(Ether(dst=sys.argv[1], src='02:66:77:88:99:aa', type=0x88b5)/Raw(payload)).hex())\n";
  std::ofstream(host_.Base() / "frame.py") << script;
  const std::string output =
      CommandOutput("/usr/bin/python3 " + (host_.Base() / "frame.py").string() + " " + mac + " " + pcap.string());
  if (output.find("No module named") != std::string::npos) GTEST_SKIP() << "scapy is not available";
  // The frame's hex is the script's last line; scapy may warn before it
  // (of an interface that went while it read the routes).
  const size_t last = output.find_last_of('\n', output.size() >= 2 ? output.size() - 2 : 0);
  const std::string expected = last == std::string::npos ? output : output.substr(last + 1);
  ASSERT_EQ(expected.size(), 2 * (14 + 192) + 1) << output;

  // Nothing left from before; then a read waits for the frame on its event.
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(device_, tqmpkt::kIoctlReset, nullptr, 0, nullptr, 0, &returned, nullptr));
  uint8_t buffer[1514] = {};
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD got = 0;
  const BOOL now = ReadFile(device_, buffer, sizeof buffer, &got, &overlapped);
  ASSERT_TRUE(!now && GetLastError() == ERROR_IO_PENDING) << "no frame waits yet";
  const std::string played = CommandOutput(std::string(TAMSO_HOST_PROGRAM) + " play " +
                                           host_.Description().string() + " " + pcap.string() + " 6");
  EXPECT_EQ(played, "played 1 frames on channel 6\n");
  ASSERT_EQ(WaitForSingleObject(overlapped.hEvent, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetOverlappedResult(device_, &overlapped, &got, FALSE));
  EXPECT_EQ(Hex(buffer, got) + "\n", expected);
  CloseHandle(overlapped.hEvent);
}

}  // namespace
