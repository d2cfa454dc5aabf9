// Dispatch of register accesses over the descriptor table: splitting an
// access over the rows it covers, the read-only, write-one-to-clear and
// write-protection rules, pages, resets and the trace of misses.
#include "machine/chip/register_file.h"

#include <cstdlib>

namespace machine {

namespace {

// Four bytes are a case of their own because shifting a 32-bit one by 32 is undefined; two bytes
// give 0xFFFF.
uint32_t WidthMask(unsigned bytes) {
  return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

bool OnPage(RegisterPage page, unsigned p) {
  return page == RegisterPage::kBoth || (page == RegisterPage::kPage0 ? p == 0 : p == 1);
}

}  // namespace

// Claims each byte of the register in the lookup of every page it lives on, so one row can be
// reached from both pages. A width other than 1, 2 or 4, a misaligned offset or an overlap aborts.
void RegisterFile::Add(RegisterDescriptor descriptor) {
  const auto& d = descriptor;
  if ((d.width != 1 && d.width != 2 && d.width != 4) || d.offset % d.width != 0 ||
      d.offset + d.width > kWindowSize)
    std::abort();
  const int index = int(rows_.size());
  for (unsigned p = 0; p < 2; ++p) {
    if (!OnPage(d.page, p)) continue;
    for (unsigned b = 0; b < d.width; ++b) {
      if (lookup_[p][d.offset + b] != -1) std::abort();
      lookup_[p][d.offset + b] = index;
    }
  }
  const uint32_t reset = d.resetValue;
  rows_.push_back({std::move(descriptor), reset});
}

// Gives -1 for an undefined byte. The bound matters because a 4-byte access at 0xFE runs on to
// 0x100 and 0x101.
int RegisterFile::RowAt(unsigned page, uint32_t offset) const {
  return offset < kWindowSize ? lookup_[page][offset] : -1;
}

void RegisterFile::TraceMiss(uint32_t offset, unsigned width, uint32_t value, bool write) {
  // A miss is on the wrong page when some byte the current page lacks
  // exists on the other one.
  bool otherPage = false;
  for (unsigned b = 0; b < width; ++b)
    otherPage |= RowAt(page_, offset + b) == -1 && RowAt(page_ ^ 1, offset + b) != -1;
  trace_.Record({otherPage ? TraceKind::kWrongPage : TraceKind::kUndefinedRegister, offset,
                 width, value, write});
}

bool RegisterFile::ValidWidth(uint32_t offset, unsigned width, uint32_t value, bool write) {
  if (width == 1 || width == 2 || width == 4) return true;
  trace_.Record({TraceKind::kBadWidth, offset, width, value, write});
  return false;
}

uint32_t RegisterFile::Read(uint32_t offset, unsigned width) {
  if (!ValidWidth(offset, width, 0, false)) return 0;
  uint32_t result = 0;
  bool missed = false;
  for (unsigned b = 0; b < width;) {
    const int index = RowAt(page_, offset + b);
    if (index < 0) {
      missed = true;
      ++b;
      continue;
    }
    Row& row = rows_[index];
    const unsigned first = offset + b - row.d.offset;         // first byte of the row taken
    // Takes as many bytes as both the row and the access still have. A 32-bit read at 0x0E of a
    // 4-byte row at 0x0C has first = 2 and count = 2, so the row's upper half lands in the
    // result's lower half.
    const unsigned count = std::min(row.d.width - first, width - b);
    const uint32_t value = row.d.onRead ? row.d.onRead(row.value) : row.value;
    result |= ((value >> (8 * first)) & WidthMask(count)) << (8 * b);
    b += count;
  }
  if (missed) TraceMiss(offset, width, result, false);
  return result;
}

void RegisterFile::Write(uint32_t offset, uint32_t value, unsigned width) {
  // The hooks run once every register the access covers holds its new
  // value, so that one 32-bit write over two registers acts at once.
  struct Written {
    Row* row;
    uint32_t before, now, written;
  };
  // Four entries suffice: the width is at most 4 and each row takes at least one byte.
  Written done[4];
  unsigned doneCount = 0;
  if (!ValidWidth(offset, width, value, true)) return;
  bool missed = false;
  for (unsigned b = 0; b < width;) {
    const int index = RowAt(page_, offset + b);
    if (index < 0) {
      missed = true;
      ++b;
      continue;
    }
    Row& row = rows_[index];
    const unsigned first = offset + b - row.d.offset;
    const unsigned count = std::min(row.d.width - first, width - b);
    const uint32_t bytes = WidthMask(count) << (8 * first);           // bits written
    // Moves the bytes to their place in the row: 0x5A written to byte 1 gives 0x5A00, with bytes =
    // 0xFF00.
    const uint32_t written = ((value >> (8 * b)) & WidthMask(count)) << (8 * first);
    b += count;
    // With no unlock function set, protected rows stay locked. b has already advanced, so the
    // continue cannot loop on the same byte.
    if (row.d.writeProtected && !(unlocked_ && unlocked_())) {
      trace_.Record({TraceKind::kProtectedWrite, row.d.offset + first, count,
                     written >> (8 * first), true});
      continue;
    }
    const uint32_t before = row.value;
    const uint32_t plain = bytes & ~row.d.readOnlyMask & ~row.d.w1cMask;
    uint32_t now = (before & ~plain) | (written & plain);
    // Ones clear, zeros leave alone: a stored 0x0013 written with 0x0011 becomes 0x0002.
    now &= ~(written & bytes & row.d.w1cMask);
    row.value = now;
    // The hook's written value keeps bits that were not stored, and fills the bytes outside the
    // access from the old value.
    done[doneCount++] = {&row, before, now, written | (before & ~bytes)};
  }
  // Traced before the hooks run, since TraceMiss looks at the current page and a hook may change
  // it.
  if (missed) TraceMiss(offset, width, value, true);
  for (unsigned i = 0; i < doneCount; ++i)
    if (done[i].row->d.onWrite) done[i].row->d.onWrite(done[i].before, done[i].now, done[i].written);
}

// Sets the values directly, so no onWrite hook runs and the selected page stays as it is.
void RegisterFile::ResetAll() {
  for (Row& row : rows_) row.value = row.d.resetValue;
}

void RegisterFile::SoftReset() {
  for (Row& row : rows_)
    if (!row.d.keptOnSoftReset) row.value = row.d.resetValue;
}

// Returns the whole register unshifted, even when offset is in its middle, and bypasses onRead.
uint32_t RegisterFile::Stored(uint32_t offset) const {
  const int index = RowAt(page_, offset);
  return index < 0 ? 0 : rows_[index].value;
}

uint32_t RegisterFile::StoredOnPage(unsigned page, uint32_t offset) const {
  const int index = RowAt(page & 1, offset);
  return index < 0 ? 0 : rows_[index].value;
}

// Replaces the whole register, ignoring read-only bits, write protection and hooks; an undefined
// offset does nothing.
void RegisterFile::SetStored(uint32_t offset, uint32_t value) {
  const int index = RowAt(page_, offset);
  if (index >= 0) rows_[index].value = value & WidthMask(rows_[index].d.width);
}

}  // namespace machine
