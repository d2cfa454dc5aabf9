// Device files: CreateFileA on "\\.\NAME" opens a device of a stand-in
// driver that registered a name prefix; ReadFile, WriteFile and
// DeviceIoControl reach it, overlapped I/O completes on the OVERLAPPED's
// event (which starting the I/O resets, as on Windows), GetOverlappedResult collects the completion and CancelIo aborts
// what is outstanding. A device is closed when its last handle is.
#pragma once

#include "platform/win32/objects/kernel_objects.h"

#include <functional>
#include <memory>
#include <string>

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_IO_INCOMPLETE = 996;
inline constexpr DWORD ERROR_IO_PENDING = 997;
// The Internal field of an OVERLAPPED while its I/O is outstanding.
inline constexpr ULONG_PTR STATUS_PENDING = 0x103;

struct OVERLAPPED {
  ULONG_PTR Internal;      // completion status: 0, STATUS_PENDING or a Win32 error
  ULONG_PTR InternalHigh;  // bytes transferred
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creation, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
BOOL CancelIo(HANDLE file);

namespace win32 {

// One open device. Calls may come from several threads at once.
class DeviceFile {
 public:
  virtual ~DeviceFile() = default;
  // Starts a read into data (size bytes). Returns ERROR_SUCCESS with *bytes
  // set when it completed at once, ERROR_IO_PENDING when the device will
  // complete it later through CompleteOverlapped, or an error. The buffer
  // stays the caller's and must live until the read completes.
  virtual DWORD Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) = 0;
  virtual DWORD Write(const void* data, DWORD size, DWORD* bytes) = 0;
  virtual DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
  // Completes every outstanding read with ERROR_OPERATION_ABORTED before it returns.
  virtual void Cancel() = 0;
  // The last handle went: cancel, release the device.
  virtual void Close() { Cancel(); }
};

// Opens the device named after "\\.\" and the registered prefix (the whole
// name is passed). Returns null with the error set to refuse.
using DeviceOpener = std::function<std::shared_ptr<DeviceFile>(const std::string& name, DWORD shareMode, DWORD* error)>;

void RegisterDeviceNamespace(const std::string& prefix, DeviceOpener opener);
void UnregisterDeviceNamespace(const std::string& prefix);

// Enters an open device (or socket) into the handle table: its new handle.
HANDLE AddDeviceHandle(std::shared_ptr<DeviceFile> device);
// The device behind a handle; null (ERROR_INVALID_HANDLE) for another one.
std::shared_ptr<DeviceFile> LookupDevice(HANDLE handle);

// Called by a device when an outstanding read ends: fills the OVERLAPPED
// and signals its event.
void CompleteOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD bytes);

}  // namespace win32
