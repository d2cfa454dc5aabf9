// The packet protocol driver "TqmPkt" that the adapter library installs as
// a kernel service: a device "\\.\TqmPkt_{interface GUID}" for each adapter
// its Linkage "Export" value names, while the service runs.
//
// Control codes (synchronous): 0x813BFE08 queries an OID and 0x813BFE0C
// sets one, on the buffer {OID, data} of data length + 4 bytes, in and
// out, through the host's binding of the service above the card; on
// success the OID field is followed by what the driver wrote and the call
// returns the bytes; a refusal fails with ERROR_GEN_FAILURE. 0x80000008
// resets the binding (drops the frames it holds). Raw 802.3 frames by
// WriteFile (14 to 1514 bytes) and ReadFile (overlapped or waiting).
#pragma once

namespace tqmpkt {

inline constexpr unsigned kIoctlQueryOid = 0x813BFE08;
inline constexpr unsigned kIoctlSetOid = 0x813BFE0C;
inline constexpr unsigned kIoctlReset = 0x80000008;

// Makes the devices openable in this process (the Win32 layer's device
// namespace "TqmPkt_").
void RegisterDevices();
void UnregisterDevices();

}  // namespace tqmpkt
