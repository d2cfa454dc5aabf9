// The packet-driver factory of the operating system's family and its
// loaders: the packet VxD on the 9x family, the kernel service "TqmPkt"
// (created, bound through its Linkage values, started; stopped and
// deleted) on the NT family.
#pragma once

#include <memory>
#include <string>

#include "adapterlib/driver/ndis_adapter.h"
#include "platform/win32/setupapi/network_cards.h"

namespace tamsolib {

class CPacketDriverLoader {
 public:
  CPacketDriverLoader(const char* name, const char* driverFile) : m_name(name), m_driverFile(driverFile) {}
  virtual ~CPacketDriverLoader() = default;
  virtual int Load() = 0;
  virtual int Open() = 0;
  virtual int Unload() = 0;
  HANDLE Handle() const { return m_handle; }
  const std::string& Name() const { return m_name; }
  const std::string& DriverFile() const { return m_driverFile; }

 protected:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  std::string m_name;
  std::string m_driverFile;
};

class CVxdLoader : public CPacketDriverLoader {
 public:
  CVxdLoader() : CPacketDriverLoader("Packet", "DERIRO9x.VXD") {}
  ~CVxdLoader() override;
  int Load() override { return OpenVxd(); }
  int Open() override { return OpenVxd(); }
  int Unload() override;

 private:
  int OpenVxd();
};

class CServiceLoader : public CPacketDriverLoader {
 public:
  CServiceLoader() : CPacketDriverLoader("TqmPkt", "TqmPkt.sys") {}
  int Load() override;
  int Open() override { return 1; }
  int Unload() override;
};

inline constexpr const char* kPacketServiceKey = "SYSTEM\\CurrentControlSet\\Services\\TqmPkt";
inline constexpr const char* kNetworkCardsKey = win32::kNetworkCardsKey;

// Writes the service's Linkage "Bind" ("\Device\" and each network card's
// ServiceName) and "Export" ("\Device\TqmPkt_" and the same) as
// REG_MULTI_SZ, and its empty "Parameters" key. Cards whose ServiceName
// cannot be read are left out; the lists are as long as the cards need.
void WritePacketDriverLinkage();

// OS class: 1 major version below 4, 2 for 4, 3 for 5 and above; 1 when
// the version cannot be read.
int PacketDriverOsClass();

class CPacketDriver {
 public:
  CPacketDriver();
  int OsClass() const { return m_osClass; }
  // Class 2 the VxD loader, class 3 the service loader, class 1 none; the
  // loader's Load when `load` is set. Returns 1.
  int CreateLoader(bool load);
  CPacketDriverLoader* Loader() const { return m_loader.get(); }
  // Class 3 a CNdisAdaperNT, class 2 a CNdisAdaper9x, class 1 null.
  std::unique_ptr<CNdisAdaper> CreateAdapter(const char* adapterPath);

 private:
  int m_osClass;
  std::unique_ptr<CPacketDriverLoader> m_loader;
};

}  // namespace tamsolib
