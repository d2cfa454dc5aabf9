// Helpers over the client API's network entries that the main dialog's
// parts share: the SSID as text, a text into a fixed field, and the
// release of a copied chain.
#pragma once

#include <cstdio>
#include <string>

#include "adapterlib/client/client_api.h"

// The entry's SSID, at most its 32 characters even when not terminated.
std::string SsidOf(const NetworkEntry& entry);
// A text into a record's field of N bytes, cut to N - 1 and terminated.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}
// Frees every node of a chain allocated with GlobalAlloc (GetNetworkList).
void FreeNetworkChain(NetworkEntry* first);
