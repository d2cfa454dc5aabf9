// Frames from outside played into the air: a pcap file of 802.11 frames
// (link type 105, or 127 with a radiotap header) read into records, and a
// transmitter on one centre frequency that puts each record on the air at
// a given time on the machine clock. The FCS is not part of a record: a
// radiotap header's "FCS at end" flag, or the caller for link type 105,
// says that the file's frames carry one, and it is taken off (the medium
// adds its own). The rate comes from the radiotap rate field when there
// is one, else the player's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/air/medium/medium.h"

namespace machine::air {

struct PcapRecord {
  uint64_t offsetUs = 0;  // from the first record of the file
  std::vector<uint8_t> mpdu;
  std::optional<unsigned> rate;  // 500 kb/s units, from radiotap
};

// Reads every record; false with `error` set when the file cannot be read
// or is not a pcap of link type 105 or 127. A record whose radiotap header
// does not fit its length is an error too. The captures this process
// writes are flushed first (FlushOpenCaptures).
[[nodiscard]] bool ReadPcap(const std::string& path, bool fcsIncluded, std::vector<PcapRecord>& records,
                            std::string& error);

class PcapPlayer : public Radio {
 public:
  PcapPlayer(Medium& medium, const std::string& name, unsigned centreMhz, unsigned defaultRate = 22);
  ~PcapPlayer() override;

  // Schedules record i at startUs + its offset (or at times[i] when given,
  // one per record).
  void Play(const std::vector<PcapRecord>& records, uint64_t startUs,
            const std::vector<uint64_t>& times = {});
  // Frames put on the air so far.
  uint64_t Played() const;

  std::optional<unsigned> CentreMhz() const override { return centreMhz_; }
  void Receive(const Reception&) override {}

 private:
  Medium& medium_;
  unsigned centreMhz_;
  unsigned defaultRate_;
  Medium::Port port_;
  std::vector<uint64_t> scheduled_;
};

}  // namespace machine::air
