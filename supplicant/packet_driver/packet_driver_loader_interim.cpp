// Interim loaders: the service control manager and the 9x VxD loader are not
// part of the platform layer yet. The DERIro stand-in's devices exist as
// long as its back end binds adapters, so the loaders report the driver as
// started and stopped without starting anything.
#include "supplicant/packet_driver/packet_driver.h"

int CServiceLoader::Load() { return 1; }
int CServiceLoader::Unload() { return 1; }
int CVxdLoader::Load() { return 0; }
int CVxdLoader::Unload() { return 1; }

// Leaves the system's wireless configuration service alone: starting it
// would put a second supplicant on the same authenticator.
void enable_wzc_service() {}
