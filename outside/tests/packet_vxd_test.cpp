// The 9x family's packet VxD (DERIRO9x.VXD) on a running machine
// (`tamsohost run` in its own process, a scripted access point): the file
// opens on a 9x machine only; its device requests bind a handle above the
// card of a driver instance and no other, query and set OIDs through the
// VxD's binding (the station address as the host's report has it), send a
// frame that tshark finds on the air byte for byte and read back one that
// scapy built and `tamsohost play` put on the air; unbound, it answers none.
#include "outside/tqmpkt/packet_vxd.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "machine/air/testing/tshark_judge.h"
#include "outside/tests/running_host.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/objects/kernel_objects.h"

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;

constexpr char kCard[] =
    "[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
    "[peer]\nname ap\nrole access-point\nssid VxdNet\nchannel 6\naddress 02:AA:00:00:00:01\n";
constexpr char kVxd[] = "\\\\.\\DERIRO9x.VXD";
// The driver's survey state (a vendor OID): 0x1AA while a survey runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;

using outside::testing::CommandOutput;
using outside::testing::Hex;

HANDLE OpenVxd() {
  return CreateFileA(kVxd, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

class PacketVxdTest : public ::testing::Test {
 protected:
  // A machine of the family `version` names; a running one stops first.
  void Start(const char* version) {
    if (vxd_ != INVALID_HANDLE_VALUE) CloseHandle(vxd_);
    vxd_ = INVALID_HANDLE_VALUE;
    running_.reset();
    running_ = std::make_unique<outside::testing::RunningHost>();
    std::string why;
    ASSERT_TRUE(host().Start(std::string("os-version ") + version + "\n" + kCard, why)) << why;
    tqmpkt::RegisterPacketVxd();
  }
  outside::testing::RunningHost& host() { return *running_; }
  void TearDown() override {
    if (vxd_ != INVALID_HANDLE_VALUE) CloseHandle(vxd_);
    tqmpkt::UnregisterPacketVxd();
  }

  // The card's driver instance: the Net class subkey whose NetCfgInstanceId
  // the device tree's present instance has.
  std::string CardInstance() {
    for (const std::string& id : win32::DeviceInstanceIds()) {
      auto device = win32::ReadDeviceInstance(id);
      if (device && device->present && device->driver.size() > 4)
        return device->driver.substr(device->driver.size() - 4);
    }
    return {};
  }

  // A device request on the one buffer; the Win32 error (0: done) and the bytes.
  DWORD Request(DWORD code, std::vector<uint8_t>& buffer, DWORD* returned = nullptr) {
    DWORD bytes = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BOOL ok = DeviceIoControl(vxd_, code, buffer.empty() ? nullptr : buffer.data(), DWORD(buffer.size()),
                              buffer.empty() ? nullptr : buffer.data(), DWORD(buffer.size()), &bytes, &overlapped);
    DWORD error = ok ? 0 : GetLastError();
    if (!ok && error == ERROR_IO_PENDING)
      error = GetOverlappedResult(vxd_, &overlapped, &bytes, TRUE) ? 0 : GetLastError();
    CloseHandle(overlapped.hEvent);
    if (returned) *returned = bytes;
    return error;
  }
  DWORD Bind(const std::string& instance, DWORD code = tqmpkt::kVxdIoctlBind) {
    std::vector<uint8_t> name(instance.begin(), instance.end());
    name.resize(5, 0);
    return Request(code, name);
  }
  // An OID request on the record {OID, length, data}, with the four spare
  // bytes the adapter library gives it; the data back in `data`.
  DWORD Oid(DWORD code, uint32_t oid, std::vector<uint8_t>& data, DWORD* returned = nullptr) {
    std::vector<uint8_t> record(12 + data.size(), 0);
    const uint32_t length = uint32_t(data.size());
    std::memcpy(record.data(), &oid, 4);
    std::memcpy(record.data() + 4, &length, 4);
    if (!data.empty()) std::memcpy(record.data() + 8, data.data(), data.size());
    const DWORD error = Request(code, record, returned);
    data.assign(record.begin() + 8, record.begin() + 8 + length);
    return error;
  }
  void Connect() {
    std::vector<uint8_t> none;
    ASSERT_EQ(Oid(tqmpkt::kVxdIoctlSetOid, OID_802_11_BSSID_LIST_SCAN, none), 0u);
    bool surveyed = false;
    for (int i = 0; i < 200 && !surveyed; ++i) {
      Sleep(50);
      std::vector<uint8_t> state(4, 0);
      surveyed =
          Oid(tqmpkt::kVxdIoctlQueryOid, kOidScanState, state) == 0 && state != std::vector<uint8_t>{0xAA, 0x01, 0, 0};
    }
    ASSERT_TRUE(surveyed);
    std::vector<uint8_t> ssid(4 + 32, 0);
    ssid[0] = 6;
    std::memcpy(ssid.data() + 4, "VxdNet", 6);
    ASSERT_EQ(Oid(tqmpkt::kVxdIoctlSetOid, OID_802_11_SSID, ssid), 0u);
    bool connected = false;
    for (int i = 0; i < 200 && !connected; ++i) {
      std::vector<uint8_t> state(4, 0xFF);
      // The media state lies in the range of the general OIDs' own code.
      connected = Oid(tqmpkt::kVxdIoctlGeneralOid, OID_GEN_MEDIA_CONNECT_STATUS, state) == 0 &&
                  state == std::vector<uint8_t>{0, 0, 0, 0};
      if (!connected) Sleep(50);
    }
    ASSERT_TRUE(connected) << host().Output();
  }
  std::vector<uint8_t> StationAddress() {
    std::vector<uint8_t> bytes;
    const std::string& text = host().StationAddress();
    for (size_t i = 0; i + 1 < text.size(); i += 3)
      bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
  }

  std::unique_ptr<outside::testing::RunningHost> running_;
  HANDLE vxd_ = INVALID_HANDLE_VALUE;
};

TEST_F(PacketVxdTest, TheFileOpensOnTheNineXFamilyOnly) {
  const struct {
    const char* version;
    bool opens;
  } families[] = {{"5.1", false}, {"4.10", true}};
  for (const auto& family : families) {
    SCOPED_TRACE(family.version);
    Start(family.version);
    if (HasFatalFailure()) return;
    vxd_ = OpenVxd();
    EXPECT_EQ(vxd_ != INVALID_HANDLE_VALUE, family.opens);
    if (!family.opens) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    }
  }
}

TEST_F(PacketVxdTest, BindsAboveTheCardOfItsDriverInstanceAndAnswersItsOids) {
  Start("4.10");
  if (HasFatalFailure()) return;
  vxd_ = OpenVxd();
  ASSERT_NE(vxd_, INVALID_HANDLE_VALUE);
  const std::string instance = CardInstance();
  ASSERT_EQ(instance.size(), 4u);
  std::vector<uint8_t> address(6, 0xEE);
  // Unbound, the handle answers no OID.
  EXPECT_EQ(Oid(tqmpkt::kVxdIoctlQueryOid, OID_802_3_CURRENT_ADDRESS, address), DWORD(ERROR_INVALID_HANDLE));
  // An instance that is no card of the machine, and a name without its NUL.
  EXPECT_EQ(Bind("0099"), DWORD(ERROR_FILE_NOT_FOUND));
  std::vector<uint8_t> unterminated(instance.begin(), instance.end());
  unterminated.push_back('1');
  EXPECT_EQ(Request(tqmpkt::kVxdIoctlBind, unterminated), DWORD(ERROR_INVALID_PARAMETER));
  DWORD returned = 0;
  std::vector<uint8_t> name(instance.begin(), instance.end());
  name.push_back(0);
  ASSERT_EQ(Request(tqmpkt::kVxdIoctlBind, name, &returned), 0u);
  EXPECT_EQ(returned, 5u);
  EXPECT_EQ(Bind(instance), DWORD(ERROR_INVALID_PARAMETER)) << "bound already";
  EXPECT_NE(host().Output().find("packet VxD bound to the card in slot 3"), std::string::npos) << host().Output();

  // The station address as the host's report has it, the rest as given;
  // a query the driver refuses (too short a buffer) fails and writes nothing.
  address.assign(8, 0xEE);
  ASSERT_EQ(Oid(tqmpkt::kVxdIoctlQueryOid, OID_802_3_CURRENT_ADDRESS, address, &returned), 0u);
  EXPECT_EQ(returned, 8u + 6u);
  EXPECT_EQ(std::vector<uint8_t>(address.begin(), address.begin() + 6), StationAddress());
  EXPECT_EQ(address[6], 0xEE);
  std::vector<uint8_t> tooShort(2, 0xEE);
  EXPECT_EQ(Oid(tqmpkt::kVxdIoctlQueryOid, OID_802_3_CURRENT_ADDRESS, tooShort), DWORD(ERROR_GEN_FAILURE));
  EXPECT_EQ(tooShort, (std::vector<uint8_t>{0xEE, 0xEE}));
  // A record whose length runs past its buffer is refused.
  std::vector<uint8_t> lying(12, 0);
  const uint32_t oid = OID_802_3_CURRENT_ADDRESS, length = 64;
  std::memcpy(lying.data(), &oid, 4);
  std::memcpy(lying.data() + 4, &length, 4);
  EXPECT_EQ(Request(tqmpkt::kVxdIoctlQueryOid, lying), DWORD(ERROR_INVALID_PARAMETER));

  // Unbound again: the binding goes, and the handle answers nothing.
  ASSERT_EQ(Bind(instance, tqmpkt::kVxdIoctlUnbind), 0u);
  EXPECT_NE(host().Output().find("packet VxD unbound from the card in slot 3"), std::string::npos);
  EXPECT_EQ(Oid(tqmpkt::kVxdIoctlQueryOid, OID_802_3_CURRENT_ADDRESS, address), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Bind(instance, tqmpkt::kVxdIoctlUnbind), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(PacketVxdTest, FramesGoOutOnTheAirAndComeBackWhole) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  Start("4.10");
  if (HasFatalFailure()) return;
  vxd_ = OpenVxd();
  ASSERT_NE(vxd_, INVALID_HANDLE_VALUE);
  ASSERT_EQ(Bind(CardInstance()), 0u);
  Connect();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> own = StationAddress();
  std::string ownText = host().StationAddress();
  for (char& c : ownText) c = char(std::tolower(static_cast<unsigned char>(c)));

  // A frame scapy builds, played into the air to the station, waits in the
  // binding until it is read; then nothing waits, and a read gives up.
  const fs::path pcap = host().Base() / "in.pcap";
  std::ofstream(host().Base() / "frame.py")
      << "import sys\n"
         "from scapy.all import Dot11, LLC, SNAP, Raw, Ether, wrpcap\n"
         "payload = bytes(range(100))\n"
         "f = Dot11(type=2, subtype=0, FCfield='from-DS', addr1=sys.argv[1], addr2='02:aa:00:00:00:01',"
         " addr3='02:66:77:88:99:aa', SC=0x130)/LLC(dsap=0xaa, ssap=0xaa, ctrl=3)/SNAP(OUI=0, code=0x88b5)/"
         "Raw(payload)\n"
         "wrpcap(sys.argv[2], [f])\n"
         "print(bytes(Ether(dst=sys.argv[1], src='02:66:77:88:99:aa', type=0x88b5)/Raw(payload)).hex())\n";
  const std::string expected = CommandOutput("/usr/bin/python3 " + (host().Base() / "frame.py").string() + " " +
                                             host().StationAddress() + " " + pcap.string());
  if (expected.find("No module named") != std::string::npos) GTEST_SKIP() << "scapy is not available";
  ASSERT_EQ(expected.size(), 2 * (14 + 100) + 1) << expected;
  std::vector<uint8_t> none;
  ASSERT_EQ(Request(tqmpkt::kVxdIoctlReset, none), 0u);
  EXPECT_EQ(CommandOutput(std::string(TAMSO_HOST_PROGRAM) + " play " + host().Description().string() + " " +
                          pcap.string() + " 6"),
            "played 1 frames on channel 6\n");
  std::vector<uint8_t> received(1514, 0);
  DWORD got = 0;
  ASSERT_EQ(Request(tqmpkt::kVxdIoctlReceive, received, &got), 0u);
  EXPECT_EQ(Hex(received.data(), got) + "\n", expected);
  EXPECT_EQ(Request(tqmpkt::kVxdIoctlReceive, received, &got), tqmpkt::kVxdErrorTimeout);

  // An 802.3 frame to a host behind the access point, of a type of its own.
  std::vector<uint8_t> frame(14 + 80);
  const uint8_t header[14] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0, 0, 0, 0, 0x88, 0xB5};
  std::memcpy(frame.data(), header, sizeof header);
  ASSERT_EQ(own.size(), 6u);
  std::memcpy(frame.data() + 6, own.data(), 6);
  for (int i = 0; i < 80; ++i) frame[14 + i] = uint8_t(i * 5 + 1);
  std::vector<uint8_t> sent = frame;
  ASSERT_EQ(Request(tqmpkt::kVxdIoctlSend, sent, &got), 0u);
  EXPECT_EQ(got, frame.size());
  ASSERT_TRUE(host().Stop()) << host().Output();
  const auto rows = TsharkFields(host().Capture().string(), {"wlan.da", "wlan.sa", "wlan.fc.ds", "data.data"},
                                 "llc.type == 0x88b5 && wlan.fc.ds == 0x01");
  ASSERT_GE(rows.size(), 1u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "02:11:22:33:44:55");
    EXPECT_EQ(row[1], ownText);
    EXPECT_EQ(row[2], "0x01") << "to the distribution system";
    EXPECT_EQ(row[3], Hex(frame.data() + 14, frame.size() - 14));
  }
}

}  // namespace
