// The capture of the air: a pcap file (link type 127, IEEE 802.11 with a
// radiotap header) with one record per frame on the air, the FCS included.
// The radiotap header carries the TSF at the first bit of the MPDU, the
// flags (short preamble, FCS at the end), the rate, the channel frequency
// with its flags (2 GHz or 5 GHz; CCK or OFDM) and the signal in dBm.
//
// Records are held in memory and written to the file in batches: when a
// reader asks (Flush, FlushOpenCaptures), when the capture closes, when a
// batch has grown large, and at the latest a short real time after the
// first record held (for a reader in another process, which cannot ask).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "machine/air/medium/air_frame.h"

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

  // Writes the records held to the file, so that a reader of the file
  // finds every frame written so far.
  void Flush();

  // The real time a record is held at most before it goes to the file,
  // and the size of a batch that goes at once.
  static constexpr std::chrono::milliseconds kMaxHold{20};
  static constexpr size_t kBatchBytes = 256 * 1024;

  // The record's bytes as they go into the file, without the pcap record
  // header: radiotap header, MPDU, FCS (little-endian).
  static std::vector<uint8_t> RadiotapRecord(const Reception& reception);

 private:
  void WriteOutLocked();

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<uint8_t> held_;  // records not yet in the file
};

// Flushes every open capture of this process: a judge calls it before it
// reads a capture file while the machine that writes it still runs.
void FlushOpenCaptures();

}  // namespace machine::air
