// The packet-driver adapter objects: the CNdisAdaper base and the NT form
// that opens the packet driver's device file of one bound adapter.
#pragma once

#include "supplicant/packet_driver/oid_request.h"
#include "supplicant/packet_driver/packet_buffer.h"

#include <string>

class CNdisAdaper {
 public:
  CNdisAdaper() = default;
  CNdisAdaper(const CNdisAdaper&) = delete;
  CNdisAdaper& operator=(const CNdisAdaper&) = delete;
  // Does not close the device: callers call Close first.
  virtual ~CNdisAdaper() = default;

  // Returns the device handle, or INVALID_HANDLE_VALUE with the error set.
  virtual HANDLE Open() = 0;
  virtual void Close() = 0;
  virtual bool RequestOid(bool set, OidRequestBuffer* record) = 0;
  virtual bool SendPacket(PacketBuffer* buffer, bool wait) = 0;
  virtual bool ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) = 0;
  virtual bool Reset() { return true; }
  virtual void SetMacAddress(const uint8_t* address);

  const std::string& AdapterName() const { return adapterName_; }
  void SetAdapterName(std::string name) { adapterName_ = std::move(name); }
  HANDLE DeviceHandle() const { return device_; }
  bool IsOpen() const { return device_ != INVALID_HANDLE_VALUE; }

 protected:
  std::string adapterName_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  uint8_t macAddress_[6] = {};
};

inline constexpr DWORD kIoctlNtSetOid = 0x80000000;
inline constexpr DWORD kIoctlNtQueryOid = 0x80000004;
inline constexpr DWORD kIoctlNtReset = 0x80000008;

class CNdisAdaperNT : public CNdisAdaper {
 public:
  HANDLE Open() override;
  void Close() override;
  bool RequestOid(bool set, OidRequestBuffer* record) override;
  bool SendPacket(PacketBuffer* buffer, bool wait) override;
  bool ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) override;
  bool Reset() override;
};
