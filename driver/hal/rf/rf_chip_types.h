// RF chip types at initialisation: the variant detection of the single-band
// chip, the configured wireless mode adjusted to the chip, and the wireless
// modes each type supports.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Types 9 and 11: a chip that answers as the second version becomes 11.
void HalDetectRfChipVariant(AdapterContext* Adapter);
// Types 9 and 11: a configured WirelessMode of 8 (automatic) becomes 4.
void HalNormalizeWirelessMode(AdapterContext* Adapter);
// WirelessMode bits the RF chip supports: 7 for types 8 and 10, 6 for 9
// and 11, 2 for every other value.
UCHAR HalGetSupportedWirelessModes(AdapterContext* Adapter);
