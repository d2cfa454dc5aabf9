// The packet VxD present in the programs that link this: its file opens
// from the module's load on, as the 9x system's VxD loader finds
// DERIRO9x.VXD in the system folder.
#include "outside/tqmpkt/packet_vxd.h"

namespace {

const bool g_registered = [] {
  tqmpkt::RegisterPacketVxd();
  return true;
}();

}  // namespace
