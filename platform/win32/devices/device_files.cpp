// Device files over the handle table. The "\\.\" namespace is looked up in
// the prefixes stand-in drivers registered; the longest prefix wins.
#include "platform/win32/devices/device_files.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Guards g_namespaces. CreateFileA holds it only while picking an opener, never while running one.
std::mutex g_namespaceLock;
std::map<std::string, win32::DeviceOpener> g_namespaces;

// Puts a DeviceFile into the handle table as a kernel object. Losing the last handle calls Close
// on the device, but its memory lives on while a shared pointer from Shared or a running call
// still holds it.
class DeviceHandle : public win32::KernelObject {
 public:
  explicit DeviceHandle(std::shared_ptr<win32::DeviceFile> device) : device_(std::move(device)) {}
  void OnLastClose() override { device_->Close(); }
  win32::DeviceFile& Device() { return *device_; }
  std::shared_ptr<win32::DeviceFile> Shared() { return device_; }

 private:
  std::shared_ptr<win32::DeviceFile> device_;
};

// A handle of another object kind fails the cast and gives null, just like an unknown one. The
// returned pointer keeps the device alive for the whole call, even if another thread closes the
// handle meanwhile.
std::shared_ptr<DeviceHandle> FindDevice(HANDLE handle) {
  auto device = std::dynamic_pointer_cast<DeviceHandle>(win32::LookupHandle(handle));
  if (!device) SetLastError(ERROR_INVALID_HANDLE);
  return device;
}

// Internal is shared between the completing thread and the one that polls or waits, so it is
// accessed atomically without changing the struct's layout.
std::atomic_ref<ULONG_PTR> Status(OVERLAPPED* overlapped) { return std::atomic_ref<ULONG_PTR>(overlapped->Internal); }

// Reports a result that is complete when the call returns.
BOOL Finish(DWORD error, DWORD bytes, LPDWORD out, LPOVERLAPPED overlapped) {
  if (out) *out = bytes;
  // Failures complete the OVERLAPPED too, so its status and event agree with the returned error.
  if (overlapped) win32::CompleteOverlapped(overlapped, error, bytes);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

namespace win32 {

void RegisterDeviceNamespace(const std::string& prefix, DeviceOpener opener) {
  std::lock_guard<std::mutex> hold(g_namespaceLock);
  // Registering a prefix again replaces its opener.
  g_namespaces[prefix] = std::move(opener);
}

void UnregisterDeviceNamespace(const std::string& prefix) {
  std::lock_guard<std::mutex> hold(g_namespaceLock);
  g_namespaces.erase(prefix);
}

HANDLE AddDeviceHandle(std::shared_ptr<DeviceFile> device) {
  return AddHandle(std::make_shared<DeviceHandle>(std::move(device)));
}

std::shared_ptr<DeviceFile> LookupDevice(HANDLE handle) {
  auto device = FindDevice(handle);
  if (!device) return nullptr;
  return device->Shared();
}

void CompleteOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD bytes) {
  // The byte count must be written before the status: the release store publishes it to a thread
  // whose acquire load sees the I/O ended. The event comes last, so a woken waiter finds the final
  // status.
  overlapped->InternalHigh = bytes;
  Status(overlapped).store(error, std::memory_order_release);
  if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

}  // namespace win32

HANDLE CreateFileA(LPCSTR name, DWORD, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD, HANDLE) {
  static const char kDevicePrefix[] = "\\\\.\\";
  if (!name || std::strncmp(name, kDevicePrefix, 4) != 0 || creation != OPEN_EXISTING) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string device = name + 4;
  win32::DeviceOpener opener;
  {
    std::lock_guard<std::mutex> hold(g_namespaceLock);
    size_t best = 0;
    for (auto& [prefix, candidate] : g_namespaces) {
      // With "COM" and "COM1" registered, "COM12" matches both and goes to "COM1", since length 4
      // beats 3.
      if (device.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
        best = prefix.size();
        // The opener is copied so that it runs after the lock is released and may itself register
        // or remove prefixes without deadlock.
        opener = candidate;
      }
    }
  }
  if (!opener) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Preset, so an opener that refuses without giving an error still reports one.
  DWORD error = ERROR_FILE_NOT_FOUND;
  auto file = opener(device, shareMode, &error);
  if (!file) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return win32::AddDeviceHandle(std::move(file));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
  auto device = FindDevice(file);
  if (!device) return FALSE;
  if (overlapped) {
    // Must happen before Read: the device may complete the read on its own thread before Read
    // returns, and a later store or reset would wipe out that completion.
    Status(overlapped).store(STATUS_PENDING, std::memory_order_release);
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
  }
  DWORD bytes = 0;
  DWORD result = device->Device().Read(buffer, size, overlapped, &bytes);
  if (result == ERROR_IO_PENDING) {
    if (!overlapped) {
      // A read without an OVERLAPPED never returns pending: nothing could collect it.
      device->Device().Cancel();
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  return Finish(result, bytes, read, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  auto device = FindDevice(file);
  if (!device) return FALSE;
  if (overlapped && overlapped->hEvent) ResetEvent(overlapped->hEvent);
  DWORD bytes = 0;
  DWORD result = device->Device().Write(buffer, size, &bytes);
  return Finish(result, bytes, written, overlapped);
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED overlapped) {
  auto device = FindDevice(handle);
  if (!device) return FALSE;
  DWORD bytes = 0;
  DWORD result = device->Device().Control(code, in, inSize, out, outSize, &bytes);
  return Finish(result, bytes, returned, overlapped);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (!FindDevice(file) || !overlapped) return FALSE;
  // The status decides, not the event: after a wake-up it is read again, and the loop waits on
  // while it is still pending.
  while (Status(overlapped).load(std::memory_order_acquire) == STATUS_PENDING) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    if (!overlapped->hEvent || WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
  }
  if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  DWORD status = static_cast<DWORD>(Status(overlapped).load(std::memory_order_acquire));
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}

BOOL CancelIo(HANDLE file) {
  auto device = FindDevice(file);
  if (!device) return FALSE;
  device->Device().Cancel();
  return TRUE;
}
