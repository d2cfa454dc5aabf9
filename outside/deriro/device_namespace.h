// The one device namespace "DERIro_" of the process, shared by DERIro's
// back ends: a device name is looked for among the Linux interfaces bound
// first, then among the machine's cards. The namespace is registered while
// either back end is in use.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/devices/device_files.h"

namespace deriro::detail {

inline constexpr char kDevicePrefix[] = "DERIro_";

enum class BackEnd { kLinuxInterface, kSimulatedCard };
void UseBackEnd(BackEnd backEnd, bool inUse);

// Each back end's opener of the device of an interface GUID: null with
// ERROR_FILE_NOT_FOUND when it has no such device, or another error to
// refuse the open.
std::shared_ptr<win32::DeviceFile> OpenLinuxDevice(const std::string& interfaceGuid, DWORD* error);
std::shared_ptr<win32::DeviceFile> OpenSimulatedDevice(const std::string& interfaceGuid, DWORD* error);

// The simulated card's last NDIS status of an interface GUID; false when
// no device of it was opened.
bool SimulatedLastOidStatus(const std::string& interfaceGuid, uint32_t* status);

}  // namespace deriro::detail
