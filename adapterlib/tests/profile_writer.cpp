// A writer of the profile store for the kill test: on the machine root it
// is given, it removes the profile "m" and adds it back, for ever (until
// it is killed); every other profile is rewritten by each save. After each round it writes one byte to its
// standard output, so that the test knows it is writing.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "adapterlib/client/client_api_state.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/registry/registry.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  win32::SetRegistryMachineRoot(argv[1]);
  std::snprintf(tamsolib::SelectedAdapter.driverKey, sizeof tamsolib::SelectedAdapter.driverKey, "%s",
                "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0012");
  tamsolib::g_ClientApi.opened = true;
  for (;;) {
    WirelessProfile moved{};
    if (tamsolib::FindStoredProfile("m", &moved)) {
      tamsolib::RemoveProfile(0, &moved);
    } else {
      // Killed between the two last time.
      std::strcpy(moved.szProfileName, "m");
    }
    tamsolib::AddProfile(0, &moved);
    if (write(1, "+", 1) != 1) return 4;
  }
}
