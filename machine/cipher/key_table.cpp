// The key table's commands and the decoding of an entry's words.
#include "machine/cipher/key_table.h"

namespace machine {

// Executes register commands on the flat word array and unpacks six consecutive words into an
// entry.
uint32_t KeyTable::Command(uint32_t command, uint32_t& data) {
  if ((command & kCommandStart) == 0) return command;
  std::lock_guard lock(mutex_);
  const uint32_t word = command & kCommandWordMask;
  // The mask admits 0-127 but the table has 96 words; 96-127 leave data unchanged and still
  // complete.
  if (word < words_.size()) {
    if ((command & kCommandWrite) != 0)
      words_[word] = data;
    else
      data = words_[word];
  }
  return command & ~kCommandStart;
}

KeyTable::Entry KeyTable::At(unsigned entry) const {
  Entry e;
  std::array<uint32_t, kEntryWords> w;
  {
    // One lock covers all six words, though a driver's multi-command update can still be seen half
    // done.
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < kEntryWords; ++i) w[i] = words_[entry * kEntryWords + i];
  }
  const uint32_t w0 = w[0], w1 = w[1];
  e.configuration = static_cast<uint16_t>(w0);
  e.mac = {uint8_t(w0 >> 16), uint8_t(w0 >> 24), uint8_t(w1), uint8_t(w1 >> 8), uint8_t(w1 >> 16),
           uint8_t(w1 >> 24)};
  // Key byte 5, for example, is bits 8-15 of w[3].
  for (unsigned i = 0; i < e.key.size(); ++i) e.key[i] = uint8_t(w[2 + i / 4] >> (8 * (i % 4)));
  return e;
}

}  // namespace machine
