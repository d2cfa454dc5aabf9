// The NT adapter: the device "\\.\" + the adapter name without "\Device\",
// opened exclusively for overlapped I/O; OIDs by DeviceIoControl, frames by
// ReadFile and WriteFile on the buffer's OVERLAPPED.
#include "supplicant/packet_driver/ndis_adapter.h"

#include <cstring>

void CNdisAdaper::SetMacAddress(const uint8_t* address) { std::memcpy(macAddress_, address, 6); }

HANDLE CNdisAdaperNT::Open() {
  static const char kDevicePrefix[] = "\\Device\\";
  // The prefix is 8 characters long, and a name that is nothing but the prefix is refused too.
  // "\Device\DERIro_{...}" opens as "\\.\DERIro_{...}".
  if (adapterName_.size() <= 8 || adapterName_.compare(0, 8, kDevicePrefix) != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = "\\\\.\\" + adapterName_.substr(8);
  device_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                        nullptr);
  return device_;
}

void CNdisAdaperNT::Close() {
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  // Resetting the handle makes IsOpen false and a second Close harmless.
  device_ = INVALID_HANDLE_VALUE;
}

// The same record is input and output, so the driver's answer overwrites the Length and Data that
// the caller sent. A 4-byte packet filter travels as 12 bytes, a full record as 108.
bool CNdisAdaperNT::RequestOid(bool set, OidRequestBuffer* record) {
  // The record is the header and its data: never more than the record holds.
  DWORD size = static_cast<DWORD>(offsetof(OidRequestBuffer, Data)) +
               (record->Length < kOidDataSize ? record->Length : kOidDataSize);
  DWORD returned = 0;
  return DeviceIoControl(device_, set ? kIoctlNtSetOid : kIoctlNtQueryOid, record, size, record, size, &returned,
                         nullptr) != FALSE;
}

bool CNdisAdaperNT::SendPacket(PacketBuffer* buffer, bool wait) {
  ResetEvent(buffer->overlapped.hEvent);
  BOOL done = WriteFile(device_, buffer->data, buffer->size, nullptr, &buffer->overlapped);
  // Without waiting, false also covers a write that is still pending; the caller tells the two
  // apart by GetLastError.
  if (!wait) return done != FALSE;
  if (!done && GetLastError() != ERROR_IO_PENDING) return false;
  DWORD bytes = 0;
  return GetOverlappedResult(device_, &buffer->overlapped, &bytes, TRUE) != FALSE;
}

// With wait false, a pending read also returns false with ERROR_IO_PENDING, which PostRead counts
// as success. The buffer and its OVERLAPPED must then stay in place until the read completes, and
// the byte count comes from a later GetOverlappedResult.
bool CNdisAdaperNT::ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) {
  ResetEvent(buffer->overlapped.hEvent);
  BOOL done = ReadFile(device_, buffer->data, buffer->size, bytes, &buffer->overlapped);
  if (!wait) return done != FALSE;
  if (!done && GetLastError() != ERROR_IO_PENDING) return false;
  return GetOverlappedResult(device_, &buffer->overlapped, bytes, TRUE) != FALSE;
}

bool CNdisAdaperNT::Reset() {
  DWORD returned = 0;
  return DeviceIoControl(device_, kIoctlNtReset, nullptr, 0, nullptr, 0, &returned, nullptr) != FALSE;
}
