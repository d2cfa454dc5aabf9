// The transmit engine: ring walk by DMA, gather, protection, ACK wait and
// retries on the air, status write-back and the transmit interrupts.
#include "machine/transmit/chip_transmitter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "machine/card/adapter_card.h"
#include "machine/air/medium/phy_timing.h"
#include "machine/air/medium/rf_tuning.h"
#include "machine/chip/chip_registers.h"
#include "machine/cipher/key_table_cipher.h"
#include "platform/kernel/clock/clock.h"

namespace machine {

namespace {

using kernel::Clock;

constexpr uint32_t kDescriptorBytes = 32;
constexpr uint32_t kOwn = 1u << 31;
constexpr uint32_t kFirstSegment = 1u << 29;
constexpr uint32_t kLastSegment = 1u << 28;
constexpr uint32_t kProtect = 1u << 23;
constexpr uint32_t kCtsToSelf = 1u << 18;
constexpr uint32_t kShortPreamble = 1u << 16;
// The bit has two meanings: at hand-over a clear bit asks TakeFrame for encryption, and at
// write-back Finish sets it on the last descriptor to report success.
constexpr uint32_t kSucceeded = 1u << 15;
constexpr unsigned kMaxTrain = 64;  // descriptors of one frame, at most a ring
constexpr uint8_t kTxControlRetryFromDescriptor = 1u << 1;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Rounds down to whole microseconds, so a step scheduled at this time can be due slightly before
// the clock's exact now.
uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }

}  // namespace

unsigned RateOfCode(unsigned code) {
  // Rates of the hardware rate codes (500 kb/s units).
  constexpr std::array<unsigned, 12> kRateOfCode = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108};
  // The descriptor field has four bits, so codes 12 to 15 can arrive and must not index past the
  // table. Code 6, for example, gives 24, which is 12 Mb/s.
  return code < kRateOfCode.size() ? kRateOfCode[code] : 4;
}

// Everything that outlives one call sits here, under a shared_ptr that clock callbacks hold only
// weakly. A frame runs through Polled, Step, TakeFrame, Attempt, SendData, WaitFor and Timeout,
// with Timeout going back to Attempt for a retry, and ends in Finish, which schedules the next
// Step. At most one frame is in work: while `frame` is set, Step takes no other.
struct ChipTransmitter::State : air::Radio {
  State(AdapterCard& c, air::Medium& m) : card(c), medium(m) {}

  struct Frame {
    unsigned ring = 0;
    std::vector<uint32_t> descriptors;  // physical addresses, in order
    std::vector<uint8_t> mpdu;
    unsigned rate = 2;
    bool shortPreamble = false;
    bool unicast = false;
    bool protect = false;
    bool ctsToSelf = false;
    unsigned protectRate = 2;
    uint16_t protectNav = 0;
    unsigned retryLimit = kDefaultRetryLimit;
    unsigned retries = 0;
    bool encrypt = false;        // the descriptor asks the key table to encrypt
    bool cipherFailed = false;   // no key served it: the frame is not sent
  };
  // What the pending timeout stands for. kNothing while a frame is in work means no answer is
  // expected, so the timeout marks the end of a group frame and counts as success.
  enum class Waiting { kNothing, kCts, kAck };

  AdapterCard& card;
  air::Medium& medium;
  Tuning tuning;
  air::Medium::Port port = 0;
  bool ownPort = false;  // attached by the engine, detached when it goes
  std::atomic<unsigned> tunedMhz{0};  // 0: not tuned

  std::mutex mutex;  // everything below
  bool leaveOwnSet = false;
  bool txEnabled = false;
  std::array<uint8_t, 6> address{};
  uint8_t txControl = 0;
  unsigned pending = 0;  // rings polled: bit 0 low, 1 normal, 2 high
  std::array<uint32_t, 3> base{};
  // Physical address of the next descriptor to read in each ring; 0 means the ring has no place to
  // read from.
  std::array<uint32_t, 3> position{};
  unsigned softResets = 0;
  bool hung = false;  // takes no frame until the next soft reset the engine sees
  std::optional<Frame> frame;
  Waiting waiting = Waiting::kNothing;
  // Receive only records the answer here; Timeout judges it when the wait ends.
  bool answered = false;
  uint64_t answerEndUs = 0;
  uint64_t attempt = 0;  // numbers each wait, so a stale timeout is ignored
  // The wait's end and the response PHY's receive-start delay: a reception
  // that started early enough to be indicated by then is waited for.
  uint64_t timeoutUs = 0;
  uint32_t rxStartDelayUs = 0;
  uint64_t sent = 0;
  uint64_t failed = 0;

  // Takes no mutex, because Attempt and SendData call the medium while holding it, and a call back
  // to this method on that thread could not lock it again. That is why tunedMhz is atomic.
  std::optional<unsigned> CentreMhz() const override {
    const unsigned mhz = tunedMhz.load();
    return mhz == 0 ? std::nullopt : std::optional<unsigned>(mhz);
  }
  void Receive(const air::Reception& reception) override;

  // Called with the card's bus lock held, from the register write.
  void Polled(uint8_t value, const std::shared_ptr<State>& self);
  void ScheduleStep(const std::shared_ptr<State>& self, uint64_t atUs);
  void Step(const std::shared_ptr<State>& self);
  std::optional<Frame> TakeFrame(unsigned ring);
  void Attempt(const std::shared_ptr<State>& self);
  void SendData(const std::shared_ptr<State>& self, std::optional<uint64_t> afterUs);
  void WaitFor(Waiting what, uint64_t untilUs, const std::shared_ptr<State>& self, uint32_t rxStartDelay = 0);
  void ScheduleTimeout(uint64_t number, uint64_t atUs, const std::shared_ptr<State>& self);
  void Timeout(uint64_t forAttempt, const std::shared_ptr<State>& self);
  void Finish(bool ok, const std::shared_ptr<State>& self);
};

// Takes a snapshot of the registers the engine works from. Step and TakeFrame use these copies for
// the enable bit, address, TX control and ring bases, so a change of those registers counts only
// from the next poll.
void ChipTransmitter::State::Polled(uint8_t value, const std::shared_ptr<State>& self) {
  ChipModel& chip = card.Chip();
  tunedMhz = tuning().value_or(0);
  std::lock_guard<std::mutex> lock(mutex);
  txEnabled = (chip.Stored(chip::kRegCommand) & chip::kCommandTxEnable) != 0;
  const uint32_t a0 = chip.Stored(chip::kRegMacAddress0);
  const uint32_t a4 = chip.Stored(chip::kRegMacAddress4);
  address = {uint8_t(a0), uint8_t(a0 >> 8), uint8_t(a0 >> 16), uint8_t(a0 >> 24), uint8_t(a4),
             uint8_t(a4 >> 8)};
  txControl = static_cast<uint8_t>(chip.Stored(chip::kRegTxControl));
  const uint32_t bases[3] = {chip.Stored(chip::kRegTxLowRing), chip.Stored(chip::kRegTxNormalRing),
                             chip.Stored(chip::kRegTxHighRing)};
  // Resets are noticed by comparing counts at a poll, so a hung engine recovers at the first poll
  // after the reset, not at the reset itself.
  const bool reset = chip.SoftResets() != softResets;
  softResets = chip.SoftResets();
  if (reset) hung = false;
  for (unsigned ring = 0; ring < 3; ++ring) {
    // An unchanged base must keep its position, or each poll would start again at descriptors
    // already sent.
    if (reset || bases[ring] != base[ring]) position[ring] = bases[ring];
    base[ring] = bases[ring];
  }
  // Moves poll bits 4-6 to bits 0-2: 0x40 becomes 4, the high ring. The bits are added, so an
  // earlier request still waiting is kept.
  pending |= (value >> 4) & 7;
  // Step locks the mutex held here, so it is left to the clock rather than called. With a frame in
  // work no step is needed, as Finish schedules one and the pending bit stays set.
  if (!frame) ScheduleStep(self, NowUs());
}

// The callback holds a weak pointer, so a step still queued when the engine is destroyed does
// nothing.
void ChipTransmitter::State::ScheduleStep(const std::shared_ptr<State>& self, uint64_t atUs) {
  std::weak_ptr<State> weak = self;
  Clock::Get().ScheduleAt(atUs * Clock::kMicrosecond, [weak] {
    if (auto s = weak.lock()) s->Step(s);
  });
}

// Gathers one frame from the ring; the mutex must be held. An empty result means nothing can be
// taken now and leaves the position alone, so a train only partly handed over is read again from
// its first descriptor at a later poll.
std::optional<ChipTransmitter::State::Frame> ChipTransmitter::State::TakeFrame(unsigned ring) {
  kernel::PhysicalMemory* memory = card.Memory();
  if (memory == nullptr || position[ring] == 0) return std::nullopt;
  Frame f;
  f.ring = ring;
  uint32_t at = position[ring];
  uint32_t frameLength = 0;
  for (unsigned n = 0; n < kMaxTrain; ++n) {
    uint8_t d[kDescriptorBytes];
    if (!memory->Read(at, d, sizeof d)) return std::nullopt;
    const uint32_t word0 = Le32(d);
    if ((word0 & kOwn) == 0) return std::nullopt;  // not (yet) handed over
    if (n == 0) {
      if ((word0 & kFirstSegment) == 0) {
        // A stray descriptor: not a frame's start. Pass it by.
        f.descriptors.push_back(at);
        // Stepping over the descriptor keeps the ring from sticking on it. The result has one
        // descriptor and no bytes, which Step recognises and gives back as failed.
        position[ring] = Le32(d + 16);
        return f;
      }
      frameLength = word0 & 0xFFF;
      f.rate = RateOfCode((word0 >> 24) & 0xF);
      f.shortPreamble = (word0 & kShortPreamble) != 0;
      f.protect = (word0 & kProtect) != 0;
      f.ctsToSelf = (word0 & kCtsToSelf) != 0;
      f.protectRate = RateOfCode((word0 >> 19) & 0xF);
      f.protectNav = Le16(d + 4);
      f.encrypt = (word0 & kSucceeded) == 0;  // on hand-over: bit 15 clear asks for encryption
      // Byte 21 can be 0, which means one try and no retry.
      if ((txControl & kTxControlRetryFromDescriptor) != 0) f.retryLimit = d[21];
    }
    f.descriptors.push_back(at);
    const uint32_t segment = Le32(d + 8);
    const uint32_t length = Le32(d + 12) & 0xFFF;
    const size_t old = f.mpdu.size();
    f.mpdu.resize(old + length);
    if (length != 0 && !memory->Read(segment, f.mpdu.data() + old, length)) return std::nullopt;
    at = Le32(d + 16);
    if ((word0 & kLastSegment) != 0) break;
    // Ends the walk when the links never reach a last segment, for instance because they form a
    // loop.
    if (n + 1 == kMaxTrain) return std::nullopt;
  }
  // The first descriptor's frame length caps what the segments supplied: with a length of 100 and
  // segments of 104 bytes in total, the last 4 are dropped. A shorter total is not padded.
  if (f.mpdu.size() > frameLength) f.mpdu.resize(frameLength);
  // Bit 0 of the receiver address's first byte marks a group address, so FF is group and 00 is
  // unicast. The size check also guarantees Attempt the six address bytes it copies into an RTS.
  f.unicast = f.mpdu.size() >= 10 && (f.mpdu[4] & 1) == 0;
  // Encryption happens once, when the frame is taken, so each retry sends the same encrypted
  // bytes.
  if (f.encrypt) {
    ChipModel& chip = card.Chip();
    const uint8_t security = static_cast<uint8_t>(chip.StoredOnPage(0, chip::kRegSecurityConfig));
    f.cipherFailed = KeyTableEncrypt(chip.Keys(), security, f.mpdu) == HardwareCipher::kFailed;
  }
  // Moves on only once the whole train has been read; the earlier failure returns rely on this.
  position[ring] = at;
  return f;
}

void ChipTransmitter::State::Step(const std::shared_ptr<State>& self) {
  std::unique_lock<std::mutex> lock(mutex);
  if (frame || !txEnabled || hung) return;
  // Each step starts again at the high ring, so a high frame polled while a low one was on the air
  // goes before the next low one.
  for (unsigned ring : {2u, 1u, 0u}) {
    while ((pending & (1u << ring)) != 0) {
      std::optional<Frame> f = TakeFrame(ring);
      if (!f) {
        // The ring ran dry or could not be read, so it is left until the driver polls it again.
        pending &= ~(1u << ring);
        break;
      }
      if ((f->mpdu.empty() && f->descriptors.size() == 1) || f->cipherFailed) {
        // Not a frame, or one the key table could not encrypt: give the
        // descriptors back as failed, nothing sent.
        frame = std::move(f);
        // Finish locks the mutex itself. `frame` is already set, so no other step can take a frame
        // in between.
        lock.unlock();
        Finish(false, self);
        return;
      }
      frame = std::move(f);
      Attempt(self);
      return;
    }
  }
}

// Makes one try, starting with its protection frame if asked; retries come back here, so an RTS or
// CTS-to-self is repeated too. The mutex must be held and `frame` set.
void ChipTransmitter::State::Attempt(const std::shared_ptr<State>& self) {
  Frame& f = *frame;
  if (f.protect && f.unicast && !f.ctsToSelf) {
    // RTS: frame control B4 00, the NAV, the receiver, ourselves.
    air::AirFrame rts;
    rts.mpdu = {0xB4, 0x00, uint8_t(f.protectNav), uint8_t(f.protectNav >> 8)};
    rts.mpdu.insert(rts.mpdu.end(), f.mpdu.begin() + 4, f.mpdu.begin() + 10);
    rts.mpdu.insert(rts.mpdu.end(), address.begin(), address.end());
    rts.rate = f.protectRate;
    rts.shortPreamble = f.shortPreamble;
    const std::optional<air::Airing> a = medium.Transmit(port, rts);
    // Nothing was sent, so the wait ends at once and Timeout counts the try like an unanswered
    // one.
    if (!a) return WaitFor(Waiting::kCts, NowUs(), self);
    const unsigned ctsRate = air::ResponseRate(f.protectRate);
    return WaitFor(Waiting::kCts, a->endUs + air::ResponseTimeoutUs(ctsRate, f.shortPreamble, tunedMhz.load()),
                   self, air::RxStartDelayUs(ctsRate, f.shortPreamble));
  }
  if (f.protect && f.ctsToSelf) {
    // CTS-to-self: frame control C4 00, the NAV, ourselves as receiver.
    air::AirFrame cts;
    cts.mpdu = {0xC4, 0x00, uint8_t(f.protectNav), uint8_t(f.protectNav >> 8)};
    cts.mpdu.insert(cts.mpdu.end(), address.begin(), address.end());
    cts.rate = f.protectRate;
    cts.shortPreamble = f.shortPreamble;
    const std::optional<air::Airing> a = medium.Transmit(port, cts);
    // The data follows the end of the CTS-to-self without waiting for an answer. If the CTS could
    // not be sent, the data goes out below through ordinary access.
    if (a) return SendData(self, a->endUs);
  }
  SendData(self, std::nullopt);
}

void ChipTransmitter::State::SendData(const std::shared_ptr<State>& self,
                                      std::optional<uint64_t> afterUs) {
  Frame& f = *frame;
  air::AirFrame data;
  data.mpdu = f.mpdu;
  // Set on the copy only; the gathered frame stays as the driver supplied it or the key table
  // encrypted it.
  if (f.retries > 0 && data.mpdu.size() >= 2) data.mpdu[1] |= 0x08;  // Retry
  data.rate = f.rate;
  data.shortPreamble = f.shortPreamble;
  const std::optional<air::Airing> a =
      afterUs ? medium.Respond(port, data, *afterUs) : medium.Transmit(port, data);
  // Waiting for an ACK even for a group frame makes Timeout retry it; kNothing would report it as
  // sent.
  if (!a) return WaitFor(Waiting::kAck, NowUs(), self);  // nothing went out: a failed try
  if (!f.unicast) return WaitFor(Waiting::kNothing, a->endUs, self);
  const unsigned ackRate = air::ResponseRate(f.rate);
  WaitFor(Waiting::kAck, a->endUs + air::ResponseTimeoutUs(ackRate, f.shortPreamble, tunedMhz.load()), self,
          air::RxStartDelayUs(ackRate, f.shortPreamble));
}

void ChipTransmitter::State::WaitFor(Waiting what, uint64_t untilUs, const std::shared_ptr<State>& self,
                                     uint32_t rxStartDelay) {
  waiting = what;
  answered = false;
  rxStartDelayUs = rxStartDelay;
  // The new number makes timeouts of earlier waits stale, so they return without touching this
  // one.
  ScheduleTimeout(++attempt, untilUs, self);
}

// Keeps the wait's number and its `answered` flag, so Timeout can use it to lengthen a running
// wait. WaitFor would clear an answer already recorded.
void ChipTransmitter::State::ScheduleTimeout(uint64_t number, uint64_t atUs, const std::shared_ptr<State>& self) {
  timeoutUs = atUs;
  std::weak_ptr<State> weak = self;
  Clock::Get().ScheduleAt(atUs * Clock::kMicrosecond, [weak, number] {
    if (auto s = weak.lock()) s->Timeout(number, s);
  });
}

// Locks the mutex that SendData holds across its medium calls, so it must not be reached from
// inside one of them on the same thread.
void ChipTransmitter::State::Receive(const air::Reception& reception) {
  const std::vector<uint8_t>& m = reception.frame.mpdu;
  if (m.size() < 10) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (!std::equal(address.begin(), address.end(), m.begin() + 4)) return;
  // An ACK or CTS names only its receiver, so a match rests on our address and the kind awaited.
  // One that comes outside such a wait is ignored.
  if ((waiting == Waiting::kAck && m[0] == 0xD4) || (waiting == Waiting::kCts && m[0] == 0xC4)) {
    answered = true;
    answerEndUs = reception.endUs;
  }
}

// Runs at the end of each wait and decides between success, data after a CTS, a longer wait,
// another try and failure.
void ChipTransmitter::State::Timeout(uint64_t forAttempt, const std::shared_ptr<State>& self) {
  std::unique_lock<std::mutex> lock(mutex);
  if (forAttempt != attempt || !frame) return;
  const Waiting what = waiting;
  waiting = Waiting::kNothing;
  if (what == Waiting::kNothing) {
    // Finish locks this mutex, which is not recursive, so it must be released first.
    lock.unlock();
    return Finish(true, self);
  }
  if (answered && what == Waiting::kCts) return SendData(self, answerEndUs);
  if (answered) {
    lock.unlock();
    return Finish(true, self);
  }
  // A frame whose reception had started when the time ran out is taken in
  // to its end before the answer is judged (it is heard at its end, and
  // the clock runs that first).
  if (timeoutUs >= rxStartDelayUs) {
    // Looks back by the receive-start delay, because a reception is indicated only that long after
    // it begins. One that began later than this does not prolong the wait.
    const std::optional<air::Airing> heard = medium.HeardAt(port, timeoutUs - rxStartDelayUs);
    // A reception that ended by the timeout has nothing more to bring, so only one that runs past
    // it is worth waiting for.
    if (heard && heard->endUs > timeoutUs) {
      waiting = what;
      return ScheduleTimeout(forAttempt, heard->endUs, self);
    }
  }
  // The limit counts retries, not tries: with 7, a frame goes out up to eight times before it
  // fails.
  if (frame->retries >= frame->retryLimit) {
    lock.unlock();
    return Finish(false, self);
  }
  ++frame->retries;
  Attempt(self);
}

// Closes the frame: counts it, writes its descriptors back, raises the interrupt and schedules the
// next step. Call it without the mutex.
void ChipTransmitter::State::Finish(bool ok, const std::shared_ptr<State>& self) {
  std::optional<Frame> done;
  bool keepOwn = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = std::move(frame);
    // A moved-from optional still holds a value, so without the reset Step would see a frame in
    // work and take no more.
    frame.reset();
    keepOwn = leaveOwnSet;
    ++(ok ? sent : failed);
  }
  if (!done) return;
  if (kernel::PhysicalMemory* memory = card.Memory()) {
    for (size_t i = 0; i < done->descriptors.size(); ++i) {
      uint8_t w[4];
      // The word is read afresh so that the bits not changed here go back as they stand in memory.
      if (!memory->Read(done->descriptors[i], w, sizeof w)) continue;
      uint32_t word0 = Le32(w);
      if (!keepOwn) word0 &= ~kOwn;
      if (i + 1 == done->descriptors.size()) {
        // The retry count replaces the low byte of the length. With two retries and success,
        // 0xB0008064 becomes 0x30008002: OWN cleared, segment bits kept, bit 15 set.
        word0 = (word0 & ~(0xFFu | kSucceeded)) | std::min(done->retries, 0xFFu) |
                (ok ? kSucceeded : 0);
      }
      const uint8_t out[4] = {uint8_t(word0), uint8_t(word0 >> 8), uint8_t(word0 >> 16),
                              uint8_t(word0 >> 24)};
      (void)memory->Write(done->descriptors[i], out, sizeof out);
    }
  }
  // Raised after the write-back, so a driver that looks at the ring on this interrupt finds the
  // result there.
  card.RaiseInterrupt(ok ? kInterruptTxDone : kInterruptTxFailed);
  // Carries on with the polled rings without a new poll, until Step finds nothing to take and
  // clears their pending bits.
  ScheduleStep(self, NowUs());
}

ChipTransmitter::ChipTransmitter(AdapterCard& card, air::Medium& medium, const std::string& name,
                                 Tuning tuning)
    : ChipTransmitter(card, medium, air::Medium::Port{0}, std::move(tuning)) {
  // Attached only after the delegated constructor has set tunedMhz, so the medium can ask for the
  // centre frequency at once.
  state_->port = medium.Attach(name, *state_);
  state_->ownPort = true;
}

// Keeps references to the card and the medium, so both must outlive the engine; the destructor
// uses them too.
ChipTransmitter::ChipTransmitter(AdapterCard& card, air::Medium& medium, air::Medium::Port port,
                                 Tuning tuning)
    : state_(std::make_shared<State>(card, medium)) {
  if (!tuning) {
    tuning = [&card]() -> std::optional<unsigned> {
      RfModel* rf = card.Rf();
      return rf != nullptr ? air::TunedCentreMhz(*rf) : std::nullopt;
    };
  }
  state_->tuning = std::move(tuning);
  state_->tunedMhz = state_->tuning().value_or(0);
  state_->port = port;
  std::weak_ptr<State> weak = state_;
  // The weak pointer keeps the card's listener from prolonging the state's life.
  card.Chip().SetTxPollListener([weak](uint8_t value) {
    if (auto s = weak.lock()) s->Polled(value, s);
  });
}

ChipTransmitter::~ChipTransmitter() {
  state_->card.Chip().SetTxPollListener(nullptr);
  if (state_->ownPort) state_->medium.Detach(state_->port);
}

void ChipTransmitter::Heard(const air::Reception& reception) { state_->Receive(reception); }

// Read when a frame finishes, so it also applies to one already on the air.
void ChipTransmitter::LeaveOwnSet(bool on) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->leaveOwnSet = on;
}

// Only Step looks at this flag, so a frame in work still runs through its retries. Polls made
// meanwhile are remembered in `pending`.
void ChipTransmitter::HangUntilReset() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->hung = true;
}

air::Medium::Port ChipTransmitter::Port() const { return state_->port; }

uint64_t ChipTransmitter::FramesSent() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->sent;
}

// Also counts stray descriptors and frames the key table could not encrypt, since Step passes both
// to Finish as failures.
uint64_t ChipTransmitter::FramesFailed() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->failed;
}

}  // namespace machine
