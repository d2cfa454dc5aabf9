// The animated picture the status page plays while a tip is new.
#pragma once

#include <cstdint>
#include <vector>

// The picture's GIF data.
const std::vector<uint8_t>& TipsAnimationGif();
