// Tamsostat, the adapter-presence library: it answers the client utility's
// one question, whether the network adapter it works with is still in the
// system. The module "Tamsostat.dll" exports DeviceRemoved under its plain
// name, and the class CTamsostat, fnTamsostat and nTamsostat with theirs.
// It keeps no state between calls and needs no initialisation.
#pragma once

#define TAMSOSTAT_API __attribute__((visibility("default")))

extern "C" {

// 0 when the adapter is present, 1 when it is gone. On the NT family
// `adapterName` (a NUL-terminated narrow text of at most 259 characters)
// is compared with the adapter names of the system's adapter list without
// regard to case; on the 9x family the argument is not used: the adapter
// description the utility stored as "DeviceDesc" under the current user's
// options key is compared with the adapters' descriptions. Any failure
// (no adapter list, no memory, no options key) answers 1.
TAMSOSTAT_API int DeviceRemoved(const char* adapterName);

// Returns 42.
TAMSOSTAT_API int fnTamsostat();

// Nothing reads or writes it.
TAMSOSTAT_API extern int nTamsostat;

}  // extern "C"

// A class without data; its constructor and assignment do nothing.
class TAMSOSTAT_API CTamsostat {
 public:
  CTamsostat();
  CTamsostat& operator=(const CTamsostat& other);
};
