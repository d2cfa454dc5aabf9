// Playing user mode's pcap files into the air; see air_playback.h.
#include "machine/host/air_playback.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace machine {

using namespace hostlink;  // the request protocol the host serves

namespace {

// The file's bytes as a private file in the root (0600, a name of its
// own), read by the machine's pcap reader and removed again.
bool ReadRecords(const std::filesystem::path& root, const OidCall& call, std::vector<air::PcapRecord>& records) {
  std::string path = (root / "played-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(call.buffer);
  size_t left = call.dataLength;
  bool written = true;
  while (left > 0) {
    const ssize_t n = write(fd, bytes, left);
    if (n <= 0) {
      written = false;
      break;
    }
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
  std::string error;
  const bool read = written && air::ReadPcap(path, false, records, error);
  unlink(path.c_str());
  return read;
}

}  // namespace

AirPlayback::AirPlayback(air::Medium& medium, std::filesystem::path root)
    : medium_(medium), root_(std::move(root)) {}

OidRequestResult AirPlayback::Play(OidCall& call) {
  call.status = NDIS_STATUS_INVALID_DATA;
  const std::optional<unsigned> centre = air::ChannelCentreMhz(call.oid);
  std::vector<air::PcapRecord> records;
  if (!centre || !ReadRecords(root_, call, records)) return kOidRequestDone;
  uint64_t span = 0;
  for (const air::PcapRecord& r : records) span = std::max(span, r.offsetUs);
  if (span > kAirPlayMaxSpanUs) return kOidRequestDone;

  air::PcapPlayer* player;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    player = players_
                 .emplace_back(std::make_unique<air::PcapPlayer>(medium_, "played-" + std::to_string(players_.size()),
                                                                 *centre))
                 .get();
  }
  kernel::Clock& clock = kernel::Clock::Get();
  const uint64_t startUs = clock.Now() / kernel::Clock::kMicrosecond + 1;
  player->Play(records, startUs);
  // Every frame is due by then; the medium counts each once it went out
  // (a busy dispatcher may put them there a little later).
  clock.SleepUntil((startUs + span) * kernel::Clock::kMicrosecond);
  const kernel::Clock::Time latest = clock.Now() + kernel::Clock::kSecond;
  while (player->Played() < records.size() && clock.Now() < latest) clock.SleepFor(kernel::Clock::kMillisecond);
  call.bytesDone = static_cast<uint32_t>(player->Played());
  call.status = NDIS_STATUS_SUCCESS;
  return kOidRequestDone;
}

}  // namespace machine
