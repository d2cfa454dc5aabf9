// Interim multicast decision of the receive engine: every group address is
// taken while the multicast bit of the receive configuration is set, until
// the chip's hash filter decides it.
#include "machine/rx_engine.h"

namespace machine {

bool RxMulticastAccepted(const ChipModel&, const uint8_t*) { return true; }

}  // namespace machine
