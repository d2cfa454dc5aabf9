// GIF block parser and LZW image decoder; see gif_decoder.h.
#include "utility/shell/controls/gif_decoder.h"

#include <algorithm>
#include <cstring>

namespace gif {

namespace {

// Turns the bytes of a GIF file into a Picture with one Frame for each graphic block it can
// decode. Decode checks the signature, reads the screen descriptor and global colour table, then
// steps through the file with WalkGraphicBlock, which relies on ClassifyBlock and BlockSize to
// find each block and make sure it fits in the data. DecodeImage depends on that check and reads
// its block without repeating it: it joins the data sub-blocks, has DecodeLzw turn them into
// colour indices and maps these through a palette. The walk ends at the trailer or the first block
// that is unknown or cut short, and the frames found before it are kept.
constexpr size_t kScreenDescriptorEnd = 13;
// These sizes count from the block's first byte. The graphic control size covers the whole block
// with its terminator, while the application, comment and plain text headers stop where the data
// sub-blocks begin.
constexpr size_t kGraphicControlSize = 8;
constexpr size_t kApplicationHeader = 14;
constexpr size_t kCommentHeader = 2;
constexpr size_t kPlainTextHeader = 15;
constexpr size_t kImageDescriptor = 10;
// A frame larger than this many pixels is not decoded (the dimensions are
// 16-bit fields an outside file may set to anything).
constexpr size_t kMaxFramePixels = size_t{1} << 24;

// GIF stores 16-bit fields low byte first, so the bytes 2C 01 give 300.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bit 7 says whether a table is there and the low three bits give its size: 0x81 means 4 colours,
// 12 bytes, and 0x87 means 256 colours, 768 bytes.
size_t TableBytes(uint8_t packed) { return (packed & 0x80) ? 3u * (size_t{1} << ((packed & 7) + 1)) : 0; }

// The size of the data sub-blocks from a position: length bytes with their
// data up to and including the zero terminator; 0 when they pass the end.
size_t SubBlocks(const uint8_t* data, size_t size, size_t position) {
  // The bytes 02 AA BB 00 give 4. A valid run has at least its terminator, so 0 is free to mean
  // failure.
  size_t p = position;
  while (true) {
    if (p >= size) return 0;
    const size_t length = data[p];
    if (length == 0) return p + 1 - position;
    // Comparing with the bytes left, rather than adding to p, cannot overflow, as p is below size
    // here.
    if (length + 1 > size - p) return 0;
    p += length + 1;
  }
}

struct GraphicBlock {
  size_t start = 0;
  size_t end = 0;             // one past the block
  size_t control = 0;         // position of the graphic control extension, 0 for none
  size_t last = 0;            // position of the image descriptor or plain text extension
  BlockKind lastKind = BlockKind::kUnknown;
};

// One graphic block from a position; false when there is none (an unknown
// block, the trailer, or a block that would pass the end).
bool WalkGraphicBlock(const uint8_t* data, size_t size, size_t position, GraphicBlock* block) {
  size_t p = position;
  bool started = false;
  while (true) {
    const BlockKind kind = ClassifyBlock(data, size, p);
    if (kind == BlockKind::kUnknown || kind == BlockKind::kTrailer) return false;
    const size_t blockSize = BlockSize(data, size, p);
    if (blockSize == 0) return false;
    if (kind == BlockKind::kApplication || kind == BlockKind::kComment) {
      // Application and comment blocks are stepped over. One that stands between a graphic control
      // extension and its image still lies inside the start to end range.
      p += blockSize;
      continue;
    }
    if (kind == BlockKind::kGraphicControl) {
      // If several control extensions come before one image, the first supplies both start and
      // control.
      if (!started) {
        block->start = p;
        block->control = p;
        started = true;
      }
      p += blockSize;
      continue;
    }
    // An image or a plain text extension ends the graphic block.
    if (!started) block->start = p;
    block->last = p;
    block->lastKind = kind;
    block->end = p + blockSize;
    return true;
  }
}

void PaletteFrom(const uint8_t* table, size_t bytes, std::vector<uint32_t>* palette) {
  // A full 256 entries, opaque black where the table is shorter, let any 8-bit index be looked up
  // without a range check. The table bytes 10 20 30 become 0xFF102030.
  palette->assign(256, 0xFF000000u);
  for (size_t i = 0; i < bytes / 3 && i < 256; ++i)
    (*palette)[i] = 0xFF000000u | (static_cast<uint32_t>(table[3 * i]) << 16) |
                    (static_cast<uint32_t>(table[3 * i + 1]) << 8) | table[3 * i + 2];
}

// Decodes the LZW code stream into colour indices; the number of indices
// produced (at most `count`).
size_t DecodeLzw(int minimumCodeSize, const std::vector<uint8_t>& stream, std::vector<uint8_t>* out, size_t count) {
  // Codes have at most 12 bits and the first ones are one bit wider than the minimum, so 11 is the
  // largest start that fits the 4096-entry tables.
  if (minimumCodeSize < 1 || minimumCodeSize > 11) return 0;
  // With a minimum size of 2, codes 0 to 3 are colours, 4 clears the table, 5 ends the stream, and
  // new strings are numbered from 6.
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096);
  // One entry more than the tables, because the loop below can push 4096 values before the final
  // colour is added.
  std::vector<uint8_t> stack(4097);
  for (int i = 0; i < clear; ++i) {
    prefix[static_cast<size_t>(i)] = 0xFFFF;
    suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  int codeSize = minimumCodeSize + 1;
  int next = clear + 2;
  int previous = -1;
  uint8_t first = 0;
  size_t produced = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  size_t at = 0;
  while (produced < count) {
    // Codes are packed from the low bit up. With 3-bit codes the byte 0x8C yields 4, then 1, and
    // leaves two bits for the next code. At most 11 bits are waiting before a refill, so 32 bits
    // are ample.
    while (bitCount < codeSize) {
      if (at >= stream.size()) return produced;
      bits |= static_cast<uint32_t>(stream[at++]) << bitCount;
      bitCount += 8;
    }
    const int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;
    // A clear code drops the learned strings by resetting next; the old table entries can stay, as
    // codes above next are refused.
    if (code == clear) {
      codeSize = minimumCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) return produced;
    int current = code;
    size_t depth = 0;
    // The first code after a clear has no predecessor, so it is written out directly and adds no
    // table entry.
    if (previous == -1) {
      if (code >= clear) return produced;  // a first code must be a colour
      (*out)[produced++] = static_cast<uint8_t>(code);
      previous = code;
      first = static_cast<uint8_t>(code);
      continue;
    }
    if (code > next || (code == next && next >= 4096)) return produced;  // a code not yet defined
    // The code may name the very string about to be defined: the previous string followed by its
    // own first index. With previous = 1 and next = 6, code 6 puts out 1 1 and is then stored as
    // prefix 1, suffix 1.
    if (code == next) {
      stack[depth++] = first;
      current = previous;
    }
    // The prefix chain runs from the last index of the string to the first, so the stack is needed
    // to put them out in the right order.
    while (current >= clear) {
      if (depth >= 4096 || current >= 4096) return produced;
      stack[depth++] = suffix[static_cast<size_t>(current)];
      current = prefix[static_cast<size_t>(current)];
    }
    stack[depth++] = static_cast<uint8_t>(current);
    first = static_cast<uint8_t>(current);
    while (depth > 0 && produced < count) (*out)[produced++] = stack[--depth];
    // The new string is the previous one plus the first index of the current one. Once 4096 codes
    // exist none are added, and the width stays at 12 bits until a clear code.
    if (next < 4096) {
      prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
      suffix[static_cast<size_t>(next)] = first;
      ++next;
      // The code width grows as soon as the next number no longer fits: at 3 bits, defining code 7
      // makes next 8 and the following code is read with 4 bits.
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    previous = code;
  }
  return produced;
}

// The caller must have had the block's size checked by WalkGraphicBlock, since the descriptor,
// local table and sub-blocks are read here without further limits. False means the frame is too
// large; a short or damaged code stream still gives true.
bool DecodeImage(const uint8_t* data, size_t size, size_t position, const std::vector<uint32_t>& global,
                 bool hasGlobal, Frame* frame) {
  const uint8_t* d = data + position;
  frame->left = Word(d + 1);
  frame->top = Word(d + 3);
  frame->width = Word(d + 5);
  frame->height = Word(d + 7);
  frame->image = true;
  const uint8_t packed = d[9];
  const size_t local = TableBytes(packed);
  const bool interlaced = (packed & 0x40) != 0;
  const size_t pixels = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height);
  // Has to come before the buffers are allocated, as their size is taken from these file fields.
  if (pixels > kMaxFramePixels) return false;
  std::vector<uint32_t> palette;
  // A local table takes the place of the global one; with neither, the palette is opaque black
  // throughout.
  if (local != 0) {
    PaletteFrom(data + position + kImageDescriptor, local, &palette);
  } else if (hasGlobal) {
    palette = global;
  } else {
    palette.assign(256, 0xFF000000u);
  }
  size_t p = position + kImageDescriptor + local;
  const int minimumCodeSize = data[p];
  ++p;
  std::vector<uint8_t> stream;
  // The sub-blocks are joined first because an LZW code may begin in one and end in the next.
  while (p < size && data[p] != 0) {
    const size_t length = data[p];
    stream.insert(stream.end(), data + p + 1, data + p + 1 + length);
    p += length + 1;
  }
  std::vector<uint8_t> indices(pixels);
  const size_t produced = DecodeLzw(minimumCodeSize, stream, &indices, pixels);
  // Pixels the stream does not reach keep the value 0, which is fully transparent.
  frame->pixels.assign(pixels, 0);
  for (size_t i = 0; i < produced; ++i) {
    size_t row = i / static_cast<size_t>(std::max(1, frame->width));
    const size_t column = i % static_cast<size_t>(std::max(1, frame->width));
    if (interlaced) {
      // Passes: every 8th row from 0, every 8th from 4, every 4th from 2,
      // every 2nd from 1.
      const size_t h = static_cast<size_t>(frame->height);
      // For a height of 10 the passes hold 2, 1, 2 and 5 rows. Stored row 3 is then the first of
      // the third pass and goes to row 2, and stored row 5 goes to row 1.
      const size_t pass1 = (h + 7) / 8, pass2 = (h + 3) / 8, pass3 = (h + 1) / 4;
      if (row < pass1) row = row * 8;
      else if (row < pass1 + pass2) row = (row - pass1) * 8 + 4;
      else if (row < pass1 + pass2 + pass3) row = (row - pass1 - pass2) * 4 + 2;
      else row = (row - pass1 - pass2 - pass3) * 2 + 1;
      if (row >= h) continue;
    }
    const uint8_t index = indices[i];
    frame->pixels[row * static_cast<size_t>(frame->width) + column] =
        static_cast<int>(index) == frame->transparent ? 0u : palette[index];
  }
  return true;
}

}  // namespace

// Each byte is read only after a bounds check, and a position at or past the end gives kUnknown.
// BlockSize relies on this when it subtracts the position from the size.
BlockKind ClassifyBlock(const uint8_t* data, size_t size, size_t position) {
  if (position >= size) return BlockKind::kUnknown;
  switch (data[position]) {
    case 0x2C: return BlockKind::kImage;
    case 0x3B: return BlockKind::kTrailer;
    case 0x21:
      if (position + 1 >= size) return BlockKind::kUnknown;
      switch (data[position + 1]) {
        case 0x01: return BlockKind::kPlainText;
        case 0xF9: return BlockKind::kGraphicControl;
        case 0xFE: return BlockKind::kComment;
        case 0xFF: return BlockKind::kApplication;
        default: return BlockKind::kUnknown;
      }
    default: return BlockKind::kUnknown;
  }
}

// The full length of the block including its terminator, or 0 if it is unknown or does not fit in
// the data.
size_t BlockSize(const uint8_t* data, size_t size, size_t position) {
  auto withSubBlocks = [&](size_t header) -> size_t {
    if (header > size - position) return 0;
    const size_t sub = SubBlocks(data, size, position + header);
    return sub == 0 ? 0 : header + sub;
  };
  switch (ClassifyBlock(data, size, position)) {
    case BlockKind::kApplication: return withSubBlocks(kApplicationHeader);
    case BlockKind::kComment: return withSubBlocks(kCommentHeader);
    case BlockKind::kPlainText: return withSubBlocks(kPlainTextHeader);
    case BlockKind::kGraphicControl: return kGraphicControlSize <= size - position ? kGraphicControlSize : 0;
    case BlockKind::kTrailer: return 1;
    case BlockKind::kImage: {
      // The packed byte at offset 9 may be read only once the whole descriptor is known to be
      // present.
      if (kImageDescriptor > size - position) return 0;
      const size_t table = TableBytes(data[position + 9]);
      // A packed byte of 0x81 adds a 12-byte local table, so the sub-blocks begin 10 + 12 + 1 = 23
      // bytes into the block.
      const size_t header = kImageDescriptor + table + 1;  // the LZW minimum code size
      return withSubBlocks(header);
    }
    case BlockKind::kUnknown: return 0;
  }
  return 0;
}

bool IsGif(const uint8_t* data, size_t size) {
  return size >= 6 && std::memcmp(data, "GIF", 3) == 0 &&
         (std::memcmp(data + 3, "87a", 3) == 0 || std::memcmp(data + 3, "89a", 3) == 0);
}

// Counts without decoding, so the result also includes images that Decode leaves out for their
// size.
int CountGraphicBlocks(const uint8_t* data, size_t size, size_t first) {
  int count = 0;
  GraphicBlock block;
  for (size_t p = first; WalkGraphicBlock(data, size, p, &block); p = block.end) ++count;
  return count;
}

// Succeeds when at least one frame was kept. The picture is reset first, but after a failure it
// may still hold the screen size and table data read so far.
bool Decode(const uint8_t* data, size_t size, Picture* picture) {
  *picture = Picture{};
  if (data == nullptr || !IsGif(data, size) || size < kScreenDescriptorEnd) return false;
  picture->width = Word(data + 6);
  picture->height = Word(data + 8);
  const uint8_t packed = data[10];
  picture->globalTable = (packed & 0x80) != 0;
  picture->globalTableSize = TableBytes(packed);
  // Must precede PaletteFrom, which reads the table without knowing where the data ends.
  if (picture->globalTableSize > size - kScreenDescriptorEnd) return false;
  std::vector<uint32_t> global;
  if (picture->globalTable) {
    PaletteFrom(data + kScreenDescriptorEnd, picture->globalTableSize, &global);
    const uint8_t index = data[11];
    // The background is set only if its index lies inside the table: with two colours, 6 bytes,
    // index 1 passes as 5 < 6 and index 2 does not. The mask removes the alpha byte.
    if (static_cast<size_t>(index) * 3 + 2 < picture->globalTableSize) picture->background = global[index] & 0xFFFFFF;
  }
  picture->firstBlock = kScreenDescriptorEnd + picture->globalTableSize;
  GraphicBlock block;
  for (size_t p = picture->firstBlock; WalkGraphicBlock(data, size, p, &block); p = block.end) {
    Frame frame;
    frame.blockStart = block.start;
    frame.blockSize = block.end - block.start;
    if (block.control != 0) {
      const uint8_t* c = data + block.control;
      frame.delay = Word(c + 4);
      // Bits 2 to 4 hold the disposal method and bit 0 says that the transparent index counts:
      // 0x09 means method 2 with transparency.
      frame.disposal = (c[3] >> 2) & 7;
      if (c[3] & 1) frame.transparent = c[6];
    }
    if (block.lastKind == BlockKind::kImage) {
      // An image that is too large is left out, yet the loop still moves on to the block after it.
      if (!DecodeImage(data, size, block.last, global, picture->globalTable, &frame)) continue;
    }
    // A plain text extension also becomes a frame, with its position, size and timing but no
    // decoded pixels.
    picture->frames.push_back(std::move(frame));
  }
  return !picture->frames.empty();
}

}  // namespace gif
