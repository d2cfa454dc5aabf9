// The scapy-built beacon and probe-response table (mgmt_frames/
// beacon_table.py): each case's frame and what scapy's own dissection says
// the descriptor holds, and the comparison of a parsed descriptor with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/mac/mgmt/bss_descriptor.h"

namespace beacon_table {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const UCHAR* p, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", p[i]);
    out += two;
  }
  return out;
}

inline std::string HolderHex(const FrameBuffer& h) { return h.Length == 0 ? "-" : ToHex(h.Data, h.Length); }

struct Case {
  std::string name;
  std::vector<uint8_t> frame;
  std::map<std::string, std::string> want;
};

// Runs the generator (Arguments after the output file: the tuned channel,
// and for the air the card's address) and reads its table.
inline std::vector<Case> LoadTable(const std::string& script, const std::string& arguments) {
  char path[] = "/tmp/tamso-beacon-table-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  const std::string command = "/usr/bin/python3 " + script + " " + path + " " + arguments;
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

// The descriptor against the case; AbsentSsid is what an absent SSID
// element leaves (hex).
inline void ExpectDescriptor(const BssDescriptor& d, const Case& c, const std::string& AbsentSsid) {
  EXPECT_EQ(ToHex(d.Bssid, 6), c.want.at("bssid"));
  EXPECT_EQ(HolderHex(d.BssidHolder), c.want.at("bssid"));
  EXPECT_EQ(ToHex(d.Transmitter, 6), c.want.at("ta"));
  EXPECT_EQ(std::to_string(d.BeaconInterval), c.want.at("interval"));
  EXPECT_EQ(std::to_string(d.Capability), c.want.at("cap"));
  EXPECT_EQ(std::to_string(d.Timestamp), c.want.at("ts"));
  const std::string ssid = c.want.at("ssid") == "-" ? AbsentSsid : c.want.at("ssid");
  EXPECT_EQ(ToHex(d.SsidHolder.Data, d.SsidHolder.Length), ssid);
  EXPECT_EQ(std::to_string(d.HiddenSsid), c.want.at("hidden"));
  EXPECT_EQ(std::to_string(d.Channel), c.want.at("channel"));
  EXPECT_EQ(HolderHex(d.RatesHolder), c.want.at("rates"));
  EXPECT_EQ(HolderHex(d.ExtendedRatesHolder), c.want.at("ext"));
  EXPECT_EQ(std::to_string(d.DtimPeriod), c.want.at("dtim"));
  EXPECT_EQ(std::to_string(d.AtimWindow), c.want.at("atim"));
  EXPECT_EQ(std::to_string(d.HasElement133), c.want.at("e133"));
  EXPECT_EQ(HolderHex(d.VendorElementHolder), c.want.at("vendor"));
  EXPECT_EQ(std::to_string(d.Mode), c.want.at("mode"));
  EXPECT_EQ(std::to_string(d.FrameBodyHolder.Length), c.want.at("body"));
  EXPECT_EQ(ToHex(d.FrameBody, d.FrameBodyHolder.Length), ToHex(c.frame.data() + 24, d.FrameBodyHolder.Length));
  EXPECT_EQ(HolderHex(d.SecurityElementHolder), c.want.at("sec"));
  EXPECT_EQ(d.SecurityElementValid, c.want.at("sec") == "-" ? 0 : 1);
}

}  // namespace beacon_table
