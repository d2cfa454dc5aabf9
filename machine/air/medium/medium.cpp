/*
 * Carries frames between attached radios on the machine clock. Transmit and Respond both lead to
 * PutOnAir, which times the frame on its sender's channel, records and captures it, and schedules
 * a callback for its end. That callback runs Deliver, which picks the hearers by channel, signal
 * and loss and hands each a copy. The state mutex guards the tables and is released before any
 * Receive call, so a radio may send from within Receive. The delivery lock is taken before the
 * mutex or without it, never while holding it; the reverse order could deadlock.
 */
#include "machine/air/medium/medium.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>
#include <mutex>
#include <random>
#include <vector>

#include <zlib.h>

#include "machine/air/medium/link_loss.h"
#include "machine/air/medium/phy_timing.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/clock/run_seed.h"

namespace machine::air {

namespace {

uint64_t NowUs() { return kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond; }

uint32_t Fcs(const std::vector<uint8_t>& mpdu) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, mpdu.data(), static_cast<uInt>(mpdu.size()));
  return static_cast<uint32_t>(crc);
}

// The NAV a frame sets: its Duration field unless the field is an AID (bit
// 15 set); frames shorter than a header carry none.
uint32_t NavUs(const std::vector<uint8_t>& mpdu) {
  // The Duration field is bytes 2 and 3, low byte first: 2c 00 is 44 us.
  if (mpdu.size() < 4) return 0;
  const uint16_t duration = static_cast<uint16_t>(mpdu[2] | (mpdu[3] << 8));
  return (duration & 0x8000) != 0 ? 0 : duration;
}

}  // namespace

struct Medium::State {
  struct Attached {
    std::string name;
    // Not owned: the radio must stay alive until Detach has returned or the medium is gone.
    Radio* radio;
    uint64_t framesSent = 0;
  };

  std::mutex mutex;  // everything below
  std::map<Port, Attached> radios;
  // Keyed by sender, then receiver, so each direction of a link is set on its own.
  std::map<std::pair<Port, Port>, LinkSettings> links;
  std::map<std::tuple<Port, Port, unsigned, unsigned>, LinkSettings> antennaLinks;
  LinkSettings defaultLink;
  // The drop decisions: drawn from the run seed, started over when the run
  // seed is set again (a new run), unless SeedLoss chose a seed of its own
  // since.
  std::mt19937 random;
  // The all-ones start stands for no seeding yet, so that the first draw seeds from the run.
  uint64_t randomGeneration = ~0ull;
  void SeedFromRun() {
    const uint64_t seed = kernel::SeedFor("air loss");
    std::seed_seq words{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    random.seed(words);
    randomGeneration = kernel::RunSeedGeneration();
  }
  // When the channel is next free for a Transmit: after the airtime, the NAV and a DIFS.
  std::map<unsigned, uint64_t> freeAtUs;  // per centre frequency
  // The last frames put on the air, for HeardAt.
  struct Recent {
    Port from;
    unsigned centreMhz;
    Airing airing;
  };
  static constexpr size_t kRecentKept = 64;
  std::deque<Recent> recent;
  std::vector<uint64_t> scheduled;        // clock ids of pending deliveries
  Port nextPort = 1;
  AirCapture capture;

  // Held while Receive calls run, so Detach can wait for them.
  std::recursive_mutex delivery;

  std::optional<Airing> PutOnAir(Port from, AirFrame frame, std::optional<uint64_t> answered,
                                 const std::shared_ptr<State>& self);
  void Deliver(Port from, const Reception& reception);
  // The settings of the link from `from` to the radio at `to` (mutex held).
  const LinkSettings& LinkOf(Port from, Port to, const Radio* receiver) const;
};

std::optional<Airing> Medium::State::PutOnAir(Port from, AirFrame frame,
                                              std::optional<uint64_t> answered,
                                              const std::shared_ptr<State>& self) {
  std::lock_guard<std::mutex> lock(mutex);
  auto sender = radios.find(from);
  if (sender == radios.end()) return std::nullopt;
  // Radio calls made under the mutex, such as this one, must not call back into the medium, as the
  // mutex is not recursive. A radio with no centre frequency sends nothing.
  const std::optional<unsigned> centre = sender->second.radio->CentreMhz();
  if (!centre) return std::nullopt;
  frame.centreMhz = *centre;
  // The 4 added bytes are the FCS, which the MPDU does not contain but which takes airtime.
  const std::optional<uint32_t> duration =
      PpduDurationUs(static_cast<unsigned>(frame.mpdu.size()) + 4, frame.rate,
                     frame.shortPreamble, frame.centreMhz);
  if (!duration) return std::nullopt;
  if (!IsCckRate(frame.rate) || frame.rate == 2) frame.shortPreamble = false;

  const uint64_t now = NowUs();
  uint64_t& freeAt = freeAtUs[frame.centreMhz];
  Airing airing;
  // A response ignores freeAt, since the frame it answers has usually reserved the channel past
  // that point. It starts a SIFS after that frame: one ending at 1000 us with a SIFS of 10 us is
  // answered at 1010.
  if (answered) {
    airing.startUs = *answered + SifsUs(frame.centreMhz);
  } else {
    airing.startUs = std::max(now, freeAt);
  }
  airing.endUs = airing.startUs + *duration;
  // The maximum keeps a short response from cutting an existing reservation. A frame from 1000 to
  // 1200 with a NAV of 44 and a DIFS of 50 holds the channel until 1294.
  freeAt = std::max(freeAt, airing.endUs + NavUs(frame.mpdu) + DifsUs(frame.centreMhz));
  ++sender->second.framesSent;
  recent.push_back({from, frame.centreMhz, airing});
  if (recent.size() > kRecentKept) recent.pop_front();

  Reception reception;
  reception.fcs = Fcs(frame.mpdu);
  reception.startUs = airing.startUs;
  reception.endUs = airing.endUs;
  // No receiver is known yet, so the capture shows the level over the default link; Deliver sets
  // the real one for each hearer. This must be read before the frame is moved.
  reception.signalDbm = frame.txPowerDbm - static_cast<int>(defaultLink.pathLossDb);
  reception.frame = std::move(frame);
  capture.Write(reception);

  // Weak, so that a pending delivery does not keep the state alive once the medium is gone.
  std::weak_ptr<State> weak = self;
  // The callback needs its own id, which exists only once ScheduleAt has returned, hence the
  // shared cell. It is filled and listed under the mutex, which the callback takes before reading
  // it, so ScheduleAt must not run the callback inline.
  auto id = std::make_shared<uint64_t>(0);
  *id = kernel::Clock::Get().ScheduleAt(
      airing.endUs * kernel::Clock::kMicrosecond, [weak, from, reception, id] {
        std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        {
          std::lock_guard<std::mutex> l(state->mutex);
          auto it = std::find(state->scheduled.begin(), state->scheduled.end(), *id);
          if (it != state->scheduled.end()) state->scheduled.erase(it);
        }
        state->Deliver(from, reception);
      });
  scheduled.push_back(*id);
  return airing;
}

void Medium::State::Deliver(Port from, const Reception& reception) {
  std::lock_guard<std::recursive_mutex> deliveryLock(delivery);
  struct Hearer {
    Radio* radio;
    int signalDbm;
  };
  std::vector<Hearer> hearers;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [port, attached] : radios) {
      if (port == from) continue;
      const std::optional<unsigned> centre = attached.radio->CentreMhz();
      // The tuning counts at the end of the frame, when this runs, not at its start.
      if (!centre || *centre != reception.frame.centreMhz) continue;
      const LinkSettings& settings = LinkOf(from, port, attached.radio);
      const int signal = reception.frame.txPowerDbm - static_cast<int>(settings.pathLossDb);
      if (signal < kSensitivityDbm) continue;
      double loss = settings.lossRate;
      if (settings.noiseFloorDbm) {
        // The larger of the two losses applies; they are not combined.
        loss = std::max(loss, RateLossShare(reception.frame.rate, signal, *settings.noiseFloorDbm));
      }
      // A link without loss draws nothing, so it does not shift the random sequence of the others.
      // Radios are visited in port order, which keeps the draws repeatable.
      if (loss > 0.0) {
        if (randomGeneration != kernel::RunSeedGeneration()) SeedFromRun();
        std::uniform_real_distribution<double> draw(0.0, 1.0);
        // Draws lie in [0, 1), so a loss of 1.0 drops every frame.
        if (draw(random) < loss) continue;
      }
      hearers.push_back({attached.radio, signal});
    }
  }
  for (const Hearer& hearer : hearers) {
    Reception heard = reception;
    heard.signalDbm = hearer.signalDbm;
    hearer.radio->Receive(heard);
  }
}

Medium::Medium() : state_(std::make_shared<State>()) {}

Medium::~Medium() {
  std::vector<uint64_t> pending;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    pending.swap(state_->scheduled);
    state_->radios.clear();
  }
  // Cancelled with the mutex released, so a callback already waiting for it can go on; it then
  // finds no radios. The lock below waits for a delivery still running on another thread.
  for (uint64_t id : pending) kernel::Clock::Get().Cancel(id);
  std::lock_guard<std::recursive_mutex> wait(state_->delivery);
}

Medium::Port Medium::Attach(const std::string& name, Radio& radio) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Numbers count up and are not handed out again after Detach, so link settings left under an old
  // port do not reach a new radio.
  const Port port = state_->nextPort++;
  state_->radios[port] = State::Attached{name, &radio};
  return port;
}

void Medium::Detach(Port port) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->radios.erase(port);
  }
  // A delivery on another thread may have picked this radio before the erase; taking the lock
  // waits until its Receive calls are done. The lock is recursive, so detaching from within
  // Receive does not deadlock.
  std::lock_guard<std::recursive_mutex> wait(state_->delivery);
}

void Medium::SetLink(Port from, Port to, const LinkSettings& settings) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->links[{from, to}] = settings;
}

const LinkSettings& Medium::State::LinkOf(Port from, Port to, const Radio* receiver) const {
  // The antennas are asked for only when some antenna link is set. A sender that detached while
  // its frame was on the air counts as antenna 0. The returned reference is good only while the
  // mutex is held.
  if (!antennaLinks.empty()) {
    auto sender = radios.find(from);
    const unsigned fromAntenna = sender != radios.end() ? sender->second.radio->Antenna() : 0;
    auto byAntenna = antennaLinks.find({from, to, fromAntenna, receiver->Antenna()});
    if (byAntenna != antennaLinks.end()) return byAntenna->second;
  }
  auto link = links.find({from, to});
  return link != links.end() ? link->second : defaultLink;
}

void Medium::SetAntennaLink(Port from, Port to, unsigned fromAntenna, unsigned toAntenna,
                            const LinkSettings& settings) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->antennaLinks[{from, to, fromAntenna, toAntenna}] = settings;
}

void Medium::SetDefaultLink(const LinkSettings& settings) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->defaultLink = settings;
}

void Medium::SeedLoss(uint32_t seed) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->random.seed(seed);
  // Marks the chosen seed as belonging to this run, so Deliver keeps it until the run seed is set
  // again.
  state_->randomGeneration = kernel::RunSeedGeneration();
}

std::optional<Airing> Medium::Transmit(Port from, AirFrame frame) {
  return state_->PutOnAir(from, std::move(frame), std::nullopt, state_);
}

std::optional<Airing> Medium::Respond(Port from, AirFrame frame, uint64_t answeredEndUs) {
  return state_->PutOnAir(from, std::move(frame), answeredEndUs, state_);
}

bool Medium::OpenCapture(const std::string& path, std::string& error) {
  return state_->capture.Open(path, error);
}

std::string Medium::CapturePath() const { return state_->capture.Path(); }

uint64_t Medium::FramesSent(Port port) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->radios.find(port);
  return it == state_->radios.end() ? 0 : it->second.framesSent;
}

std::optional<std::string> Medium::Name(Port port) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->radios.find(port);
  if (it == state_->radios.end()) return std::nullopt;
  return it->second.name;
}

std::optional<Airing> Medium::HeardAt(Port port, uint64_t atUs) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->radios.find(port);
  if (it == state_->radios.end()) return std::nullopt;
  const std::optional<unsigned> centre = it->second.radio->CentreMhz();
  if (!centre) return std::nullopt;
  std::optional<Airing> heard;
  for (const State::Recent& r : state_->recent) {
    // The end is exclusive: a frame from 1000 to 1200 is heard at 1000 but not at 1200. Only the
    // recent frames kept are searched.
    if (r.from == port || r.centreMhz != *centre || r.airing.startUs > atUs || r.airing.endUs <= atUs) continue;
    // Of overlapping frames the one that started last wins.
    if (!heard || r.airing.startUs > heard->startUs) heard = r.airing;
  }
  return heard;
}

uint64_t Medium::EarliestStartUs(Port port) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const uint64_t now = NowUs();
  auto it = state_->radios.find(port);
  if (it == state_->radios.end()) return now;
  const std::optional<unsigned> centre = it->second.radio->CentreMhz();
  if (!centre) return now;
  auto free = state_->freeAtUs.find(*centre);
  return free == state_->freeAtUs.end() ? now : std::max(now, free->second);
}

std::optional<unsigned> ChannelCentreMhz(unsigned channel) {
  if (channel >= 1 && channel <= 13) return 2407 + 5 * channel;
  // Channel 14 is off the 5 MHz grid: the formula above would give 2477.
  if (channel == 14) return 2484;
  if (channel >= 34 && channel <= 165) return 5000 + 5 * channel;
  return std::nullopt;
}

}  // namespace machine::air
