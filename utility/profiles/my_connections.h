// CMyConnections: the profile list page, the second page of the main
// property sheet (template 178): the stored connection profiles of the
// current adapter. The main dialog tells it of the adapter's arrival and
// removal and of the Zero Configuration state.
#pragma once

#include "platform/afx/property_sheet.h"
#include "utility/shell/tamsoview_resources.h"

class CMyConnections : public CPropertyPage {
 public:
  enum { IDD = IDD_PROFILES_PAGE };
  CMyConnections() : CPropertyPage(IDD) {}

  // bZeroConfigLock = active is non-zero; no control changes at once.
  void SetZeroConfigActive(BOOL active);
  void OnAdapterArrived();
  void OnAdapterRemoved();

  bool ZeroConfigLocked() const { return bZeroConfigLock != 0; }
  bool AdapterPresent() const { return bAdapterPresent != 0; }

 private:
  int bZeroConfigLock = 0;
  int bAdapterPresent = 0;
};
