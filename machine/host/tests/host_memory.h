// Host memory for a card's DMA in the machine's card tests: a window of
// bytes at a physical base, with word helpers, and an interrupt line that
// goes nowhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kernel/hardware/hardware.h"

namespace machine::testing {

class HostMemory : public kernel::PhysicalMemory {
 public:
  HostMemory(uint32_t base, uint32_t size) : base_(base), bytes_(size) {}
  bool Read(uint32_t address, void* buffer, uint32_t length) override {
    if (address < base_ || address + length > base_ + bytes_.size()) return false;
    std::memcpy(buffer, bytes_.data() + (address - base_), length);
    return true;
  }
  bool Write(uint32_t address, const void* buffer, uint32_t length) override {
    if (address < base_ || address + length > base_ + bytes_.size()) return false;
    std::memcpy(bytes_.data() + (address - base_), buffer, length);
    return true;
  }
  uint32_t Word(uint32_t address) {
    uint32_t v = 0;
    EXPECT_TRUE(Read(address, &v, 4));
    return v;
  }
  void Put(uint32_t address, uint32_t value) { EXPECT_TRUE(Write(address, &value, 4)); }
  std::vector<uint8_t> Bytes(uint32_t address, uint32_t length) {
    std::vector<uint8_t> out(length);
    EXPECT_TRUE(Read(address, out.data(), length));
    return out;
  }

 private:
  uint32_t base_;
  std::vector<uint8_t> bytes_;
};

class QuietLine : public kernel::InterruptLine {
 public:
  void Set(bool) override {}
};

}  // namespace machine::testing
