#include "machine/air/capture/air_capture.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <set>
#include <thread>

#include "machine/air/medium/phy_timing.h"

namespace machine::air {

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;  // microsecond timestamps
constexpr uint32_t kLinkTypeRadiotap = 127;
constexpr uint32_t kSnapLength = 65535;

// Radiotap present bits and their fields, in bit order with their
// alignment: TSFT (u64, 8), Flags (u8), Rate (u8), Channel (u16 freq, u16
// flags; 2), dBm antenna signal (s8).
constexpr uint32_t kPresentTsft = 1u << 0;
constexpr uint32_t kPresentFlags = 1u << 1;
constexpr uint32_t kPresentRate = 1u << 2;
constexpr uint32_t kPresentChannel = 1u << 3;
constexpr uint32_t kPresentSignal = 1u << 5;
constexpr uint8_t kFlagShortPreamble = 0x02;
constexpr uint8_t kFlagFcsAtEnd = 0x10;
constexpr uint16_t kChannelCck = 0x0020;
constexpr uint16_t kChannelOfdm = 0x0040;
constexpr uint16_t kChannel2GHz = 0x0080;
constexpr uint16_t kChannel5GHz = 0x0100;
constexpr size_t kRadiotapLength = 23;  // 8 header + 8 + 1 + 1 + 4 + 1

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// The open captures of the process and the thread that writes out what
// they hold once it has been held for AirCapture::kMaxHold. Its lock is
// taken before a capture's own, never while a capture's is held.
struct OpenCaptures {
  std::mutex mutex;
  std::condition_variable held;  // a capture began to hold records
  std::set<AirCapture*> captures;
  bool anyHeld = false;
  bool writerStarted = false;

  void Add(AirCapture* capture) {
    std::lock_guard<std::mutex> lock(mutex);
    captures.insert(capture);
    if (writerStarted) return;
    writerStarted = true;
    std::thread([this] { WriterLoop(); }).detach();
  }
  void Remove(AirCapture* capture) {
    std::lock_guard<std::mutex> lock(mutex);
    captures.erase(capture);
  }
  void BeganHolding() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      anyHeld = true;
    }
    held.notify_one();
  }
  void FlushAll() {
    std::lock_guard<std::mutex> lock(mutex);
    anyHeld = false;
    for (AirCapture* capture : captures) capture->Flush();
  }
  void WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      held.wait(lock, [this] { return anyHeld; });
      lock.unlock();
      std::this_thread::sleep_for(AirCapture::kMaxHold);
      lock.lock();
      // Cleared before the writes: a record held after its capture's
      // write marks the set held again.
      anyHeld = false;
      for (AirCapture* capture : captures) capture->Flush();
    }
  }
};
OpenCaptures& Captures() {
  // Never destroyed: its thread runs until the process ends.
  static OpenCaptures* captures = new OpenCaptures;
  return *captures;
}

}  // namespace

void FlushOpenCaptures() { Captures().FlushAll(); }

AirCapture::~AirCapture() {
  Captures().Remove(this);
  Close();
}

bool AirCapture::Open(const std::string& path, std::string& error) {
  Captures().Add(this);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr) {
    WriteOutLocked();
    std::fclose(file_);
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    path_.clear();
    return false;
  }
  path_ = path;
  std::vector<uint8_t> header;
  Put32(header, kPcapMagic);
  Put16(header, 2);  // version 2.4
  Put16(header, 4);
  Put32(header, 0);  // GMT offset
  Put32(header, 0);  // timestamp accuracy
  Put32(header, kSnapLength);
  Put32(header, kLinkTypeRadiotap);
  std::fwrite(header.data(), 1, header.size(), file_);
  std::fflush(file_);
  return true;
}

void AirCapture::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) return;
  WriteOutLocked();
  std::fclose(file_);
  file_ = nullptr;
}

void AirCapture::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr) WriteOutLocked();
}

void AirCapture::WriteOutLocked() {
  if (held_.empty()) return;
  std::fwrite(held_.data(), 1, held_.size(), file_);
  std::fflush(file_);
  held_.clear();
}

bool AirCapture::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr;
}

std::string AirCapture::Path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

namespace {

size_t RecordLength(const Reception& r) { return kRadiotapLength + r.frame.mpdu.size() + 4; }

void AppendRadiotapRecord(std::vector<uint8_t>& out, const Reception& r) {
  const AirFrame& f = r.frame;
  out.push_back(0);  // version
  out.push_back(0);  // pad
  Put16(out, static_cast<uint16_t>(kRadiotapLength));
  Put32(out, kPresentTsft | kPresentFlags | kPresentRate | kPresentChannel | kPresentSignal);
  // The TSF when the first bit of the MPDU arrived: after the preamble.
  Put64(out, r.startUs + PreambleUs(f.rate, f.shortPreamble));
  uint8_t flags = kFlagFcsAtEnd;
  if (f.shortPreamble && IsCckRate(f.rate) && f.rate != 2) flags |= kFlagShortPreamble;
  out.push_back(flags);
  out.push_back(static_cast<uint8_t>(f.rate));
  Put16(out, static_cast<uint16_t>(f.centreMhz));
  uint16_t channelFlags = Is24GHz(f.centreMhz) ? kChannel2GHz : kChannel5GHz;
  channelFlags |= IsOfdmRate(f.rate) ? kChannelOfdm : kChannelCck;
  Put16(out, channelFlags);
  out.push_back(static_cast<uint8_t>(static_cast<int8_t>(r.signalDbm)));
  out.insert(out.end(), f.mpdu.begin(), f.mpdu.end());
  Put32(out, r.fcs);
}

}  // namespace

std::vector<uint8_t> AirCapture::RadiotapRecord(const Reception& r) {
  std::vector<uint8_t> out;
  out.reserve(RecordLength(r));
  AppendRadiotapRecord(out, r);
  return out;
}

void AirCapture::Write(const Reception& reception) {
  const auto length = static_cast<uint32_t>(RecordLength(reception));
  bool beganHolding = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) return;
    beganHolding = held_.empty();
    Put32(held_, static_cast<uint32_t>(reception.startUs / 1000000));
    Put32(held_, static_cast<uint32_t>(reception.startUs % 1000000));
    Put32(held_, length);
    Put32(held_, length);
    AppendRadiotapRecord(held_, reception);
    if (held_.size() >= kBatchBytes) WriteOutLocked();
    beganHolding = beganHolding && !held_.empty();
  }
  if (beganHolding) Captures().BeganHolding();
}

}  // namespace machine::air
