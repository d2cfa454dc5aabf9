// Beacons and probe responses built by scapy (every element the parser
// reads, vendor elements, wrong lengths, repeats, truncation, overlong
// SSIDs, too many rates) parsed into a BssDescriptor; each field is
// compared with scapy's own dissection of the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/mac/bss_descriptor.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr UCHAR kTunedChannel = 11;

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const UCHAR* p, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", p[i]);
    out += two;
  }
  return out;
}

std::string HolderHex(const FrameBuffer& h) { return h.Length == 0 ? "-" : ToHex(h.Data, h.Length); }

struct Case {
  std::string name;
  std::vector<uint8_t> frame;
  std::map<std::string, std::string> want;
};

std::vector<Case> LoadTable() {
  char path[] = "/tmp/tamso-beacon-table-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  const std::string command = std::string("/usr/bin/python3 ") + TAMSO_BEACON_TABLE + " " + path + " " +
                              std::to_string(kTunedChannel);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Case> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Case c;
    std::string hex, kv;
    words >> c.name >> hex;
    c.frame = FromHex(hex);
    while (words >> kv) {
      const size_t eq = kv.find('=');
      c.want[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    cases.push_back(std::move(c));
  }
  std::remove(path);
  return cases;
}

TEST(BeaconParser, ScapyFramesFillTheDescriptorAsScapyDissectsThem) {
  const std::vector<Case> cases = LoadTable();
  ASSERT_GE(cases.size(), 20u);
  auto adapter = std::make_unique<AdapterContext>();
  adapter->TunedChannel = kTunedChannel;
  adapter->CurrentWirelessMode = 4;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    adapter->OwnSecurityElementRsn = c.want.count("rsnfirst") ? 1 : 0;
    auto d = std::make_unique<BssDescriptor>();
    MacRebaseBssHolders(d.get());
    // What an absent SSID element must leave in place.
    NdisMoveMemory(d->Ssid, "prev", 4);
    d->SsidHolder.Length = 4;
    // A receive record whose signal byte is valid, or marked invalid (0x80).
    Rfd record{};
    const bool invalid = i % 2 == 1;
    record.Completed.Signal = (invalid ? 0x90u : 0x30u) << kRxSignalRssiShift;
    record.Data = const_cast<UCHAR*>(c.frame.data());
    EXPECT_TRUE(MacParseBeacon(adapter.get(), c.frame.data(), static_cast<ULONG>(c.frame.size()), d.get(), &record));

    EXPECT_EQ(ToHex(d->Bssid, 6), c.want.at("bssid"));
    EXPECT_EQ(HolderHex(d->BssidHolder), c.want.at("bssid"));
    EXPECT_EQ(ToHex(d->Transmitter, 6), c.want.at("ta"));
    EXPECT_EQ(std::to_string(d->BeaconInterval), c.want.at("interval"));
    EXPECT_EQ(std::to_string(d->Capability), c.want.at("cap"));
    EXPECT_EQ(std::to_string(d->Timestamp), c.want.at("ts"));
    const std::string ssid = c.want.at("ssid") == "-" ? ToHex(reinterpret_cast<const UCHAR*>("prev"), 4) : c.want.at("ssid");
    EXPECT_EQ(ToHex(d->SsidHolder.Data, d->SsidHolder.Length), ssid);
    EXPECT_EQ(std::to_string(d->HiddenSsid), c.want.at("hidden"));
    EXPECT_EQ(std::to_string(d->Channel), c.want.at("channel"));
    EXPECT_EQ(HolderHex(d->RatesHolder), c.want.at("rates"));
    EXPECT_EQ(HolderHex(d->ExtendedRatesHolder), c.want.at("ext"));
    EXPECT_EQ(std::to_string(d->DtimPeriod), c.want.at("dtim"));
    EXPECT_EQ(std::to_string(d->AtimWindow), c.want.at("atim"));
    EXPECT_EQ(std::to_string(d->HasElement133), c.want.at("e133"));
    EXPECT_EQ(HolderHex(d->VendorElementHolder), c.want.at("vendor"));
    EXPECT_EQ(std::to_string(d->Mode), c.want.at("mode"));
    EXPECT_EQ(std::to_string(d->FrameBodyHolder.Length), c.want.at("body"));
    EXPECT_EQ(ToHex(d->FrameBody, d->FrameBodyHolder.Length),
              ToHex(c.frame.data() + 24, d->FrameBodyHolder.Length));
    EXPECT_EQ(HolderHex(d->SecurityElementHolder), c.want.at("sec"));
    EXPECT_EQ(d->SecurityElementValid, c.want.at("sec") == "-" ? 0 : 1);
    EXPECT_EQ(d->InvalidSignal, invalid ? 1 : 0);
  }
}

// In the 5 GHz mode every BSS is an OFDM one, whatever its rates; a
// security element no check accepts is not kept, nor copied to the adapter.
TEST(BeaconParser, FiveGigahertzModeAndRefusedSecurityElement) {
  const std::vector<Case> cases = LoadTable();
  auto adapter = std::make_unique<AdapterContext>();
  adapter->CurrentWirelessMode = 1;
  for (const Case& c : cases) {
    auto d = std::make_unique<BssDescriptor>();
    MacParseBeacon(adapter.get(), c.frame.data(), static_cast<ULONG>(c.frame.size()), d.get(), nullptr);
    EXPECT_EQ(d->Mode, 1) << c.name;
  }
  // A beacon whose RSN element carries a version no reader knows.
  std::vector<uint8_t> frame(36, 0);
  frame[0] = 0x80;
  const uint8_t rsn[] = {48, 4, 0x02, 0x00, 0x00, 0x0F};
  frame.insert(frame.end(), rsn, rsn + sizeof rsn);
  adapter->ApSecurityElementHolder = {adapter->ApSecurityElement, 3};
  auto d = std::make_unique<BssDescriptor>();
  MacParseBeacon(adapter.get(), frame.data(), static_cast<ULONG>(frame.size()), d.get(), nullptr);
  EXPECT_EQ(d->SecurityElementValid, 0);
  EXPECT_EQ(d->SecurityElementHolder.Length, 0);
  EXPECT_EQ(adapter->ApSecurityElementHolder.Length, 3);
}

}  // namespace
