// The 9x family's packet protocol VxD "Packet" (the file DERIRO9x.VXD),
// which the adapter library opens as "\\.\DERIRO9x.VXD" on that family:
// the device opens only while the machine reports a 9x system (4.x with
// the 9x platform id), one handle per open, and binds above one adapter.
//
// Device requests (one buffer in and out; overlapped ones complete at
// once, as the VxD answers each before it returns):
// - 0x8000001C bind: the adapter's driver instance, four digits and a NUL
//   (the Net class key's subkey); binds the handle above that card, whose
//   OID requests and frames the host then serves on the VxD's own binding.
//   A handle binds once; an instance that is no up card of the machine
//   fails with ERROR_FILE_NOT_FOUND.
// - 0x80000020 unbind: the same buffer; gives the binding back.
// - 0x80000000 query and 0x80000004 set an OID on the record {OID, data
//   length, data} (at least data length + 8 bytes; the adapter library
//   passes data length + 12); 0x80000008 queries a general or statistics
//   OID (0x00010114 to 0x01010100) the same way: the code carries no
//   direction, and the OIDs of that range are read. A query's data is what
//   the driver wrote (the rest stays as given) and the call returns 8 and
//   the bytes written; a refusal fails with ERROR_GEN_FAILURE.
// - 0x8000000C reset: drops the frames the binding holds.
// - 0x80000014 send one 802.3 frame (14 to 1514 bytes, the whole buffer);
//   0x80000010 receive the oldest frame the binding holds into the buffer
//   (cut to it), waiting at most two seconds for one, else ERROR_SEM_TIMEOUT.
// Requests on a handle that is not bound fail with ERROR_INVALID_HANDLE.
#pragma once

#include <cstdint>

namespace tqmpkt {

inline constexpr unsigned kVxdIoctlQueryOid = 0x80000000;
inline constexpr unsigned kVxdIoctlSetOid = 0x80000004;
inline constexpr unsigned kVxdIoctlGeneralOid = 0x80000008;
inline constexpr unsigned kVxdIoctlReset = 0x8000000C;
inline constexpr unsigned kVxdIoctlReceive = 0x80000010;
inline constexpr unsigned kVxdIoctlSend = 0x80000014;
inline constexpr unsigned kVxdIoctlBind = 0x8000001C;
inline constexpr unsigned kVxdIoctlUnbind = 0x80000020;
inline constexpr uint32_t kVxdErrorTimeout = 121;  // ERROR_SEM_TIMEOUT

// The VxD's file as the 9x system finds it: "\\.\DERIRO9x.VXD" opens in
// this process from now on (the system's VxD loader stands behind it).
void RegisterPacketVxd();
void UnregisterPacketVxd();

}  // namespace tqmpkt
