// Profile names against the library's store; see profile_name_store.h.
#include "utility/profiles/profile_name_store.h"

#include <strings.h>

#include <cstdio>

#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// Letter case is ignored here, while the list's FindRowByName compares exactly: "Home" and "HOME"
// can be two rows there, yet each counts as taken for the other when a new name is chosen.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

bool ProfileNameTaken(const std::string& name, const std::string& ownName) {
  auto getProfiles = LookUpClientApi<GetProfilesFn>(client_api::kGetProfiles);
  if (getProfiles == nullptr) return false;
  WirelessProfile* list = nullptr;
  getProfiles(g_hClientApi, &list);
  bool taken = false;
  // The walk ends at the first match. A name equal to ownName never counts as taken, whichever
  // record matches it: with ownName "Home", asking for "HOME" gives false.
  for (const WirelessProfile* p = list; p != nullptr && !taken; p = p->pNext)
    taken = SameName(p->szProfileName, name) && !SameName(name, ownName);
  if (FamilyFlagD) CallClientApiVoid<FreeProfilesFn>(client_api::kFreeProfiles, g_hClientApi, list);
  return taken;
}

std::string UniqueProfileName(const std::string& name) {
  std::string candidate = name;
  // Each try asks the store again and builds on the wanted name, not on the last candidate, so
  // suffixes do not pile up.
  for (int n = 1; ProfileNameTaken(candidate); ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%d", n);
    const std::string tail = suffix;
    // A 32-character name keeps its first 30 characters before "-1" and its first 29 before "-10".
    const size_t room = kProfileNameLimit > tail.size() ? kProfileNameLimit - tail.size() : 0;
    candidate = (name.size() + tail.size() > kProfileNameLimit ? name.substr(0, room) : name) + tail;
  }
  return candidate;
}
