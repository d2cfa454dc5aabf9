// The beacon engine: TBTTs on the chip's TSF, the beacon-due interrupt,
// the beacon from the beacon ring on the air, the IBSS's random delay and
// its TSF synchronisation.
#include "machine/transmit/chip_beacon_engine.h"

#include <mutex>
#include <random>
#include <vector>

#include "machine/card/adapter_card.h"
#include "machine/air/ciphers/frame_ciphers.h"
#include "machine/air/peers/peer_script.h"
#include "machine/air/medium/phy_timing.h"
#include "machine/chip/chip_registers.h"
#include "machine/transmit/chip_transmitter.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/clock/run_seed.h"

namespace machine {

namespace {

using kernel::Clock;

constexpr uint32_t kDescriptorBytes = 32;
constexpr uint32_t kOwn = 1u << 31;
constexpr uint32_t kLengthMask = 0xFFF;
constexpr unsigned kRateShift = 24;
constexpr uint8_t kBeaconFrameControl = 0x80;
constexpr size_t kTimestampOffset = 24;
constexpr size_t kAddress3Offset = 16;
constexpr uint64_t kTuUs = 1024;

uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// aCWmin: 31 slots for DSSS and ERP at 2.4 GHz, 15 for OFDM at 5 GHz.
unsigned CwMin(unsigned centreMhz) { return air::Is24GHz(centreMhz) ? 31 : 15; }

}  // namespace

struct ChipBeaconEngine::State : std::enable_shared_from_this<State> {
  State(AdapterCard& c, air::Medium& m, air::Medium::Port p, Tuning t)
      : card(c), medium(m), port(p), tuning(std::move(t)) {
    random.seed(kernel::SeedFor("chip beacon engine"));
  }

  AdapterCard& card;
  air::Medium& medium;
  const air::Medium::Port port;
  const Tuning tuning;

  // Everything below. Taken after the card's lock (a register write calls
  // Reschedule), never before it.
  mutable std::mutex mutex;
  std::mt19937_64 random;
  // The schedule the timers follow: the network kind, the period and the
  // TSF offset they were set for (period 0: none).
  uint8_t kind = 0;
  uint64_t periodUs = 0;
  int64_t offsetUs = 0;
  uint64_t dueTimer = 0;
  uint64_t sendTimer = 0;
  bool contending = false;  // an IBSS TBTT's delay is running
  bool heardOwnIbss = false;  // a beacon of the IBSS arrived during it
  uint64_t sent = 0;
  uint64_t yielded = 0;

  uint8_t Kind() const {
    return static_cast<uint8_t>(card.Chip().Stored(chip::kRegNetworkType) & chip::kNetworkKindMask);
  }
  bool Beaconing(uint8_t k) const { return k == chip::kNetworkKindIbss || k == chip::kNetworkKindAccessPoint; }

  air::MacAddress Bssid() const {
    const uint32_t low = card.Chip().Stored(chip::kRegBssid0);
    const uint32_t high = card.Chip().Stored(chip::kRegBssid2);
    return {uint8_t(low), uint8_t(low >> 8), uint8_t(high), uint8_t(high >> 8), uint8_t(high >> 16),
            uint8_t(high >> 24)};
  }

  // The registers changed: the timers follow the TBTTs they name now.
  void Reschedule() {
    std::lock_guard<std::mutex> lock(mutex);
    ChipModel& chip = card.Chip();
    const uint8_t k = Kind();
    const uint64_t period = Beaconing(k) ? uint64_t{chip.Stored(chip::kRegBeaconInterval)} * kTuUs : 0;
    const int64_t offset = chip.TsfOffsetUs();
    if (k == kind && period == periodUs && offset == offsetUs) return;
    kind = k;
    periodUs = period;
    offsetUs = offset;
    Clock::Get().Cancel(dueTimer);
    Clock::Get().Cancel(sendTimer);
    dueTimer = sendTimer = 0;
    contending = false;
    if (period == 0) return;
    // The next TBTT whose due moment is still ahead.
    const uint64_t now = NowUs();
    const uint64_t tsf = chip.TsfAt(now);
    uint64_t tbtt = (tsf / period + 1) * period;
    while (tbtt - tsf <= kBeaconDueLeadUs) tbtt += period;
    const uint64_t dueAt = now + (tbtt - tsf) - kBeaconDueLeadUs;
    std::weak_ptr<State> weak = shared_from_this();
    dueTimer = Clock::Get().ScheduleAt(
        dueAt * Clock::kMicrosecond,
        [weak] {
          if (auto s = weak.lock()) s->Due();
        },
        period * Clock::kMicrosecond);
  }

  // One TU before a TBTT.
  void Due() {
    if (card.Removed() || card.InLowPower()) return;
    card.RaiseInterrupt(chip::kInterruptBeaconDue);
    // The radio's channel, like the card, read outside the engine's lock.
    const unsigned mhz = tuning().value_or(2412);
    std::lock_guard<std::mutex> lock(mutex);
    if (periodUs == 0) return;
    uint64_t delayUs = kBeaconDueLeadUs;
    if (kind == chip::kNetworkKindIbss) {
      std::uniform_int_distribution<unsigned> slots(0, 2 * CwMin(mhz));
      delayUs += uint64_t{slots(random)} * air::SlotUs(mhz);
      contending = true;
      heardOwnIbss = false;
    }
    ScheduleSend(NowUs() + delayUs);
  }

  void ScheduleSend(uint64_t atUs) {
    std::weak_ptr<State> weak = shared_from_this();
    Clock::Get().Cancel(sendTimer);
    sendTimer = Clock::Get().ScheduleAt(atUs * Clock::kMicrosecond, [weak] {
      if (auto s = weak.lock()) s->Send();
    });
  }

  // The beacon of the ring on the air, unless the IBSS had its beacon.
  void Send() {
    // The card is read before the engine's lock is taken: a register write
    // holds the card's lock while the timing listener takes the engine's
    // (Reschedule, a soft reset among them), so the engine never waits for
    // the card's lock while it holds its own.
    std::optional<air::AirFrame> beacon = ReadBeacon();
    std::optional<air::AirFrame> frame;
    {
      std::lock_guard<std::mutex> lock(mutex);
      sendTimer = 0;
      if (periodUs == 0) return;
      const bool ibss = kind == chip::kNetworkKindIbss;
      if (ibss && heardOwnIbss) {
        contending = false;
        ++yielded;
      } else {
        // The delay does not run while the air is busy: go on once it is
        // free, by when a beacon on the air has been heard.
        const uint64_t freeUs = medium.EarliestStartUs(port);
        if (freeUs > NowUs()) {
          ScheduleSend(freeUs);
          return;
        }
        contending = false;
        frame = std::move(beacon);
        if (!frame) return;
        air::StampTimestamp(*frame, card.Chip().TsfAt(NowUs()));
        ++sent;
      }
    }
    if (!frame) {
      card.RaiseInterrupt(chip::kInterruptOtherBeacon);
      return;
    }
    const std::optional<air::Airing> airing = medium.Transmit(port, std::move(*frame));
    if (!airing) return;
    std::weak_ptr<State> weak = shared_from_this();
    Clock::Get().ScheduleAt(airing->endUs * Clock::kMicrosecond, [weak] {
      if (auto s = weak.lock()) s->card.RaiseInterrupt(chip::kInterruptOwnBeaconSent);
    });
  }

  // The frame of the beacon ring's first descriptor, when the chip owns it.
  // Takes the card's lock: never called with the engine's held.
  std::optional<air::AirFrame> ReadBeacon() {
    kernel::PhysicalMemory* memory = card.Memory();
    const uint32_t ring = card.Chip().Stored(chip::kRegBeaconRing);
    if (memory == nullptr || ring == 0 || card.Removed() || card.InLowPower()) return std::nullopt;
    uint8_t d[kDescriptorBytes];
    if (!memory->Read(ring, d, sizeof d)) return std::nullopt;
    const uint32_t word0 = Le32(d);
    const uint32_t length = word0 & kLengthMask;
    if ((word0 & kOwn) == 0 || length < kTimestampOffset + 8) return std::nullopt;
    air::AirFrame f;
    f.mpdu.resize(length);
    if (!memory->Read(Le32(d + 8), f.mpdu.data(), length)) return std::nullopt;
    f.rate = RateOfCode((word0 >> kRateShift) & 0xF);
    return f;
  }

  void Heard(const air::Reception& r) {
    const std::vector<uint8_t>& m = r.frame.mpdu;
    if (m.size() < kTimestampOffset + 8 || (m[0] & 0xFC) != kBeaconFrameControl) return;
    if (air::FrameCrc32(m) != r.fcs) return;
    std::optional<int64_t> adopt;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (kind != chip::kNetworkKindIbss) return;
      const air::MacAddress bssid = Bssid();
      if (!std::equal(bssid.begin(), bssid.end(), m.begin() + kAddress3Offset)) return;
      if (contending) heardOwnIbss = true;
      // The sender's TSF now: its timestamp and the time since the
      // timestamp's first bit left.
      const uint64_t now = NowUs();
      const uint64_t stampedAt =
          r.startUs + air::FirstBitOfByteUs(r.frame.rate, r.frame.shortPreamble, kTimestampOffset);
      const uint64_t theirs = Le64(m.data() + kTimestampOffset) + (now - stampedAt);
      if (theirs > card.Chip().TsfAt(now)) adopt = static_cast<int64_t>(theirs) - static_cast<int64_t>(now);
    }
    if (adopt) card.Chip().SetTsfOffsetUs(*adopt);
  }
};

ChipBeaconEngine::ChipBeaconEngine(AdapterCard& card, air::Medium& medium, air::Medium::Port port,
                                   Tuning tuning)
    : state_(std::make_shared<State>(card, medium, port, std::move(tuning))) {
  std::weak_ptr<State> weak = state_;
  card.Chip().SetBeaconTimingListener([weak] {
    if (auto s = weak.lock()) s->Reschedule();
  });
  state_->Reschedule();
}

ChipBeaconEngine::~ChipBeaconEngine() {
  state_->card.Chip().SetBeaconTimingListener(nullptr);
  std::lock_guard<std::mutex> lock(state_->mutex);
  Clock::Get().Cancel(state_->dueTimer);
  Clock::Get().Cancel(state_->sendTimer);
}

void ChipBeaconEngine::Heard(const air::Reception& reception) { state_->Heard(reception); }

uint64_t ChipBeaconEngine::BeaconsSent() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->sent;
}

uint64_t ChipBeaconEngine::BeaconsYielded() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->yielded;
}

}  // namespace machine
