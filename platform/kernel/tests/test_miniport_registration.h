// The DriverEntry body of the tests' own miniports: a wrapper, NDIS 5.1
// characteristics with the slots `fill` sets, and the registration.
#pragma once

#include "platform/kernel/ndis/ndis.h"

namespace kernel::testing {

template <typename Fill>
uint32_t RegisterTestMiniport(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath, Fill fill) {
  NDIS_HANDLE wrapper = nullptr;
  NdisMInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
  NDIS_MINIPORT_CHARACTERISTICS characteristics{};
  characteristics.MajorNdisVersion = 5;
  characteristics.MinorNdisVersion = 1;
  fill(characteristics);
  return NdisMRegisterMiniport(wrapper, &characteristics, sizeof characteristics);
}

}  // namespace kernel::testing
