// The rows of the supported adapters; see adapter_library_table.h.
#include "utility/shell/main_dialog/adapter_library_table.h"

#include <cstring>

#include "utility/shell/app/utility_globals.h"

// Decides which library serves an adapter. The table is built on the first call and lives until
// the program ends, so the row pointers handed out stay valid. Rows are tried from the top and the
// first hit wins, so a more specific pattern has to stand above a broader one. Several rows set no
// family flag at all and two share VenFlag 3, so neither value identifies a row by itself.
const std::vector<AdapterLibraryRow>& AdapterLibraryTable() {
  static const std::vector<AdapterLibraryRow> table = {
      // patterns, NT library, 9x library, VenFlag, A B C D E F, VendorDesc
      {{"VEN_1C4A&DEV_0301", "VEN_1C4A&DEV_0302"}, "Zelvalib.dll", "Zelvalib.dll", 1,
       true, false, false, false, false, false, false},
      {{"VEN_1C4A&DEV_0310"}, "Zelvalib2.dll", "Zelvalib2.dll", 2,
       true, false, true, false, false, false, false},
      {{"VEN_19D3&DEV_2201"}, "Corvilib.dll", "Corvi9x.dll", 3,
       false, true, false, false, false, false, true},
      {{"VEN_19D3&DEV_2202"}, "Corvilib.dll", "Corvilib.dll", 3,
       false, false, false, false, false, false, true},
      {{"VEN_1E07&DEV_0040"}, "Pemblib.dll", "Pemblib.dll", 4,
       false, false, true, false, false, false, false},
      {{"VEN_1E07&DEV_0041"}, "Pemblib.dll", "Pemblib.dll", 5,
       false, false, false, true, false, false, false},
      {{"VEN_1A9F&DEV_7001"}, "Astrilib.dll", "Astrilib.dll", 6,
       false, false, false, false, true, false, false},
      {{"VEN_1A9F&DEV_7002"}, "Astrilib.dll", "Astrilib.dll", 7,
       false, false, false, false, false, false, false},
      {{"VEN_1B88&DEV_0100"}, "Quorlib.dll", "Quorlib.dll", 8,
       false, false, false, false, false, false, false},
      {{"VEN_1B88&DEV_0200"}, "Quorlib.dll", "Quorlib.dll", 9,
       false, false, false, false, false, false, false},
      {{}, "Reservedlib.dll", "Reservedlib.dll", 10,  // no pattern: never matches
       false, false, false, false, false, false, false},
      // The chip maker's own adapter library.
      {{"VEN_7B5D&DEV_6A11", "VEN_7B5D&DEV_6A12"}, "Tamsolib.dll", "Tamsolib.dll", 11,
       false, false, false, false, false, true, false},
  };
  return table;
}

// An ID containing "VEN_19D3&DEV_2202" passes the first three rows and stops at the fourth, which
// gives Corvilib.dll on both systems and VenFlag 3. A null ID matches nothing.
const AdapterLibraryRow* MatchAdapterLibraryRow(const char* pnpInstanceId) {
  if (pnpInstanceId == nullptr) return nullptr;
  for (const AdapterLibraryRow& row : AdapterLibraryTable())
    for (const char* pattern : row.patterns)
      if (std::strstr(pnpInstanceId, pattern) != nullptr) return &row;
  return nullptr;
}

void ClearFamilyFlags() { FamilyFlagA = FamilyFlagB = FamilyFlagC = FamilyFlagD = FamilyFlagE = FamilyFlagF = false; }

// Overwrites all six globals, false ones included, so nothing of a previous row remains.
void SetFamilyFlags(const AdapterLibraryRow& row) {
  FamilyFlagA = row.flagA;
  FamilyFlagB = row.flagB;
  FamilyFlagC = row.flagC;
  FamilyFlagD = row.flagD;
  FamilyFlagE = row.flagE;
  FamilyFlagF = row.flagF;
}
