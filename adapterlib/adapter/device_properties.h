// Reading a network device's texts: its SetupAPI properties and the text
// values of its registry keys, and the letter-case-blind form of a text.
#pragma once

#include <string>

#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"

namespace tamsolib {

// The property's text (a multi-string's first entry); empty when the
// device has none.
std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property);
// The value's text, at most `capacity` bytes of it; empty when it is missing.
std::string RegistryText(HKEY key, const char* name, DWORD capacity);
std::string LowerCase(std::string text);

// The present devices of the network class and the class keys' root, both
// to be released by the caller (SetupDiDestroyDeviceInfoList, RegCloseKey);
// false, with nothing left open, when either cannot be had.
bool OpenPresentNetDevices(HDEVINFO* set, HKEY* classRoot);

}  // namespace tamsolib
