// Interim MAC hooks of the send path, until the MAC layer's access-point
// code replaces this file: the access point holds no packets and knows no
// unreachable station.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/mac_interface.h"

BOOLEAN MacApHoldPacket(AdapterContext* Adapter, PNDIS_PACKET Packet) { return FALSE; }
BOOLEAN MacApStationReachable(AdapterContext* Adapter, PNDIS_PACKET Packet) { return TRUE; }
