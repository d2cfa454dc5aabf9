// The SetupAPI device-installer calls over the machine's device tree
// (device_tree.h): device information sets by class and flags, their
// devices' properties and instance ids, removal through the class
// installer, and the class registry keys.
//
// A set holds the instances the tree had when it was made, in the tree's
// order; removing a device does not shrink it (its index stays, its
// properties no longer read). Errors are reported through GetLastError.
#pragma once

#include <string>

#include "platform/win32/base/guid.h"
#include "platform/win32/base/win_types.h"

typedef void* HDEVINFO;
typedef DWORD DEVINST;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DEVINST DevInst;
  ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

// SetupDiGetClassDevs flags.
inline constexpr DWORD DIGCF_DEFAULT = 0x01;
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x04;
inline constexpr DWORD DIGCF_PROFILE = 0x08;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

// Device registry properties.
inline constexpr DWORD SPDRP_DEVICEDESC = 0x00;
inline constexpr DWORD SPDRP_HARDWAREID = 0x01;
inline constexpr DWORD SPDRP_COMPATIBLEIDS = 0x02;
inline constexpr DWORD SPDRP_SERVICE = 0x04;
inline constexpr DWORD SPDRP_CLASS = 0x07;
inline constexpr DWORD SPDRP_CLASSGUID = 0x08;
inline constexpr DWORD SPDRP_DRIVER = 0x09;
inline constexpr DWORD SPDRP_MFG = 0x0B;

// Class installer functions, and the scopes and kinds of device keys.
inline constexpr DWORD DIF_REMOVE = 0x05;
inline constexpr DWORD DIF_PROPERTYCHANGE = 0x12;
inline constexpr DWORD DICS_FLAG_GLOBAL = 0x01;
inline constexpr DWORD DICS_FLAG_CONFIGSPECIFIC = 0x02;
inline constexpr DWORD DIREG_DEV = 0x01;
inline constexpr DWORD DIREG_DRV = 0x02;
inline constexpr DWORD DIREG_BOTH = 0x04;

// Property changes of the class installer.
inline constexpr DWORD DICS_ENABLE = 0x01;
inline constexpr DWORD DICS_DISABLE = 0x02;

struct SP_CLASSINSTALL_HEADER {
  DWORD cbSize;
  DWORD InstallFunction;
};
struct SP_PROPCHANGE_PARAMS {
  SP_CLASSINSTALL_HEADER ClassInstallHeader;
  DWORD StateChange;
  DWORD Scope;
  DWORD HwProfile;
};
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20);

inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
inline constexpr DWORD ERROR_INVALID_CLASS = 0xE0000209;
inline constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;
inline constexpr DWORD ERROR_DI_DO_DEFAULT = 0xE000020E;
inline constexpr DWORD ERROR_NO_CLASSINSTALL_PARAMS = 0xE0000215;

// The GUIDs of the classes of that name (without regard to case). A name
// the system does not know succeeds with *requiredSize 0, as Windows does.
// With fewer slots than GUIDs fails with ERROR_INSUFFICIENT_BUFFER after
// filling the slots it has.
BOOL SetupDiClassGuidsFromNameA(LPCSTR className, GUID* classGuidList, DWORD classGuidListSize,
                                DWORD* requiredSize);
// The devices of one class, or of all classes (DIGCF_ALLCLASSES: the GUID is
// not looked at), present ones only with DIGCF_PRESENT. The enumerator
// must be NULL. INVALID_HANDLE_VALUE on failure.
HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, PSP_DEVINFO_DATA data);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// A property as the registry stores it (REG_SZ or REG_MULTI_SZ). A
// property the device does not have fails with ERROR_INVALID_DATA; a
// buffer too small with ERROR_INSUFFICIENT_BUFFER, *requiredSize set.
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, DWORD* regType,
                                       BYTE* buffer, DWORD size, DWORD* requiredSize);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA data, LPSTR buffer, DWORD size,
                                 DWORD* requiredSize);

// Removal: the device's driver is stopped (by the host of the machine, in
// this process or over its request socket: device_requests.h) and its
// instance and driver key deleted; when the host refuses to stop it the
// device stays and the call fails with ERROR_ACCESS_DENIED.
BOOL SetupDiRemoveDevice(HDEVINFO set, PSP_DEVINFO_DATA data);
// The parameters of the member's next class installer call: a
// SP_PROPCHANGE_PARAMS for DIF_PROPERTYCHANGE (header.cbSize is the
// header's size); NULL params clear them.
BOOL SetupDiSetClassInstallParamsA(HDEVINFO set, PSP_DEVINFO_DATA data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD size);
#define SetupDiSetClassInstallParams SetupDiSetClassInstallParamsA
// DIF_REMOVE as SetupDiRemoveDevice. DIF_PROPERTYCHANGE with the member's
// parameters (else ERROR_NO_CLASSINSTALL_PARAMS): DICS_DISABLE stops a
// started driver as removal does and marks the device disabled
// (DN_HAS_PROBLEM, CM_PROB_DISABLED); DICS_ENABLE clears that and has the
// host start the driver again (a driver that does not come up fails with
// ERROR_ACCESS_DENIED and CM_PROB_FAILED_START). Other functions fail with
// ERROR_DI_DO_DEFAULT.
BOOL SetupDiCallClassInstaller(DWORD installFunction, HDEVINFO set, PSP_DEVINFO_DATA data);
// The member's driver key (DIREG_DRV) or hardware key (DIREG_DEV, its
// "Device Parameters", made when missing), opened with the access asked
// for; INVALID_HANDLE_VALUE as an HKEY on failure.
HKEY SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD scope, DWORD hwProfile, DWORD keyType,
                          REGSAM samDesired);
// Deletes the device's hardware key ("Device Parameters" of its instance),
// its driver key, or both; a removed device fails with ERROR_NO_SUCH_DEVINST.
BOOL SetupDiDeleteDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD scope, DWORD hwProfile, DWORD keyType);

// The class key of a class (NULL: the root of the class keys), opened with
// the access asked for; INVALID_HANDLE_VALUE as an HKEY on failure.
HKEY SetupDiOpenClassRegKey(const GUID* classGuid, REGSAM samDesired);

#define SetupDiClassGuidsFromName SetupDiClassGuidsFromNameA
#define SetupDiGetClassDevs SetupDiGetClassDevsA
#define SetupDiGetDeviceRegistryProperty SetupDiGetDeviceRegistryPropertyA
#define SetupDiGetDeviceInstanceId SetupDiGetDeviceInstanceIdA

namespace win32 {
// The devnode number of an instance id (the same number for the same id in
// this process) and back; the root's id is kRootInstanceId.
DEVINST DevInstOf(const std::string& instanceId);
std::string InstanceIdOf(DEVINST devInst);
}  // namespace win32
