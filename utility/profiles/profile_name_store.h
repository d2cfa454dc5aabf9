// The profile names already in the library's store: whether a name is
// taken, and a free name made from a wanted one by a numbered suffix.
#pragma once

#include <string>

inline constexpr size_t kProfileNameLimit = 32;

// True when a stored profile bears `name` (letter case aside) and it is not
// `ownName`, the name of the profile being edited (empty for a new one).
// Without the library's GetProfiles every name is free.
bool ProfileNameTaken(const std::string& name, const std::string& ownName = "");

// `name` when it is free, else the first free of name-1, name-2, ... with
// the name shortened so that name and suffix keep to 32 characters.
std::string UniqueProfileName(const std::string& name);
