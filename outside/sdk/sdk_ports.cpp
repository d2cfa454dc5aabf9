// The SDK stand-in's ports: the machine's started network adapters as the
// device tree lists them, attached ports with their attributes and events,
// and the NDIS request call carried to the card's driver over the
// machine's request socket.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostlink/oid_request_record.h"
#include "outside/sdk/sdk_state.h"
#include "outside/sdk/sdk_supplicant.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/iphelper/ip_helper.h"

namespace acsdk {
namespace {

// Turns the network adapters of the device tree into ports and serves the library's port, IP and
// driver-request calls on them. ListPorts reads the tree and the registry afresh; acPortAttach
// copies one entry into the shared State under a new handle, and later calls find it there through
// FindPort. Driver requests go through Request under requestLock, taken after State::lock has been
// released, so a slow driver does not hold up calls that just read a port's fields. Authentication
// runs in a worker that acPortAuth starts and that StopPort and acPortDetach stop.
constexpr uint32_t kOidMaximumFrameSize = 0x00010106;
constexpr uint32_t kOidMediaConnectStatus = 0x00010114;
constexpr uint32_t kOidCurrentAddress = 0x01010102;
constexpr uint32_t kOidSsid = 0x0D010102;
constexpr uint32_t kStatusNotSupported = 0xC00000BB;

std::string TextValue(HKEY key, const char* name) {
  char data[256] = {};
  // One byte less than the zeroed array, so a value stored without its terminator still ends in a
  // NUL. A value longer than 255 bytes makes the query fail and reads as empty, like a missing
  // one.
  DWORD size = sizeof data - 1, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) return {};
  return std::string(data, strnlen(data, size));
}

// The PCI device number is the instance id's last part after its "&"
// ("...\1&18": generation 1, device 0x18 = slot 3 function 0).
bool SlotOfInstance(const std::string& instanceId, unsigned& slot) {
  const size_t amp = instanceId.rfind('&');
  const size_t backslash = instanceId.rfind('\\');
  // The "&" must lie in the last part: earlier parts of a PCI id contain "&" as well, and one of
  // those must not be taken for the device number.
  if (amp == std::string::npos || backslash == std::string::npos || amp < backslash) return false;
  char* end = nullptr;
  const unsigned long device = std::strtoul(instanceId.c_str() + amp + 1, &end, 16);
  // Refuses an empty number and one with other characters after it.
  if (end == instanceId.c_str() + amp + 1 || *end != '\0') return false;
  // The low three bits are the function, so 0x18 and 0x1A (24 and 26) both give slot 3.
  slot = unsigned(device / 8);
  return true;
}

// The caller holds State::lock. The pointer is good until the port is erased, so callers that go
// on without the lock copy what they need first.
AttachedPort* FindPort(State& s, acPort port) {
  auto it = s.ports.find(port);
  return it == s.ports.end() ? nullptr : &it->second;
}

// One request to a card's driver (caller holds requestLock). False when the
// machine did not answer; `reply` then says why.
bool Request(State& s, unsigned slot, bool query, uint32_t oid, void* buffer, uint32_t length,
             hostlink::OidReply& reply) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Connect(s)) return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // A null buffer sends no bytes, but the length still goes along with the request.
    reply = s.client->Call(query ? hostlink::kOidRequestQuery : hostlink::kOidRequestSet, slot, oid, length,
                           std::vector<uint8_t>(bytes, bytes + (buffer ? length : 0)));
    if (reply.sent) return true;
    s.client.reset();  // the machine went away: one new connection
  }
  return false;
}

// A small query of the port's card; false unless the driver answered success.
bool SmallQuery(State& s, unsigned slot, uint32_t oid, void* buffer, uint32_t length, uint32_t* status = nullptr) {
  hostlink::OidReply reply;
  // The machine takes one request at a time; the lock covers the connection as well as the call,
  // since Request may replace the client.
  std::lock_guard<std::mutex> requests(s.requestLock);
  if (!Request(s, slot, true, oid, buffer, length, reply) || reply.result != hostlink::kOidRequestDone) return false;
  // Stored before the status is judged, so a caller can tell a driver's refusal from no answer at
  // all, which leaves its variable untouched. acPortGetAttr depends on this.
  if (status) *status = reply.status;
  if (reply.status != 0) return false;
  // A shorter answer leaves the rest of the buffer as the caller set it; a longer one is cut at
  // the buffer's length.
  if (!reply.data.empty()) std::memcpy(buffer, reply.data.data(), std::min<size_t>(reply.data.size(), length));
  return true;
}

}  // namespace

void SetPortStatus(acPort port, int status) {
  {
    std::lock_guard<std::mutex> hold(Sdk().lock);
    AttachedPort* p = FindPort(Sdk(), port);
    // A port detached meanwhile, or a status that does not change, posts no event.
    if (!p || p->status == status) return;
    p->status = status;
  }
  // Outside the block above because Post must be called with no lock held.
  Post(port, AC_PORT_EVENT_STATUS);
}

std::vector<PortEntry> ListPorts() {
  std::vector<PortEntry> ports;
  for (const std::string& id : win32::DeviceInstanceIds()) {
    auto device = win32::ReadDeviceInstance(id);
    // Kept are devices that are present, started, bound to a driver key and of the network class;
    // the class GUID compares without regard to case.
    if (!device || !device->present || !(device->statusFlags & DN_STARTED) || device->driver.empty() ||
        strcasecmp(device->classGuid.c_str(), win32::kNetClassGuid) != 0)
      continue;
    PortEntry entry;
    if (!SlotOfInstance(id, entry.slot)) continue;
    HKEY key = nullptr;
    // The device's driver value is the path of its key under the class root, where the adapter's
    // names are stored.
    const std::string path = std::string(win32::kClassRootKey) + "\\" + device->driver;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    entry.symbolicName = TextValue(key, "NetCfgInstanceId");
    entry.friendlyName = TextValue(key, "DriverDesc");
    RegCloseKey(key);
    // The name is the port's identity, so an adapter without one is left out, as is one whose name
    // would not fit AC_PORT_NAME_SIZE with its terminator.
    if (entry.symbolicName.empty() || entry.symbolicName.size() >= AC_PORT_NAME_SIZE) continue;
    if (entry.friendlyName.empty()) entry.friendlyName = device->description;
    // Numbers the adapters kept, from 1. It is a position in this listing, so it can change when
    // adapters come or go.
    entry.instance = uint32_t(ports.size() + 1);
    ports.push_back(std::move(entry));
  }
  return ports;
}

}  // namespace acsdk

using namespace acsdk;

extern "C" {

int acGetNextPortSymName(const char* previous, char* name, size_t size) {
  if (!previous || !name || size == 0) return AC_ERR_INVALID_ARGUMENT;
  {
    std::lock_guard<std::mutex> hold(Sdk().lock);
    if (!Sdk().initialised) return AC_ERR_NOT_INITIALIZED;
  }
  const std::vector<PortEntry> ports = ListPorts();
  // An empty previous name starts the listing at the first port.
  size_t next = 0;
  if (*previous) {
    // A previous name no longer listed leaves next at the end, so the walk stops instead of
    // starting over. With three ports and the second as previous, i is 1 and next becomes 2, the
    // third port.
    next = ports.size();
    for (size_t i = 0; i < ports.size(); ++i)
      if (ports[i].symbolicName == previous) next = i + 1;
  }
  if (next >= ports.size()) return AC_ERR_NO_MORE_PORTS;
  // The size must leave room for the terminator, which the memset below provides.
  if (ports[next].symbolicName.size() >= size) return AC_ERR_INVALID_ARGUMENT;
  std::memset(name, 0, size);
  std::memcpy(name, ports[next].symbolicName.data(), ports[next].symbolicName.size());
  return AC_OK;
}

int acGetPortInfo(const char* symbolicName, acPortInfo* info) {
  if (!symbolicName || !info) return AC_ERR_INVALID_ARGUMENT;
  for (const PortEntry& p : ListPorts()) {
    if (p.symbolicName != symbolicName) continue;
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->symbolicName, sizeof info->symbolicName, "%s", p.symbolicName.c_str());
    std::snprintf(info->friendlyName, sizeof info->friendlyName, "%s", p.friendlyName.c_str());
    info->instance = p.instance;
    // Set without asking the driver; acPortGetAttr is the call that puts the question to it.
    info->wireless = 1;
    return AC_OK;
  }
  return AC_ERR_NO_SUCH_PORT;
}

int acPortAttach(acPort* port, const char* symbolicName, acPortContext* context) {
  if (!port || !symbolicName) return AC_ERR_INVALID_ARGUMENT;
  *port = 0;
  // Reads at most AC_PORT_NAME_SIZE bytes. A name that fills them without a terminator matches
  // nothing, as ListPorts keeps shorter names only.
  const std::string name(symbolicName, strnlen(symbolicName, AC_PORT_NAME_SIZE));
  for (const PortEntry& p : ListPorts()) {
    if (p.symbolicName != name) continue;
    acPort handle = 0;
    {
      State& s = Sdk();
      std::lock_guard<std::mutex> hold(s.lock);
      // Checked under the same lock as the insertion, so the port cannot be added to an SDK that
      // was shut down in between.
      if (!s.initialised) return AC_ERR_NOT_INITIALIZED;
      // Handles count up from 1, which leaves 0 for "no port" and for global events. Attaching the
      // same adapter twice gives two handles with separate state.
      handle = s.nextPort++;
      s.ports[handle] = {p, context, false};
    }
    *port = handle;
    Debug(kDebugPort, __FILE__, __LINE__, "attached " + name);
    // Posted once the port is in the table and the lock is released, as Post takes no caller that
    // holds it.
    Post(handle, AC_PORT_EVENT_STATE);
    return AC_OK;
  }
  return AC_ERR_NO_SUCH_PORT;
}

int acPortGetAttr(acPort port, acPortAttr* attributes) {
  if (!attributes) return AC_ERR_INVALID_ARGUMENT;
  State& s = Sdk();
  PortEntry entry;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    AttachedPort* p = FindPort(s, port);
    if (!p) return AC_ERR_INVALID_PORT;
    // Copied, because the driver queries below run without the lock and the port may be detached
    // meanwhile.
    entry = p->entry;
  }
  std::memset(attributes, 0, sizeof *attributes);
  std::snprintf(attributes->symbolicName, sizeof attributes->symbolicName, "%s", entry.symbolicName.c_str());
  std::snprintf(attributes->friendlyName, sizeof attributes->friendlyName, "%s", entry.friendlyName.c_str());
  attributes->instance = entry.instance;
  // The address and the frame size are the driver's own answers.
  if (!SmallQuery(s, entry.slot, kOidCurrentAddress, attributes->macAddress, 6)) return AC_ERR_REQUEST_FAILED;
  uint32_t frameSize = 0;
  // Unlike the address, a missing frame size does not fail the call; mtu then stays 0 from the
  // memset.
  if (SmallQuery(s, entry.slot, kOidMaximumFrameSize, &frameSize, sizeof frameSize)) attributes->mtu = frameSize;
  // A driver that knows the 802.11 SSID query is a wireless adapter.
  uint8_t ssid[36] = {};
  // Preset for the case that no answer comes: the adapter then counts as not wireless. Another
  // error status from the driver still shows that it knows the query, so the adapter counts as
  // wireless.
  uint32_t status = kStatusNotSupported;
  SmallQuery(s, entry.slot, kOidSsid, ssid, sizeof ssid, &status);
  attributes->wireless = status != kStatusNotSupported;
  attributes->cipherCaps = 1 | 2 | 4;  // WEP through the driver's own OIDs; TKIP and AES keys from the handshakes
  return AC_OK;
}

int acCcxRadioCfg(acPort port, uint32_t* configuration) {
  if (!configuration) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  return FindPort(Sdk(), port) ? AC_ERR_NOT_SUPPORTED : AC_ERR_INVALID_PORT;
}

int acCcxGetRadioCfg(acPort port, uint32_t* configuration) {
  if (!configuration) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  if (!FindPort(Sdk(), port)) return AC_ERR_INVALID_PORT;
  *configuration = 0;
  return AC_OK;
}

// The port stops: its authentication ends (its worker stopped and waited
// for, outside the SDK's lock, as the worker takes it).
static int StopPort(acPort port) {
  {
    std::lock_guard<std::mutex> hold(Sdk().lock);
    AttachedPort* p = FindPort(Sdk(), port);
    if (!p) return AC_ERR_INVALID_PORT;
    p->stopped = true;
    p->authenticating = false;
  }
  StopSupplicant(port);
  // Set after the worker has ended, so that no status of the worker's can follow the idle one.
  SetPortStatus(port, kPortStatusIdle);
  return AC_OK;
}

int acPortStop(acPort port) { return StopPort(port); }

int acPortDisassociate(acPort port) { return StopPort(port); }

int acCredRsnPsk(acPort port, acCredential psk) {
  std::lock_guard<std::mutex> hold(Sdk().lock);
  AttachedPort* p = FindPort(Sdk(), port);
  if (!p) return AC_ERR_INVALID_PORT;
  // Only the handle is kept. The key bytes are fetched in acPortAuth, so the object must still
  // exist then; handle 0 takes the port back to 802.1X.
  p->psk = psk;
  return AC_OK;
}

// With a pre-shared key the port's worker runs the key handshakes of the
// association that follows; without one, the 802.1X exchange with the
// credentials the library gives when asked.
int acPortAuth(acPort port) {
  acCredential psk = 0;
  unsigned slot = 0;
  {
    std::lock_guard<std::mutex> hold(Sdk().lock);
    AttachedPort* p = FindPort(Sdk(), port);
    if (!p) return AC_ERR_INVALID_PORT;
    p->stopped = false;
    p->authenticating = true;
    psk = p->psk;
    slot = p->entry.slot;
  }
  // Stays empty without a pre-shared key, and goes to the worker that way.
  std::vector<uint8_t> key;
  // Runs after the lock is released, on the copied handle. A key must be exactly 32 bytes.
  if (psk && (!CredentialBytes(psk, key) || key.size() != 32)) {
    // A key object the SDK does not hold (destroyed, or not a key).
    StopSupplicant(port);
    SetPortStatus(port, kPortStatusIdle);
    return AC_ERR_INVALID_ARGUMENT;
  }
  StartSupplicant(port, slot, std::move(key));
  return AC_OK;
}

// The driver is given the SSID: it selects and joins the network.
int acPortAssociate(acPort port, const uint8_t* ssid, uint32_t length) {
  if (length > 32 || (length && !ssid)) return AC_ERR_INVALID_ARGUMENT;
  // The record is a 4-byte length in the machine's byte order followed by 32 bytes for the name.
  // For "lab" on a little-endian machine that is 3, 0, 0, 0, the three letters and 29 zeros.
  uint8_t record[36] = {};
  std::memcpy(record, &length, 4);
  if (length) std::memcpy(record + 4, ssid, length);
  acNdisRequest request{};
  request.type = 1;
  request.oid = 0x0D010102;  // OID_802_11_SSID
  request.buffer = record;
  // The full 36 bytes go out whatever the name's length; the driver finds the real length in the
  // first field.
  request.length = sizeof record;
  {
    std::lock_guard<std::mutex> hold(Sdk().lock);
    AttachedPort* p = FindPort(Sdk(), port);
    if (!p) return AC_ERR_INVALID_PORT;
    p->stopped = false;
  }
  // Called after the block has released State::lock, since this call takes the same non-recursive
  // mutex itself and would otherwise deadlock.
  return acPortNdisRequest(port, &request);
}

int acIpDhcpRelease(acPort port) {
  std::lock_guard<std::mutex> hold(Sdk().lock);
  return FindPort(Sdk(), port) ? AC_OK : AC_ERR_INVALID_PORT;
}

namespace {

// An address text "a.b.c.d" as four bytes; false for another text.
bool AddressBytes(const char* text, uint8_t out[4]) {
  unsigned a, b, c, d;
  char rest;
  if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
    return false;
  out[0] = uint8_t(a), out[1] = uint8_t(b), out[2] = uint8_t(c), out[3] = uint8_t(d);
  return true;
}

}  // namespace

// The configuration IP Helper lists for the port's interface.
int acIpGetConfig(acPort port, acIpConfig* config) {
  if (!config) return AC_ERR_INVALID_ARGUMENT;
  std::string name;
  {
    std::lock_guard<std::mutex> hold(Sdk().lock);
    AttachedPort* p = FindPort(Sdk(), port);
    if (!p) return AC_ERR_INVALID_PORT;
    name = p->entry.symbolicName;
  }
  // Cleared first, as a port with no listed configuration still returns AC_OK and then shows zero
  // addresses.
  std::memset(config, 0, sizeof *config);
  ULONG size = 0;
  // With no buffer the call reports the size it needs through ERROR_BUFFER_OVERFLOW; another
  // result means there is nothing to list.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return AC_OK;
  std::vector<uint8_t> buffer(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  // Fails when the list has outgrown the size just reported; the configuration then stays zero.
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return AC_OK;
  for (const IP_ADAPTER_INFO* a = list; a; a = a->Next) {
    // IP Helper's adapter name is matched against the port's symbolic name, its NetCfgInstanceId.
    if (name != a->AdapterName) continue;
    // Takes the first entry of the address and gateway lists. Text that is no address leaves its
    // field at zero.
    AddressBytes(a->IpAddressList.IpAddress.String, config->address);
    AddressBytes(a->IpAddressList.IpMask.String, config->mask);
    AddressBytes(a->GatewayList.IpAddress.String, config->gateway);
    break;
  }
  return AC_OK;
}

int acIpIsConnected(acPort port, int* connected) {
  if (!connected) return AC_ERR_INVALID_ARGUMENT;
  *connected = 0;
  int link = 0, mode = 0;
  // Comes first because it also rejects an unknown port, with the output already set to 0.
  if (const int result = acPortGetLinkState(port, &link, &mode); result != AC_OK) return result;
  acIpConfig config{};
  // The result needs no check: on failure the address stays zero, which counts as not connected
  // below.
  acIpGetConfig(port, &config);
  static constexpr uint8_t kNone[4] = {};
  *connected = link == AC_PORT_LINK_STATE_UP && std::memcmp(config.address, kNone, 4) != 0 ? 1 : 0;
  return AC_OK;
}

// The machine runs no DHCP client: there is no lease to renew.
int acIpDhcpRenew(acPort port) {
  std::lock_guard<std::mutex> hold(Sdk().lock);
  return FindPort(Sdk(), port) ? AC_ERR_NOT_SUPPORTED : AC_ERR_INVALID_PORT;
}

int acPortDetach(acPort* port) {
  if (!port) return AC_ERR_INVALID_ARGUMENT;
  // Before the lock is taken, because the worker takes it too and waiting for the worker while
  // holding it would deadlock.
  StopSupplicant(*port);
  std::lock_guard<std::mutex> hold(Sdk().lock);
  // Erasing is also the test of the handle; the caller's variable is zeroed only when a port was
  // removed.
  if (Sdk().ports.erase(*port) == 0) return AC_ERR_INVALID_PORT;
  *port = 0;
  return AC_OK;
}

int acWzcEnable(acPortAttr* attributes, int) {
  // The system's wireless service does not run on this machine.
  return attributes ? AC_ERR_NOT_SUPPORTED : AC_ERR_INVALID_ARGUMENT;
}

int ac8021xGetStats(acPort port, ac8021xStats* stats) {
  if (!stats) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  if (!FindPort(Sdk(), port)) return AC_ERR_INVALID_PORT;
  std::memset(stats, 0, sizeof *stats);  // the exchange keeps no counters
  return AC_OK;
}

int acPortGetLinkState(acPort port, int* linkState, int* authMode) {
  if (!linkState || !authMode) return AC_ERR_INVALID_ARGUMENT;
  State& s = Sdk();
  unsigned slot = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    AttachedPort* p = FindPort(s, port);
    if (!p) return AC_ERR_INVALID_PORT;
    slot = p->entry.slot;
  }
  // Preset so that a query that fails reads as a link that is down.
  uint32_t connected = 1;  // NdisMediaStateDisconnected
  SmallQuery(s, slot, kOidMediaConnectStatus, &connected, sizeof connected);
  *linkState = connected == 0 ? AC_PORT_LINK_STATE_UP : AC_PORT_LINK_STATE_DOWN;
  *authMode = 0;
  return AC_OK;
}

// Gives 2 after a stop or disassociate and 1 otherwise; acPortAuth and acPortAssociate clear the
// flag again.
int acPortGetState(acPort port, int* state) {
  if (!state) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  AttachedPort* p = FindPort(Sdk(), port);
  if (!p) return AC_ERR_INVALID_PORT;
  *state = p->stopped ? 2 : 1;
  return AC_OK;
}

int acPortGetStatus(acPort port, int* status) {
  if (!status) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  AttachedPort* p = FindPort(Sdk(), port);
  if (!p) return AC_ERR_INVALID_PORT;
  *status = p->status;
  return AC_OK;
}

int acPortNdisRequest(acPort port, acNdisRequest* request) {
  // Type 0 is a query and 1 a set. A null buffer is accepted only with length 0.
  if (!request || request->type > 1 || (request->length && !request->buffer)) return AC_ERR_INVALID_ARGUMENT;
  if (request->length > hostlink::kOidRequestBufferMax) return AC_ERR_INVALID_ARGUMENT;
  State& s = Sdk();
  unsigned slot = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    AttachedPort* p = FindPort(s, port);
    if (!p) return AC_ERR_INVALID_PORT;
    slot = p->entry.slot;
  }
  const bool query = request->type == 0;
  hostlink::OidReply reply;
  {
    std::lock_guard<std::mutex> requests(s.requestLock);
    if (!Request(s, slot, query, request->oid, request->buffer, request->length, reply))
      return AC_ERR_DRIVER_MISSING;
  }
  // Three failures stay apart: no answer from the machine is AC_ERR_DRIVER_MISSING, an answer that
  // the request was not carried out ends here, and a driver's own error status gives
  // AC_ERR_REQUEST_FAILED.
  if (reply.result != hostlink::kOidRequestDone) return AC_ERR_NO_SUCH_PORT;
  // Only what the driver wrote reaches the caller's buffer.
  if (query && !reply.data.empty())
    std::memcpy(request->buffer, reply.data.data(), std::min<size_t>(reply.data.size(), request->length));
  // Copied before the driver's status is judged, so a caller refused for a short buffer can read
  // the size needed.
  request->bytesDone = reply.bytesDone;
  request->bytesNeeded = reply.bytesNeeded;
  char line[96];
  std::snprintf(line, sizeof line, "%s 0x%08X: status 0x%08X", query ? "query" : "set", request->oid, reply.status);
  Debug(kDebugRequest, __FILE__, __LINE__, line);
  return reply.status == 0 ? AC_OK : AC_ERR_REQUEST_FAILED;
}

}  // extern "C"
