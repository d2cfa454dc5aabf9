// Fuzz target: the GIF parser and decoder over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "utility/shell/controls/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gif::Picture picture;
  gif::Decode(data, size, &picture);
  if (size > 0) gif::CountGraphicBlocks(data, size, picture.firstBlock);
  return 0;
}
