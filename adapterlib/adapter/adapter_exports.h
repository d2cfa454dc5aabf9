// The exports that select the adapter the library works on and open and
// close its driver session: the adapter list, the default index, the
// initialisation with its presence checks, the stop, and the presence
// check itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsolib {

inline constexpr int kAdapterListMax = 50;

// The adapter list of ZX_GetAdapterList (12,504 bytes).
struct AdapterList {
  uint32_t count;
  char descriptions[kAdapterListMax][200];
  char instanceIds[kAdapterListMax][50];
};
static_assert(sizeof(AdapterList) == 12504);
static_assert(offsetof(AdapterList, descriptions) == 4);
static_assert(offsetof(AdapterList, instanceIds) == 10004);

// Lists the chip family's adapters (at most 50) and keeps their driver
// versions; the flag is the selection's.
void ZX_GetAdapterList(AdapterList* list, int flag);
// The adapter that initialisation selects without asking; the index.
int ZX_SetDefaultAdapterIndex(int index);
// Selects the adapter, opens its driver session and builds the parameter
// table, checking presence up to five times; 1 on success, 0 on failure
// (the session is then closed).
int ZX_Initialize(int flag);
// Closes the driver session.
void ZX_Stop();
// 1 when the card no longer answers with the address captured at open.
int ZX_IsUnplug();
// 1 when a present brand card with an Ethernet lower range is not started
// (disabled, or its driver failed to start).
int ZX_IsCardDisabled();
// The driver versions ZX_GetAdapterList kept, by index; empty beyond them.
const char* ListedDriverVersion(int index);
// The driver instance of the adapters ZX_GetAdapterList listed, by index:
// the last four characters of the driver key ("0007" of
// "{4D36E972-...}\0007"), the name the 9x family knows the card by; empty
// beyond them.
const char* ListedDriverInstance(int index);
// Keeps the driver file name (at most 259 characters) for the version
// lookup of a card that is neither brand card; cleared at each open.
void ZX_SetDriverFileName(const char* name);
const char* DriverFileName();

}  // namespace tamsolib
