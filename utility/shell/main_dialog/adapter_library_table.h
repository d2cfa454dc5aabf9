// The table of supported adapters: for each row the hardware-ID patterns
// that pick it, the adapter library it is served by on each system family,
// its family number and the family flags it sets. The rows are the maker's
// configuration; the last row is the chip maker's own library, Tamsolib.
#pragma once

#include <vector>

struct AdapterLibraryRow {
  std::vector<const char*> patterns;  // substrings of a PnP instance ID, case-sensitive
  const char* libraryNT;
  const char* library9x;
  unsigned venFlag;
  bool flagA, flagB, flagC, flagD, flagE, flagF;
  bool vendorDescription;  // 9x: the device's "VendorDesc" is its description
};

const std::vector<AdapterLibraryRow>& AdapterLibraryTable();

// The first row one of whose patterns occurs in `pnpInstanceId`; nullptr
// when none does.
const AdapterLibraryRow* MatchAdapterLibraryRow(const char* pnpInstanceId);

// Clears the six family flags, then sets the row's.
void ClearFamilyFlags();
void SetFamilyFlags(const AdapterLibraryRow& row);
