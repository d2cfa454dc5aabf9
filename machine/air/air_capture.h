// The capture of the air: a pcap file (link type 127, IEEE 802.11 with a
// radiotap header) with one record per frame on the air, the FCS included.
// The radiotap header carries the TSF at the first bit of the MPDU, the
// flags (short preamble, FCS at the end), the rate, the channel frequency
// with its flags (2 GHz or 5 GHz; CCK or OFDM) and the signal in dBm.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "machine/air/air_frame.h"

namespace machine::air {

class AirCapture {
 public:
  AirCapture() = default;
  ~AirCapture();
  AirCapture(const AirCapture&) = delete;
  AirCapture& operator=(const AirCapture&) = delete;

  // Creates (or truncates) the file and writes the pcap header; false with
  // `error` set when the file cannot be written.
  [[nodiscard]] bool Open(const std::string& path, std::string& error);
  void Close();
  bool IsOpen() const;
  std::string Path() const;

  // One record; the timestamp is the PPDU's start on the machine clock.
  void Write(const Reception& reception);

  // The record's bytes as they go into the file, without the pcap record
  // header: radiotap header, MPDU, FCS (little-endian).
  static std::vector<uint8_t> RadiotapRecord(const Reception& reception);

 private:
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace machine::air
