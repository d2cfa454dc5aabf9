// The configuration-manager calls over the machine's device tree
// (device_tree.h): connecting to the machine, finding devnodes, their
// status, their ids and re-enumeration.
//
// Only the local machine is there: CM_Connect_Machine accepts no name (or
// an empty one) and refuses any other with CR_INVALID_MACHINENAME.
// Re-enumeration asks the machine's host (in this process, or over the
// machine's request socket: device_requests.h) to bring its devices that
// have no instance back as new instances and start them; it has happened
// when the call returns (CM_REENUMERATE_SYNCHRONOUS or not). A host that
// refuses the request fails it with CR_FAILURE.
#pragma once

#include "platform/win32/setupapi/setupapi_devices.h"

typedef uint32_t ULONG;
typedef DWORD CONFIGRET;
typedef void* HMACHINE;
typedef DEVINST DEVNODE;
typedef char* DEVINSTID_A;

inline constexpr CONFIGRET CR_SUCCESS = 0x00;
inline constexpr CONFIGRET CR_FAILURE = 0x13;
inline constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
inline constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
inline constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
inline constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
inline constexpr CONFIGRET CR_INVALID_MACHINENAME = 0x2F;

inline constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;
inline constexpr ULONG CM_LOCATE_DEVNODE_PHANTOM = 0x1;
inline constexpr ULONG CM_REENUMERATE_NORMAL = 0x0;
inline constexpr ULONG CM_REENUMERATE_SYNCHRONOUS = 0x1;

// Devnode status flags.
inline constexpr ULONG DN_ROOT_ENUMERATED = 0x00000001;
inline constexpr ULONG DN_DRIVER_LOADED = 0x00000002;
inline constexpr ULONG DN_STARTED = 0x00000008;
inline constexpr ULONG DN_HAS_PROBLEM = 0x00000400;
inline constexpr ULONG DN_DISABLEABLE = 0x00002000;
inline constexpr ULONG DN_REMOVABLE = 0x00004000;
inline constexpr ULONG DN_NO_SHOW_IN_DM = 0x40000000;

// Problem codes.
inline constexpr ULONG CM_PROB_FAILED_START = 10;
inline constexpr ULONG CM_PROB_DISABLED = 22;

CONFIGRET CM_Connect_MachineA(LPCSTR machineName, HMACHINE* machine);
CONFIGRET CM_Disconnect_Machine(HMACHINE machine);
// The devnode of an instance id; no id (NULL or "") is the root. A phantom
// is found only with CM_LOCATE_DEVNODE_PHANTOM.
CONFIGRET CM_Locate_DevNode_ExA(DEVINST* devInst, DEVINSTID_A deviceId, ULONG flags, HMACHINE machine);
CONFIGRET CM_Locate_DevNodeA(DEVINST* devInst, DEVINSTID_A deviceId, ULONG flags);
CONFIGRET CM_Reenumerate_DevNode_Ex(DEVINST devInst, ULONG flags, HMACHINE machine);
CONFIGRET CM_Reenumerate_DevNode(DEVINST devInst, ULONG flags);
// A device in the machine: its DN_* flags and problem code; a removed or
// phantom one fails with CR_NO_SUCH_DEVNODE.
CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_Device_IDA(DEVINST devInst, char* buffer, ULONG bufferLen, ULONG flags);

#define CM_Connect_Machine CM_Connect_MachineA
#define CM_Locate_DevNode_Ex CM_Locate_DevNode_ExA
#define CM_Locate_DevNode CM_Locate_DevNodeA
#define CM_Get_Device_ID CM_Get_Device_IDA
