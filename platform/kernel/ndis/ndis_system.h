// What NDIS tells a miniport about the system it runs on.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

using CCHAR = char;

// Processors of the machine (the host sets it; 1 by default).
CCHAR NdisSystemProcessorCount();
