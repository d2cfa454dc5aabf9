// The packet VxD present in the programs that link this: its file opens
// from the module's load on, as the 9x system's VxD loader finds
// DERIRO9x.VXD in the system folder, and no longer once the module is
// unloaded (the opener is the module's own code).
#include "outside/tqmpkt/packet_vxd.h"

namespace {

struct PacketVxdRegistration {
  PacketVxdRegistration() { tqmpkt::RegisterPacketVxd(); }
  ~PacketVxdRegistration() { tqmpkt::UnregisterPacketVxd(); }
};

const PacketVxdRegistration g_registration;

}  // namespace
