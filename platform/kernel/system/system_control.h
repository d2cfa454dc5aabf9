// Host side of the system facts miniports are told.
#pragma once

namespace kernel {

// Processors NdisSystemProcessorCount reports (at least 1; at most 127).
void SetProcessorCount(unsigned count);
unsigned ProcessorCount();

}  // namespace kernel
