// The texts of the adapter the library has selected, kept library-wide from
// a successful selection until the next one; all empty before the first.
#pragma once

namespace tamsolib {

struct SelectedAdapterTexts {
  char description[200];
  char driverKey[300];    // the class GUID, a backslash and the four-digit instance
  char exportPath[100];   // "\Device\" and the interface GUID
  char driverVersion[50];
  char interfaceId[50];   // the interface GUID text (NetCfgInstanceId)
};

extern SelectedAdapterTexts SelectedAdapter;

}  // namespace tamsolib
