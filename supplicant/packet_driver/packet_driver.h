// The packet-driver factory and its loaders, the process-wide driver
// session counted by a named semaphore, and the program's OID requests.
#pragma once

#include "supplicant/packet_driver/ndis_adapter.h"

#include <memory>
#include <string>

// OS class: 1 major version below 4, 2 major version 4, 3 major version 5 or later.
int os_class_from_version(DWORD majorVersion);

class CPacketDriverLoader {
 public:
  CPacketDriverLoader(std::string serviceName, std::string driverFile)
      : serviceName_(std::move(serviceName)), driverFile_(std::move(driverFile)) {}
  virtual ~CPacketDriverLoader() = default;
  virtual int Load() = 0;
  virtual int Open() = 0;
  virtual int Unload() = 0;
  const std::string& ServiceName() const { return serviceName_; }
  const std::string& DriverFile() const { return driverFile_; }

 protected:
  std::string serviceName_;
  std::string driverFile_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The kernel service of the NT family: Load starts it (1, or 0 when the
// service manager or the service cannot be opened), Unload sends it the
// stop control (1, or 0 likewise). The installer creates the service.
class CServiceLoader : public CPacketDriverLoader {
 public:
  using CPacketDriverLoader::CPacketDriverLoader;
  int Load() override;
  int Open() override { return 1; }  // the NT adapter opens its own device
  int Unload() override;
};

// The VxD of the 9x family: Load opens "\\.\" + the driver file (1 when
// the handle is valid), Unload closes it.
class CVxdLoader : public CPacketDriverLoader {
 public:
  using CPacketDriverLoader::CPacketDriverLoader;
  ~CVxdLoader() override;
  int Load() override;
  int Open() override { return Load(); }
  int Unload() override;
};

inline constexpr char kPacketDriverService[] = "DERIro";
inline constexpr char kPacketDriverVxd[] = "DERIro9x.VXD";
inline constexpr char kPacketDriverSys[] = "DERIro.sys";
inline constexpr char kWirelessConfigService[] = "WZCSVC";

class CPacketDriver {
 public:
  explicit CPacketDriver(int osClass) : osClass_(osClass) {}
  CPacketDriverLoader* CreateLoader(bool load);
  // Class 3: the NT adapter; class 2 has no 9x adapter in this build; else none.
  std::unique_ptr<CNdisAdaper> CreateAdapter(const std::string& adapterName);
  void DestroyLoader(bool unload);
  int OsClass() const { return osClass_; }
  CPacketDriverLoader* Loader() { return loader_.get(); }

 private:
  int osClass_;
  std::unique_ptr<CPacketDriverLoader> loader_;
};

inline constexpr char kDriverSessionSemaphore[] = "Global\\TamsoguardDrv";
inline constexpr LONG kDriverSessionUsers = 1000;

struct DriverSession {
  bool open = false;
  HANDLE semaphore = nullptr;
  std::unique_ptr<CPacketDriver> factory;
  bool loaded = false;    // this process started the driver
  bool unloaded = false;  // this process stopped it at the close
};

// The program-wide session.
DriverSession& driver_session();
void open_driver_session();
void close_driver_session();
// On the NT family: the wireless configuration service, when it is not
// running, set to start automatically and started.
void enable_wzc_service();

// Name of the adapter for a driver key and a Linkage export path; empty when
// the class has no adapter or the export path holds no "{".
std::string adapter_name_for(int osClass, const std::string& driverKey, const std::string& exportPath);
// Creates the adapter through the session's factory and opens it; the caller
// tests its device handle. Null when the session has no factory or the
// class no adapter. Does not change the current adapter (see set_current_adapter).
std::unique_ptr<CNdisAdaper> open_adapter(const std::string& driverKey, const std::string& exportPath);
void close_adapter(std::unique_ptr<CNdisAdaper> adapter);

// The adapter the program's OID requests go to (the one opened last by the watcher).
void set_current_adapter(CNdisAdaper* adapter);
CNdisAdaper* current_adapter();

// An OID request on an adapter: a query zero-fills the first length bytes
// of the data first; returns the record's length field afterwards
// (kOidRequestFailed when refused, or when there is no adapter).
uint32_t request_oid_on(CNdisAdaper* adapter, bool set, uint32_t oid, OidRequestBuffer* record, uint32_t length);
uint32_t request_oid(bool set, uint32_t oid, OidRequestBuffer* record, uint32_t length);
