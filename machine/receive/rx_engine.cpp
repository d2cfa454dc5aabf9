// The receive engine of the chip (see rx_engine.h).
#include "machine/receive/rx_engine.h"

#include "machine/receive/rx_filter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/card/adapter_card.h"
#include "machine/air/medium/control_response.h"
#include "machine/chip/chip_registers.h"
#include "machine/cipher/key_table_cipher.h"
#include "machine/receive/wake_logic.h"

namespace machine {

namespace {

constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kMaxDescriptors = 1024;  // an end-of-ring bit must come before this

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The rates of the hardware rate index (500 kb/s units), as the signal
// word's rate code and the rate registers number them.
constexpr unsigned kRates[] = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108};
constexpr unsigned kRateCount = sizeof kRates / sizeof kRates[0];

// The rate code of the signal word.
unsigned RateCode(unsigned rate) {
  for (unsigned i = 0; i < kRateCount; ++i) {
    if (kRates[i] == rate) return i;
  }
  return 0;
}

// The level heard as a reading 0-100: -92 dBm (the sensitivity) reads 0,
// -20 dBm and above read 100.
int Percent(int dbm) { return std::clamp((dbm + 92) * 100 / 72, 0, 100); }

// The AGC gain field's range and the LNA byte of the two gain stages.
constexpr int kAgcWrap = 64;
constexpr int kAgcWrapLimit = 29;
constexpr uint32_t kLnaHighGain = 0x20;
constexpr uint32_t kLnaLowGain = 0x7F;

bool IsBroadcast(const uint8_t* a) {
  return std::all_of(a, a + 6, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

uint32_t RxSignalWord(unsigned rfType, int signalDbm, unsigned rate) {
  const int s = Percent(signalDbm);
  const unsigned code = RateCode(rate);
  const bool ofdm = code >= 4;
  uint32_t rssi = 0x7F, agc = 0;
  switch (rfType) {
    case 8:  // the Maxim front end reads its level in the RSSI byte
      rssi = static_cast<uint32_t>(62 + (s * 65 + 74) / 75);
      if (s == 0) rssi = 62;
      rssi = std::min<uint32_t>(rssi, 0x7F);
      break;
    case 9:
    case 11: {
      // The gain the AGC settles at falls as the level rises. The AGC
      // byte's gain field (bits 1-6) holds six bits: a gain of 64 and
      // above is reported as the gain less 64 with the LNA byte low (the
      // low-noise amplifier's high-gain stage in use), the highest gain
      // the pair can tell apart being 64 + 29.
      int a = ofdm ? 90 - s * 65 / 100 : 95 - s * 65 / 100;
      if (a >= kAgcWrap) {
        a = std::min(a, kAgcWrap + kAgcWrapLimit) - kAgcWrap;
        rssi = kLnaHighGain;
      } else {
        rssi = kLnaLowGain;
      }
      agc = static_cast<uint32_t>(a) << 1;
      break;
    }
    case 10: {
      const int v = ofdm ? 10 + s * 60 / 100 : 9 + s * 53 / 100;
      agc = static_cast<uint32_t>(v + 1) & 0x7E;
      break;
    }
    default:
      break;
  }
  // Quality: 0 at the best, 64 and above at the worst.
  const uint32_t quality = static_cast<uint32_t>(64 - s * 64 / 100);
  return quality | rssi << 8 | agc << 16 | code << 28;
}

namespace {

// The rates the chip's own ACKs and CTSs may take, marked basic (bit 7):
// those of the basic-rate register (0x2C, one bit per rate index) between
// the lowest and highest index of the response-rate register (0x34: low
// nibble the lowest, high nibble the highest). The response to a frame is
// then the highest of them of the frame's modulation not above its rate;
// with none, the highest mandatory rate of that modulation not above it.
std::vector<uint8_t> ResponseRates(ChipModel& chip) {
  const uint32_t bitmap = chip.Stored(chip::kRegBasicRates);
  const uint32_t range = chip.Stored(chip::kRegResponseRate);
  const unsigned lowest = range & 0x0F, highest = range >> 4 & 0x0F;
  std::vector<uint8_t> rates;
  for (unsigned i = lowest; i <= highest && i < kRateCount; ++i) {
    if ((bitmap >> i & 1) != 0) rates.push_back(static_cast<uint8_t>(kRates[i] | 0x80));
  }
  return rates;
}

}  // namespace

std::optional<air::AirFrame> RxEngine::Response(const air::Reception& reception) const {
  ChipModel& chip = card_.Chip();
  if (card_.Removed() || (chip.Stored(chip::kRegCommand) & chip::kCommandRxEnable) == 0 ||
      Crc32(reception.frame.mpdu) != reception.fcs) {
    return std::nullopt;
  }
  const std::vector<uint8_t> rates = ResponseRates(chip);
  return air::ControlResponseTo(reception, ReadRxFilterConfig(chip).stationAddress, rates);
}

RxEngineCounts RxEngine::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::optional<WakeEvent> RxEngine::LastWake() const {
  std::lock_guard lock(mutex_);
  return lastWake_;
}

void RxEngine::Receive(const air::Reception& reception) {
  std::lock_guard lock(mutex_);
  ChipModel& chip = card_.Chip();
  kernel::PhysicalMemory* memory = card_.Memory();
  const uint32_t base = chip.Stored(chip::kRegRxRing);
  const bool lowPower = card_.InLowPower();
  if (card_.Removed() || (!lowPower && (memory == nullptr || base == 0)) ||
      (chip.Stored(chip::kRegCommand) & chip::kCommandRxEnable) == 0) {
    counts_.notReceiving += 1;
    return;
  }
  const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
  const uint32_t rxConfig = chip.Stored(chip::kRegRxConfig);
  const bool crcError = Crc32(mpdu) != reception.fcs;
  if (crcError && (rxConfig & chip::kRxConfigAcceptCrcError) == 0) {
    counts_.crcDropped += 1;
    return;
  }

  // The address filter reads address 1; a frame too short to carry one is
  // taken only when every frame is.
  const RxFilterConfig filter = ReadRxFilterConfig(chip);
  uint32_t match = 0;
  bool accepted = (filter.rxConfig & chip::kRxConfigAcceptAll) != 0;
  if (mpdu.size() >= 10) {
    MacAddress a1;
    std::memcpy(a1.data(), mpdu.data() + 4, a1.size());
    accepted = RxFilterAccepts(filter, a1);
    if (IsBroadcast(a1.data())) {
      match = chip::kRxMatchBroadcast;
    } else if ((a1[0] & 1) != 0) {
      match = chip::kRxMatchMulticast;
    } else if (a1 == filter.stationAddress) {
      match = chip::kRxMatchOwn;
    }
  }
  if (!accepted) {
    counts_.filtered += 1;
    return;
  }
  if (lowPower) {
    // Out of D0 the function is no bus master: nothing goes to the ring
    // and no interrupt is raised; only the wake logic looks at the frame.
    if (crcError) return;
    std::vector<uint8_t> bytes = mpdu;
    const uint8_t security = static_cast<uint8_t>(chip.StoredOnPage(0, chip::kRegSecurityConfig));
    const bool decrypted = KeyTableDecrypt(chip.Keys(), security, bytes) == HardwareCipher::kDone;
    if (std::optional<WakeEvent> wake = MatchWakeFrame(chip, bytes, decrypted)) {
      counts_.wakes += 1;
      lastWake_ = *wake;
      card_.SignalPme();
    }
    return;
  }
  if (base != ringBase_) {  // a new ring starts at its first descriptor
    ringBase_ = base;
    next_ = 0;
  }

  const uint32_t at = ringBase_ + next_ * kDescriptorBytes;
  uint32_t words[4];
  if (!memory->Read(at, words, sizeof words)) {
    counts_.dmaFailed += 1;
    return;
  }
  if ((words[0] & chip::kRxOwn) == 0) {
    counts_.ringFull += 1;
    card_.RaiseInterrupt(chip::kInterruptRxNoDescriptor);
    return;
  }
  // The key table decrypts a protected frame in place (a failure shows as
  // the ICV-error bit); then the frame and its FCS, as much as the buffer
  // takes; a frame longer than the buffer is cut and lacks its
  // last-segment bit.
  std::vector<uint8_t> bytes = mpdu;
  bool icvError = false;
  if (!crcError) {
    const uint8_t security = static_cast<uint8_t>(chip.StoredOnPage(0, chip::kRegSecurityConfig));
    icvError = KeyTableDecrypt(chip.Keys(), security, bytes) == HardwareCipher::kFailed;
  }
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(reception.fcs >> (8 * i)));
  const uint32_t size = words[0] & chip::kRxLengthMask;
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(bytes.size(), chip::kRxLengthMask));
  const uint32_t written = std::min(length, size);
  if (written != 0 && !memory->Write(words[2], bytes.data(), written)) {
    counts_.dmaFailed += 1;
    return;
  }
  const bool endOfRing = (words[0] & chip::kRxEndOfRing) != 0;
  uint32_t status = length | chip::kRxFirstSegment | match << chip::kRxAddressMatchShift;
  if (length <= size) status |= chip::kRxLastSegment;
  if (crcError) status |= chip::kRxCrcError;
  if (icvError) status |= chip::kRxIcvError;
  if (endOfRing) status |= chip::kRxEndOfRing;
  const RfModel* rf = card_.Rf();
  const unsigned rfType = rf != nullptr ? static_cast<unsigned>(rf->Type()) : 0;
  // Words 8 and 12: the TSF at the frame's end, high and low half.
  const uint64_t tsf = chip.TsfAt(reception.endUs);
  uint32_t filled[4] = {0, RxSignalWord(rfType, reception.signalDbm, reception.frame.rate),
                        static_cast<uint32_t>(tsf >> 32), static_cast<uint32_t>(tsf)};
  // The descriptor's other words first, then word 0 with OWN cleared.
  (void)memory->Write(at + 4, &filled[1], 12);
  filled[0] = status;
  (void)memory->Write(at, &filled[0], 4);
  next_ = endOfRing || next_ + 1 >= kMaxDescriptors ? 0 : next_ + 1;
  counts_.delivered += 1;
  card_.RaiseInterrupt(crcError ? chip::kInterruptRxError : chip::kInterruptRxOk);
}

}  // namespace machine
