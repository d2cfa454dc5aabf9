// The adapter card's bus side: configuration accesses with the short-read
// fault, routing of port and memory accesses to the chip, all ones once
// the card is gone, and the chip's interrupt level onto the attached line.
#include "machine/card/adapter_card.h"

#include "machine/rf/rf_model_factory.h"

#include <algorithm>
#include <cstring>

namespace machine {

namespace {

// Carries bus accesses to the chip and the chip's interrupt level back to the bus. A port or
// memory access becomes a window offset, passes Route and reaches the chip under mutex_, or is
// answered with all ones. The chip's sink just stores the level; DeliverInterruptLevel hands it to
// the line once mutex_ is released, because the line may run an interrupt routine that accesses
// the card again. Such a routine takes mutex_ while lineMutex_ is held, so code holding mutex_
// must not deliver.
uint32_t AllOnes(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

}  // namespace

namespace {

// The EEPROM part decides this strap, whatever the caller put in config.straps: a part with 8
// address bits sets it, any other clears it.
ChipStraps StrapsFor(const AdapterCardConfig& config) {
  ChipStraps straps = config.straps;
  straps.eeprom93C56 = GeometryOf(config.eepromPart).addressBits == 8;
  return straps;
}

}  // namespace

AdapterCard::AdapterCard(const AdapterCardConfig& config)
    : eeprom_(config.eepromPart),
      config_(config.identity, kIoWindowSize, kMemoryWindowSize),
      chip_(StrapsFor(config), trace_) {
  if (!config.eepromImage.empty()) loadError_ = eeprom_.LoadImage(config.eepromImage);
  chip_.ConnectEeprom(&eepromWiring_);
  // The size check keeps the index inside the image. With a shorter or empty image rf_ stays null,
  // and ConnectRf below is given that null.
  if (config.eepromImage.size() > board_data::kWordRfChipType) {
    rf_ = CreateRfModel(static_cast<RfChipType>(config.eepromImage[board_data::kWordRfChipType] &
                                                board_data::kRfChipTypeMask));
  }
  chip_.ConnectBaseband(&baseband_);
  chip_.ConnectRf(rf_.get());
  // The sink runs inside chip calls made with mutex_ held, so it stores the level and leaves
  // delivery to the caller.
  chip_.SetInterruptSink([this](bool level) { level_ = level; });
}

void AdapterCard::RaiseInterrupt(uint16_t bits) {
  {
    std::unique_lock lock(mutex_);
    if (!removed_) chip_.RaiseInterrupt(bits);
  }
  DeliverInterruptLevel();
}

bool AdapterCard::InLowPower() const {
  std::unique_lock lock(mutex_);
  return config_.PowerState() != 0;
}

void AdapterCard::SignalPme() {
  std::unique_lock lock(mutex_);
  if (removed_) return;
  ++pmeSignals_;
  config_.SignalPme();
}

uint32_t AdapterCard::ReadConfig(uint32_t offset, void* buffer, uint32_t length) {
  std::unique_lock lock(mutex_);
  if (removed_) {
    // A configuration read of an absent function ends in a master abort:
    // the bridge answers all ones.
    const uint32_t n = offset < kPciConfigSize ? std::min(length, kPciConfigSize - offset) : 0;
    std::memset(buffer, 0xFF, n);
    return n;
  }
  uint32_t limit = length;
  // A short read is used up by each read of a present card, even one that asks for no more than
  // shortReadBytes_; the trace below records just those whose limit was cut.
  if (shortReadsForever_ || shortReadsLeft_ > 0) {
    limit = std::min(length, shortReadBytes_);
    if (!shortReadsForever_) --shortReadsLeft_;
  }
  const uint32_t n = config_.Read(offset, buffer, limit);
  if (limit < length) trace_.Record({TraceKind::kShortConfigRead, offset, length, n, false});
  return n;
}

uint32_t AdapterCard::WriteConfig(uint32_t offset, const void* buffer, uint32_t length) {
  std::unique_lock lock(mutex_);
  // Reports the clipped length as if written, but stores nothing.
  if (removed_) return offset < kPciConfigSize ? std::min(length, kPciConfigSize - offset) : 0;
  return config_.Write(offset, buffer, length);
}

// Decides whether an access reaches the chip; the caller holds mutex_. The first failed check
// decides the trace kind, and a removed card records nothing.
bool AdapterCard::Route(uint32_t offset, uint32_t windowSize, uint16_t decodeBit, unsigned width,
                        uint32_t value, bool write) {
  if (removed_) return false;
  if (width != 1 && width != 2 && width != 4) {
    trace_.Record({TraceKind::kBadWidth, offset, width, value, write});
    return false;
  }
  // Subtracting instead of adding offset and width avoids wrap-around. In a 256-byte window,
  // offset 0xFE leaves 2 bytes, so width 4 is refused and width 2 passes.
  if (offset >= windowSize || windowSize - offset < width) {
    trace_.Record({TraceKind::kOutsideWindow, offset, width, value, write});
    return false;
  }
  if (!(config_.Command() & decodeBit)) {
    trace_.Record({TraceKind::kDecodeDisabled, offset, width, value, write});
    return false;
  }
  // An access outside D0 is recorded but still goes through.
  if (config_.PowerState() != 0) trace_.Record({TraceKind::kLowPowerAccess, offset, width, value, write});
  return true;
}

uint32_t AdapterCard::ReadWindow(uint32_t offset, uint32_t windowSize, uint16_t decodeBit,
                                 unsigned width) {
  uint32_t value;
  {
    std::unique_lock lock(mutex_);
    value = Route(offset, windowSize, decodeBit, width, 0, false) ? chip_.Read(offset, width)
                                                                  : AllOnes(width);
  }
  // Delivery follows reads as well, so a pending level change reaches the line before the caller
  // gets its value.
  DeliverInterruptLevel();
  return value;
}

void AdapterCard::WriteWindow(uint32_t offset, uint32_t windowSize, uint16_t decodeBit,
                              uint32_t value, unsigned width) {
  {
    std::unique_lock lock(mutex_);
    if (Route(offset, windowSize, decodeBit, width, value, true)) chip_.Write(offset, value, width);
  }
  DeliverInterruptLevel();
}

uint32_t AdapterCard::ReadPort(uint32_t port, unsigned width) {
  // A port below IoBase wraps to a huge unsigned offset, IoBase - 1 giving 0xFFFFFFFF, which Route
  // refuses as outside the window.
  return ReadWindow(port - resources_.IoBase, kIoWindowSize, kPciCommandIoSpace, width);
}

void AdapterCard::WritePort(uint32_t port, uint32_t value, unsigned width) {
  WriteWindow(port - resources_.IoBase, kIoWindowSize, kPciCommandIoSpace, value, width);
}

uint32_t AdapterCard::ReadMemory(uint32_t offset, unsigned width) {
  return ReadWindow(offset, kMemoryWindowSize, kPciCommandMemorySpace, width);
}

void AdapterCard::WriteMemory(uint32_t offset, uint32_t value, unsigned width) {
  WriteWindow(offset, kMemoryWindowSize, kPciCommandMemorySpace, value, width);
}

kernel::PciResources AdapterCard::Resources() const {
  std::unique_lock lock(mutex_);
  return resources_;
}

// Both copies change under one lock, so the base registers and Resources() agree for anyone who
// takes it.
void AdapterCard::AssignResources(const kernel::PciResources& resources) {
  std::unique_lock lock(mutex_);
  resources_ = resources;
  config_.Assign(resources.IoBase, resources.MemoryBase, uint8_t(resources.InterruptLevel));
}

void AdapterCard::Attach(kernel::PhysicalMemory* memory, kernel::InterruptLine* line) {
  {
    std::unique_lock lock(mutex_);
    memory_ = memory;
  }
  std::lock_guard lineLock(lineMutex_);
  line_ = line;
  // The new line is told the present level even if it equals the last one delivered, so it starts
  // out in step with the card.
  deliveredLevel_ = level_ && !removed_;
  if (line_) line_->Set(deliveredLevel_);
}

void AdapterCard::SurpriseRemove() {
  {
    std::unique_lock lock(mutex_);
    // Taking mutex_ lets an access in progress finish first. The delivery below then sees removed_
    // and releases an asserted line.
    removed_ = true;
  }
  DeliverInterruptLevel();
}

void AdapterCard::InjectShortConfigRead(uint32_t bytes, unsigned times) {
  std::unique_lock lock(mutex_);
  shortReadBytes_ = bytes;
  shortReadsForever_ = times == 0;
  shortReadsLeft_ = times;
}

// Brings the line in step with the chip. The level is read after lineMutex_ is taken, so a thread
// that waited delivers the newest state, and changes that cancelled out meanwhile cause no call.
void AdapterCard::DeliverInterruptLevel() {
  std::lock_guard lineLock(lineMutex_);
  const bool level = level_ && !removed_;
  if (line_ == nullptr || level == deliveredLevel_) return;
  // Recorded before Set, because an interrupt routine run by Set can re-enter here and must
  // compare against the level being delivered.
  deliveredLevel_ = level;
  line_->Set(level);
}

}  // namespace machine
