// The few facts of the 802.11 MAC frame that the ciphers need.
#pragma once

#include <cstddef>

inline constexpr size_t kMacAddressLength = 6;
inline constexpr size_t kMacHeaderLength = 24;  // three addresses, no QoS control
inline constexpr size_t kMacAddress2Offset = 10;  // the transmitter address
