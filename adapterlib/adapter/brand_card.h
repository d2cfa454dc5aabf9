// The brand card's two PCI hardware ids, configuration values of the
// library: the adapter enumeration and the SDK port choice look for them in
// a device's hardware id and in a network-class instance's ComponentId.
#pragma once

namespace tamsolib {

// "VEN_" with the brand's vendor id, "&DEV_" and a device id.
inline constexpr const char* kBrandHardwareIds[2] = {"VEN_7B5D&DEV_6A11", "VEN_7B5D&DEV_6A12"};

// Whether `text` holds either id, compared without regard to case.
bool HoldsBrandHardwareId(const char* text);

}  // namespace tamsolib
