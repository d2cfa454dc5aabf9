// The PCI identities the clean-up tools look for (configuration values of
// the package):
// - the brand card: the brand's vendor id with the card's device id;
// - the chip family: the chip maker's vendor id with the default device ids
//   of its two chips, the first of them the chip's default id.
#pragma once

#include <cstdint>

namespace tools {

inline constexpr uint16_t kBrandVendorId = 0x7B5D;
inline constexpr uint16_t kBrandDeviceId = 0x6A11;

inline constexpr uint16_t kChipVendorId = 0x7A5C;
inline constexpr uint16_t kChipDefaultDeviceId = 0x6A01;
inline constexpr uint16_t kChipSecondDeviceId = 0x6A02;

}  // namespace tools
