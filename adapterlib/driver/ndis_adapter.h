// The packet-driver adapter objects through which the library reaches one
// network adapter: the CNdisAdaper base, CNdisAdaper9x over the packet
// VxD's device requests, and CNdisAdaperNT, which in this library opens by
// initialising the 802.1X SDK and attaching the selected adapter's port.
#pragma once

#include <cstdint>

#include "adapterlib/sdk/sdk_glue.h"
#include "platform/win32/devices/device_files.h"

namespace tamsolib {

// A device request's OID record: the OID, the data length, the data.
struct OidRequestBuffer {
  uint32_t Oid;
  uint32_t Length;
  uint8_t Data[4];  // Length bytes
};
static_assert(offsetof(OidRequestBuffer, Length) == 4 && offsetof(OidRequestBuffer, Data) == 8);

// The buffer of one frame transfer; its OVERLAPPED's event is its own.
struct PacketBuffer {
  uint32_t unused;
  OVERLAPPED overlapped;
  uint8_t* data;
  uint32_t size;
};

inline constexpr DWORD kIoctlBind9x = 0x8000001C;
inline constexpr DWORD kIoctlUnbind9x = 0x80000020;
inline constexpr DWORD kIoctlQueryOid9x = 0x80000000;
inline constexpr DWORD kIoctlSetOid9x = 0x80000004;
inline constexpr DWORD kIoctlVendorOid9x = 0x80000008;  // OIDs 0x00010114 to 0x01010100; NT: reset
inline constexpr DWORD kIoctlReset9x = 0x8000000C;
inline constexpr DWORD kIoctlReceive9x = 0x80000010;
inline constexpr DWORD kIoctlSend9x = 0x80000014;
inline constexpr DWORD kIoctlQueryOidNt = 0x813BFE08;
inline constexpr DWORD kIoctlSetOidNt = 0x813BFE0C;
inline constexpr DWORD kIoctlResetNt = 0x80000008;

class CNdisAdaper {
 public:
  explicit CNdisAdaper(const char* adapterName);
  CNdisAdaper(const CNdisAdaper&) = delete;
  CNdisAdaper& operator=(const CNdisAdaper&) = delete;
  virtual ~CNdisAdaper();

  virtual bool Open() = 0;
  virtual void Close() {}
  virtual bool RequestOid(bool set, OidRequestBuffer* request) { return (void)set, (void)request, true; }
  virtual bool SendPacket(PacketBuffer* buffer, bool wait) { return (void)buffer, (void)wait, true; }
  virtual bool ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) {
    return (void)buffer, (void)bytes, (void)wait, true;
  }
  virtual bool Reset() { return true; }
  virtual bool SetMacAddress(const uint8_t* address);
  // The seven further device requests (nothing in the system calls them).
  bool IoctlSetWord8(const void* eightBytes) { return SyncIoctl(0x80000038, eightBytes, 8); }
  bool IoctlSetWord4(const void* fourBytes) { return SyncIoctl(0x80000038, fourBytes, 4); }
  bool Ioctl44(void* buffer, DWORD size) { return SyncIoctl(0x80000044, buffer, size); }
  bool Ioctl3C(void* buffer, DWORD size) { return SyncIoctl(0x8000003C, buffer, size); }
  bool Ioctl40(void* buffer, DWORD size) { return SyncIoctl(0x80000040, buffer, size); }
  bool Ioctl48(void* buffer, DWORD size) { return SyncIoctl(0x80000048, buffer, size); }
  bool Ioctl4C(void* buffer, DWORD size) { return SyncIoctl(0x8000004C, buffer, size); }
  virtual bool CustomRequest(uint32_t code, void* buffer, uint32_t* length) = 0;
  virtual const SdkPortListEntry* GetPortEntry() const = 0;

  const char* AdapterName() const { return m_name; }
  const uint8_t* MacAddress() const { return m_macAddress; }

 protected:
  // A synchronous request on the device handle, the buffer in and out.
  bool SyncIoctl(DWORD code, const void* buffer, DWORD size) { return SyncIoctlOn(m_device, code, buffer, size); }
  static bool SyncIoctlOn(HANDLE handle, DWORD code, const void* buffer, DWORD size, DWORD* returned = nullptr);

  char m_name[128] = {};
  HANDLE m_device = INVALID_HANDLE_VALUE;
  uint8_t m_macAddress[6] = {};
};

class CPacketDriverLoader;

class CNdisAdaper9x : public CNdisAdaper {
 public:
  CNdisAdaper9x(const char* adapterName, CPacketDriverLoader* loader);
  bool Open() override;
  void Close() override;
  bool RequestOid(bool set, OidRequestBuffer* request) override;
  bool SendPacket(PacketBuffer* buffer, bool wait) override;
  bool ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) override;
  bool Reset() override;
  bool CustomRequest(uint32_t code, void* buffer, uint32_t* length) override;
  const SdkPortListEntry* GetPortEntry() const override { return nullptr; }

  // Whether the bind of the last Open succeeded: the adapter then answers
  // OID requests through the VxD (the driver session's way on this family).
  bool Bound() const { return m_bound; }
  // RequestOid on the caller's buffer: the record {OID, length, data} made
  // from it (data length + 12 bytes), and a query's data copied back (what
  // the driver did not write keeps the caller's values). The request's result.
  bool RequestOidBuffer(bool set, uint32_t oid, void* buffer, uint32_t length);

 private:
  // An overlapped request with its own manual-reset event: true when it
  // completed (at once or after pending); the bytes it transferred.
  bool OverlappedIoctl(DWORD code, void* buffer, DWORD size, DWORD* bytes);
  bool FrameTransfer(DWORD code, PacketBuffer* buffer, DWORD* bytes, bool sending);
  CPacketDriverLoader* m_loader;
  char m_bindName[5] = {};
  bool m_bound = false;
};

class CNdisAdaperNT : public CNdisAdaper {
 public:
  explicit CNdisAdaperNT(const char* adapterName);
  ~CNdisAdaperNT() override;
  bool Open() override;
  void Close() override;
  bool RequestOid(bool set, OidRequestBuffer* request) override;
  bool SendPacket(PacketBuffer* buffer, bool wait) override;
  bool ReceivePacket(PacketBuffer* buffer, DWORD* bytes, bool wait) override;
  bool Reset() override;
  bool CustomRequest(uint32_t code, void* buffer, uint32_t* length) override;
  const SdkPortListEntry* GetPortEntry() const override { return m_selectedEntry; }

  // The SDK's initialisation and the choice of the selected adapter's port.
  bool InitSdkPort();
  SdkPort* AttachedPort() const { return m_attachedPort; }
  int PortCount() const { return m_portCount; }
  int SelectedIndex() const { return m_selectedIndex; }

  // The WPA pre-shared key settings the client API stores (bounded: 63
  // characters of pass phrase, 32 bytes of master key), wiped at Close.
  char m_passPhrase[100] = {};
  uint8_t m_pairwiseMasterKey[100] = {};
  uint32_t m_pairwiseMasterKeyLength = 0;
  uint8_t m_pskIsMasterKey = 0;

 private:
  SdkPort* m_attachedPort = nullptr;
  bool m_sdkInitialised = false;
  const char* m_customRequestDevice = "\\\\.\\Deriro";
  HANDLE m_customRequestHandle = INVALID_HANDLE_VALUE;
  const SdkPortListEntry* m_selectedEntry = nullptr;
  int m_selectedIndex = -1;
  int m_portCount = 0;
  SdkPortListEntry m_ports[kMaxSdkPorts] = {};
};

}  // namespace tamsolib
