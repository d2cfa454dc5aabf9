// The chip's key table: 16 entries of six 32-bit words behind the data
// register (0xA4) and the command register (0xA0). A command with bit 31
// set acts on word (bits 0-6) of the table: with bit 16 set it stores the
// data register's value there, without it loads the word into the data
// register. Bit 31 reads clear once the command is done (at once here).
// The table is kept across a soft reset; power-on clears it.
//
// Entry format: word 0 bits 0-15 configuration (bit 15 written, bit 5
// default-key entry, bits 2-4 key type, bits 0-1 key id) and bits 16-31
// MAC bytes 0-1; word 1 MAC bytes 2-5; words 2-5 the key bytes 0-15,
// lowest byte in bits 0-7.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace machine {

class KeyTable {
 public:
  static constexpr unsigned kEntries = 16;
  static constexpr unsigned kEntryWords = 6;
  static constexpr uint32_t kCommandStart = 0x80000000;
  static constexpr uint32_t kCommandWrite = 0x00010000;
  static constexpr uint32_t kCommandWordMask = 0x7F;

  struct Entry {
    uint16_t configuration = 0;
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, 16> key{};
    bool Written() const { return (configuration & 0x8000) != 0; }
    bool DefaultKey() const { return (configuration & 0x20) != 0; }
    unsigned KeyType() const { return (configuration >> 2) & 0x7; }
    unsigned KeyId() const { return configuration & 0x3; }
  };

  // Runs a command written to the command register; `data` is the data
  // register, which a load replaces. Returns the command register's value
  // afterwards. Words beyond the table are ignored.
  uint32_t Command(uint32_t command, uint32_t& data);

  uint32_t Word(unsigned entry, unsigned word) const {
    std::lock_guard lock(mutex_);
    return words_[entry * kEntryWords + word];
  }
  // The entry as its words say; the transmit and receive engines read the
  // table while the driver may write it, so every access is whole.
  Entry At(unsigned entry) const;
  void Clear() {
    std::lock_guard lock(mutex_);
    words_.fill(0);
  }

 private:
  mutable std::mutex mutex_;
  std::array<uint32_t, kEntries * kEntryWords> words_{};
};

}  // namespace machine
