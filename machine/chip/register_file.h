// A device's register window as a table of register descriptors. Each row
// gives a register's offset, width, reset value, read-only and
// write-one-to-clear bits, whether it is write-protected, the register page
// it lives on, whether a soft reset keeps it, and the hooks that carry its
// side effects. An access of 1, 2 or 4 bytes is split over the registers
// whose bytes it covers, so a 32-bit write over two 16-bit registers, or a
// byte write into a 32-bit one, does what the hardware would. Bytes no row
// covers are undefined: reads give 0, writes are dropped, and both are
// traced, as are protected writes while locked and paged registers reached
// on the other page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "machine/chip/trace.h"

namespace machine {

enum class RegisterPage : uint8_t { kBoth, kPage0, kPage1 };

struct RegisterDescriptor {
  std::string_view name = {};
  uint32_t offset = 0;
  unsigned width = 1;           // bytes: 1, 2 or 4, naturally aligned
  uint32_t resetValue = 0;      // also the value of the read-only bits
  uint32_t readOnlyMask = 0;
  uint32_t w1cMask = 0;         // a written one clears the bit
  bool writeProtected = false;  // writes only while the unlock window is open
  RegisterPage page = RegisterPage::kBoth;
  bool keptOnSoftReset = false;
  // Called after each write that reached the register (also when nothing
  // changed): the value before, the value now, and the value written.
  std::function<void(uint32_t before, uint32_t now, uint32_t written)> onWrite = {};
  // Gives the value a read answers, from the stored value.
  std::function<uint32_t(uint32_t stored)> onRead = {};
};

class RegisterFile {
 public:
  static constexpr uint32_t kWindowSize = 256;

  explicit RegisterFile(Trace& trace) : trace_(trace) { lookup_[0].fill(-1); lookup_[1].fill(-1); }

  // Adds a row. The row's bytes must not overlap a row already on the same
  // page (checked; a programming error aborts).
  void Add(RegisterDescriptor descriptor);

  uint32_t Read(uint32_t offset, unsigned width);
  void Write(uint32_t offset, uint32_t value, unsigned width);

  // Every register to its reset value; or every register not kept.
  void ResetAll();
  void SoftReset();

  // The stored value of the register covering offset on the current page,
  // without side effects (the device's own view); 0 where none is.
  uint32_t Stored(uint32_t offset) const;
  // The same on the given page, whichever page is selected.
  uint32_t StoredOnPage(unsigned page, uint32_t offset) const;
  void SetStored(uint32_t offset, uint32_t value);

  void SetPage(unsigned page) { page_ = page & 1; }
  unsigned Page() const { return page_; }
  // Write-protected registers take writes only while this returns true.
  void SetUnlocked(std::function<bool()> unlocked) { unlocked_ = std::move(unlocked); }

 private:
  struct Row {
    RegisterDescriptor d;
    uint32_t value;
  };
  int RowAt(unsigned page, uint32_t offset) const;
  bool ValidWidth(uint32_t offset, unsigned width, uint32_t value, bool write);
  void TraceMiss(uint32_t offset, unsigned width, uint32_t value, bool write);

  Trace& trace_;
  std::vector<Row> rows_;
  std::array<std::array<int, kWindowSize>, 2> lookup_;  // page, byte -> row
  unsigned page_ = 0;
  std::function<bool()> unlocked_;
};

}  // namespace machine
