// Reading pcap files of 802.11 frames and playing them into the air (see
// pcap_playback.h).
#include "machine/air/capture/pcap_playback.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/air/capture/air_capture.h"
#include "platform/kernel/clock/clock.h"

namespace machine::air {

namespace {

// Turns a capture file of 802.11 frames into timed records and sends them through a Medium on the
// machine clock. ReadPcap checks the file header, then walks the records, using ParseRadiotap to
// learn where a frame starts, whether an FCS trails it and its rate. Play copies each record into
// a clock event, which transmits on the port taken in the constructor. The ids kept in scheduled_
// let the destructor cancel pending events before the port is detached, so the Medium must outlive
// the player.
constexpr uint32_t kMagicMicro = 0xA1B2C3D4;
constexpr uint32_t kMagicNano = 0xA1B23C4D;
constexpr uint32_t kLinkIeee80211 = 105;
constexpr uint32_t kLinkRadiotap = 127;
constexpr uint32_t kMaxRecord = 65535;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Radiotap fields before the rate (TSFT, flags), with their alignment and
// size: the rate is field 2, one byte.
struct RadiotapInfo {
  size_t length = 0;
  bool fcsAtEnd = false;
  std::optional<unsigned> rate;
};

bool ParseRadiotap(const uint8_t* p, size_t n, RadiotapInfo& info) {
  if (n < 8 || p[0] != 0) return false;
  info.length = Le16(p + 2);
  if (info.length < 8 || info.length > n) return false;
  uint32_t present = Le32(p + 4);
  size_t offset = 8;
  // Extended presence words follow while bit 31 is set.
  uint32_t word = present;
  // Field data starts after the last presence word, so the whole chain is skipped, while the tests
  // below look at the first word only.
  while ((word & 0x80000000u) != 0) {
    if (offset + 4 > info.length) return false;
    word = Le32(p + offset);
    offset += 4;
  }
  if ((present & 1u) != 0) {  // TSFT, 8 bytes aligned to 8
    // Alignment counts from the start of the radiotap header: with one extra presence word offset
    // is 12, so TSFT sits at 16 and the flags at 24.
    offset = (offset + 7) & ~size_t{7};
    offset += 8;
  }
  if ((present & 2u) != 0) {  // flags
    if (offset + 1 > info.length) return false;
    info.fcsAtEnd = (p[offset] & 0x10) != 0;
    offset += 1;
  }
  if ((present & 4u) != 0) {  // rate
    if (offset + 1 > info.length) return false;
    info.rate = p[offset];
  }
  return true;
}

}  // namespace

bool ReadPcap(const std::string& path, bool fcsIncluded, std::vector<PcapRecord>& records, std::string& error) {
  // The file may be a capture this process is writing: it then holds
  // every frame put on the air so far.
  FlushOpenCaptures();
  // A failure further down leaves the records read before it in the vector, so callers must go by
  // the return value.
  records.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  uint8_t header[24];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
    error = path + ": no pcap header";
    return false;
  }
  const uint32_t magic = Le32(header);
  if (magic != kMagicMicro && magic != kMagicNano) {
    error = path + ": not a little-endian pcap file";
    return false;
  }
  const uint32_t link = Le32(header + 20);
  if (link != kLinkIeee80211 && link != kLinkRadiotap) {
    error = path + ": link type " + std::to_string(link) + " is not 802.11";
    return false;
  }
  const uint64_t unitsPerUs = magic == kMagicNano ? 1000 : 1;
  bool first = true;
  uint64_t firstUs = 0;
  for (;;) {
    uint8_t rh[16];
    const size_t got = std::fread(rh, 1, sizeof rh, file.get());
    if (got == 0) break;
    if (got != sizeof rh) {
      error = path + ": truncated record header";
      return false;
    }
    const uint32_t captured = Le32(rh + 8);
    // Checked before the buffer is allocated, so a corrupt length field cannot ask for gigabytes.
    if (captured > kMaxRecord) {
      error = path + ": record too long";
      return false;
    }
    std::vector<uint8_t> data(captured);
    if (std::fread(data.data(), 1, captured, file.get()) != captured) {
      error = path + ": truncated record";
      return false;
    }
    // In a nanosecond file, 2 s and 500000 units give 2000000 + 500 = 2000500 us.
    const uint64_t us = static_cast<uint64_t>(Le32(rh)) * 1000000 + Le32(rh + 4) / unitsPerUs;
    if (first) firstUs = us;
    first = false;
    PcapRecord record;
    // A record stamped earlier than the first one gets offset 0 instead of wrapping round.
    record.offsetUs = us >= firstUs ? us - firstUs : 0;
    size_t start = 0;
    bool fcs = fcsIncluded;
    if (link == kLinkRadiotap) {
      RadiotapInfo info;
      if (!ParseRadiotap(data.data(), data.size(), info)) {
        error = path + ": bad radiotap header in record " + std::to_string(records.size());
        return false;
      }
      start = info.length;
      fcs = info.fcsAtEnd;
      // A radiotap rate of 0 counts as none, which leaves the choice to the player's default.
      if (info.rate.value_or(0) != 0) record.rate = info.rate;
    }
    size_t end = data.size();
    // start cannot exceed end, as ParseRadiotap refuses a length beyond the record. A frame too
    // short to hold an FCS becomes an empty mpdu.
    if (fcs) end = end - start >= 4 ? end - 4 : start;
    record.mpdu.assign(data.begin() + static_cast<ptrdiff_t>(start), data.begin() + static_cast<ptrdiff_t>(end));
    records.push_back(std::move(record));
  }
  return true;
}

PcapPlayer::PcapPlayer(Medium& medium, const std::string& name, unsigned centreMhz, unsigned defaultRate)
    : medium_(medium), centreMhz_(centreMhz), defaultRate_(defaultRate), port_(medium.Attach(name, *this)) {}

PcapPlayer::~PcapPlayer() {
  for (uint64_t id : scheduled_) kernel::Clock::Get().Cancel(id);
  medium_.Detach(port_);
}

void PcapPlayer::Play(const std::vector<PcapRecord>& records, uint64_t startUs, const std::vector<uint64_t>& times) {
  for (size_t i = 0; i < records.size(); ++i) {
    // When times is shorter than records, the remaining ones fall back to their offsets: startUs
    // 1000 and offset 250 give 1250 us.
    const uint64_t at = i < times.size() ? times[i] : startUs + records[i].offsetUs;
    AirFrame frame;
    frame.mpdu = records[i].mpdu;
    frame.rate = records[i].rate.value_or(defaultRate_);
    Medium* medium = &medium_;
    const Medium::Port port = port_;
    // The event owns a copy of the frame, so the caller may free records once Play returns.
    scheduled_.push_back(kernel::Clock::Get().ScheduleAt(
        at * kernel::Clock::kMicrosecond, [medium, port, frame] { medium->Transmit(port, frame); }));
  }
}

uint64_t PcapPlayer::Played() const { return medium_.FramesSent(port_); }

}  // namespace machine::air
