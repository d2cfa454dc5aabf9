// The settings, status and service calls the client API's small calls
// use: the radio switch, the driver file's version, the wireless
// configuration service's hand-over, the device's enable state, the port's
// identifier and the disassociation.
#pragma once

#include <cstdint>

#include "adapterlib/sdk/sdk_glue.h"

namespace tamsolib {

// OID_ZX_RADIO_OFF: 1 when the radio is off.
int ZX_GetIsRadioOff();
// Parameter RFOff and OID_ZX_RADIO_OFF with 1 for a non-zero low byte, else 0.
void ZX_SetRadioOff(uint32_t flag);
// The driver file's version, packed major << 24 + minor << 16 + build << 8
// + revision (added, not masked), and its four parts; 0s when unknown.
void ZX_GetStatusDriverFileInfo(uint32_t* packed, uint32_t* major, uint32_t* minor, uint32_t* build,
                                uint32_t* revision);
// The default adapter's driver version text (at most 49 characters and
// a NUL, so `text` holds 50) and the driver's uptime in 0.1 s.
void ZX_GetStatusDriverInfo(char* text, uint32_t* uptime);
// Three numbers each ended by "." and a fourth ended by " " or the text's
// end, each stored as read; at a part that is missing the rest, and the
// packed version, stay 0.
void ParseDriverVersion(const char* text, uint32_t* packed, uint32_t* major, uint32_t* minor, uint32_t* build,
                        uint32_t* revision);
// 1 when the wireless configuration service manages the selected adapter.
int ZX_IsXPConfig();
// 1 when the wireless configuration service is running.
int ZX_ZeroConfigService();
// Hands the selected adapter to the service (non-zero) or takes it back (0):
// the service stopped, bit 0x8000 of a non-zero "ControlFlags" set or
// cleared in both registry views, the service started.
void ZX_EnableZeroConfig(int flag);
// Starts (low byte non-zero) or stops the service and waits up to 30 s
// for the state; nothing on the 9x family.
void ZX_EnableZeroConfigService(int flag);
// Enables (non-zero) or disables the present, shown network device whose
// NetCfgInstanceId is that identifier, through the class installer; 1 on
// success or when none matches, 0 when the change failed.
int ZX_NicChangeState(const char* instanceId, int enable);
// The selected SDK port's list entry (its first field the identifier text),
// or null.
const SdkPortListEntry* ZX_GetNicGuid();
// Stops and disassociates the port, then sets OID_802_11_DISASSOCIATE.
void ZX_Disassociate();

}  // namespace tamsolib
