// The GIF (87a and 89a) block parser and image decoder of the animated
// picture: the logical screen, the graphic blocks (a graphic control
// extension with the image or plain text that ends it), each image decoded
// from its LZW data with its own colour table and transparency.
//
// Everything is bounded by the data: a block that would run past the end
// ends the walk (the frames before it stay), an image whose code stream ends
// early keeps the pixels decoded so far, and nothing is read past the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif {

enum class BlockKind { kPlainText, kGraphicControl, kComment, kApplication, kImage, kTrailer, kUnknown };

// The kind of block at a position (kUnknown past the end).
BlockKind ClassifyBlock(const uint8_t* data, size_t size, size_t position);
// The whole size of the block at a position; 0 when it would pass the end
// (or the block is unknown).
size_t BlockSize(const uint8_t* data, size_t size, size_t position);

struct Frame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int delay = -1;     // hundredths of a second; -1 without a graphic control extension
  int disposal = 0;   // bits 2 to 4 of the extension's packed byte
  int transparent = -1;  // colour index, -1 for none
  bool image = false;    // an image (false: a plain text block, nothing drawn)
  // width x height pixels, 0xAARRGGBB; transparent pixels (and those the
  // code stream did not reach) have alpha 0.
  std::vector<uint32_t> pixels;
  // Where the frame's graphic block lies in the data (its first byte and
  // size), for building a one-frame file of it.
  size_t blockStart = 0;
  size_t blockSize = 0;
};

struct Picture {
  int width = 0;
  int height = 0;
  bool globalTable = false;
  size_t globalTableSize = 0;  // bytes
  uint32_t background = 0xFFFFFF;  // 0x00RRGGBB, the global table's background entry
  size_t firstBlock = 0;           // 13 plus the global table
  std::vector<Frame> frames;
};

// True for "GIF87a" and "GIF89a".
bool IsGif(const uint8_t* data, size_t size);
// The number of graphic blocks the walk finds.
int CountGraphicBlocks(const uint8_t* data, size_t size, size_t first);
// Parses and decodes; false when the data is not a GIF, has no logical
// screen or no graphic block.
bool Decode(const uint8_t* data, size_t size, Picture* picture);

}  // namespace gif
