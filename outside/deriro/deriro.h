// The packet protocol driver "DERIro" as the supplicant finds it: one device
// "\\.\DERIro_{interface GUID}" per bound adapter, opened exclusively, with
// whole Ethernet frames by ReadFile and WriteFile and OID requests by
// DeviceIoControl on an OidRequestBuffer {OID, data length, data}.
//
// Control codes: 0x80000000 sets an OID, 0x80000004 queries one, 0x80000008
// resets the binding. The in and out buffers are the same record; its data
// part is the buffer size less the 8-byte header. On success the length
// field holds the bytes written (query) or read (set); on a refusal it holds
// 0xFFFFFFFF, DeviceIoControl fails with ERROR_GEN_FAILURE and the NDIS
// status is kept for LastOidStatus.
//
// Back ends bind adapters to the devices; a name is looked for among the
// Linux interfaces bound first, then among the machine's cards.
//
// The machine's cards: while the machine's DERIro service runs, the host
// binds it above each card its Linkage "Bind" value names, with a filter
// and a queue of received frames of its own; the device of a card's
// interface GUID (its NetCfgInstanceId) reaches that binding over the
// machine's request socket: frames the card receives through it, frames
// sent by the card's driver, every OID request passed to the driver as it
// stands. A device opens only while the binding is there.
//
// A Linux network interface through an AF_PACKET socket, so that a real
// authenticator on the other end of a veth pair is the peer: frames are
// those on the interface, filtered by the binding's packet filter; the
// OIDs the supplicant uses are answered from the interface (current
// address) and from the binding's description (the BSSID and SSID of the
// network it stands for).
#pragma once

#include <cstdint>
#include <string>

namespace deriro {

inline constexpr uint32_t kIoctlSetOid = 0x80000000;
inline constexpr uint32_t kIoctlQueryOid = 0x80000004;
inline constexpr uint32_t kIoctlReset = 0x80000008;
inline constexpr uint32_t kOidFailedLength = 0xFFFFFFFF;

struct LinuxBinding {
  std::string interfaceGuid;  // braced GUID text: the device is "DERIro_" + this
  std::string interfaceName;  // Linux interface, e.g. the supplicant's end of a veth pair
  bool associated = true;     // false: the BSSID query answers ADAPTER_NOT_READY
  uint8_t bssid[6] = {};      // the access point the adapter stands associated with
  std::string ssid;
  bool padToMinimum = false;  // pad received frames to 60 bytes, as Ethernet hardware does
};

// Makes the devices of the machine's cards openable in this process (or
// no longer).
void UseSimulatedCards(bool inUse);

// Binds an interface; the device can then be opened. Returns false when the
// interface does not exist or the GUID is bound already.
bool BindLinuxInterface(const LinuxBinding& binding);
void UnbindLinuxInterface(const std::string& interfaceGuid);

// The NDIS status of the last OID request on a device of the GUID (0 for
// success).
uint32_t LastOidStatus(const std::string& interfaceGuid);
// The packet filter the binding passes frames with (0 passes nothing).
uint32_t PacketFilter(const std::string& interfaceGuid);

}  // namespace deriro
