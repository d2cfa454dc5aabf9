// The service control manager: services are the keys of HKLM
// SYSTEM\CurrentControlSet\Services (Type, Start, ErrorControl, ImagePath,
// DisplayName, as Windows keeps them), shared by every process of the
// machine through the registry. This layer also keeps each service's run
// state there, in the service key's value "CurrentState" (SERVICE_STOPPED
// or SERVICE_RUNNING), and a deletion asked for while the service runs in
// "DeletePending"; the key goes when the service stops.
//
// Starting or stopping a kernel driver asks the machine's host: the one
// installed in the process (win32::ServiceHost, in the host's own process),
// else the host that serves the machine over its request socket
// (service_requests.h); a start it refuses fails with its error. Without a
// host the state is only recorded.
#pragma once

#include "platform/win32/base/win_types.h"

#include <string>

typedef struct SC_HANDLE__* SC_HANDLE;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD DELETE = 0x00010000;

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
inline constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;
inline constexpr DWORD SERVICE_ERROR_IGNORE = 0;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

// A ChangeServiceConfig argument left as it is.
inline constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_ACCEPT_STOP = 1;

inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
inline constexpr DWORD ERROR_INVALID_SERVICE_NAME = 1213;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
static_assert(sizeof(SERVICE_STATUS) == 28);
typedef SERVICE_STATUS* LPSERVICE_STATUS;

// Only the local machine (null or empty name) and the active database.
SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD access);
// Fails with ERROR_SERVICE_EXISTS when the key is there.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCSTR binaryPathName,
                         LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR dependencies,
                         LPCSTR serviceStartName, LPCSTR password);
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access);
// Fails with ERROR_SERVICE_ALREADY_RUNNING when it runs.
BOOL StartServiceA(SC_HANDLE service, DWORD argumentCount, LPCSTR* arguments);
// SERVICE_CONTROL_STOP of a stopped service fails with ERROR_SERVICE_NOT_ACTIVE.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
// Changes what is given: the numbers other than SERVICE_NO_CHANGE and the
// texts other than null; the rest of the configuration stays. The
// dependencies, account, password and display name are not kept here and
// are ignored.
BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCSTR binaryPathName, LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR dependencies,
                          LPCSTR serviceStartName, LPCSTR password, LPCSTR displayName);
// A stopped service's key goes at once; a running one's when it stops.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

namespace win32 {

inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

// What only the process that runs the machine can do: load and unload a
// kernel driver. The host installs it.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // ERROR_SUCCESS when the driver started, else the error StartService gives.
  virtual DWORD StartKernelService(const std::string& name, const std::string& imagePath) = 0;
  virtual void StopKernelService(const std::string& name) = 0;
};
void SetServiceHost(ServiceHost* host);

// Number of open service-manager and service handles of the process.
size_t OpenServiceHandleCount();

}  // namespace win32
