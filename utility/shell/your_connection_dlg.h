// CYourConnectionDlg: the status page, the first page of the main property
// sheet (template 143). It shows the current connection and the networks in
// range, checks reachability, shows troubleshooting tips, and answers the
// main dialog's calls: the copy of its network list, the tips section to
// show, the Refresh action, the reachability check, the Zero Configuration
// state and the adapter's arrival and removal.
#pragma once

#include <vector>

#include "adapterlib/client_api.h"
#include "platform/afx/property_sheet.h"
#include "utility/shell/tamsoview_resources.h"

class CYourConnectionDlg : public CPropertyPage {
 public:
  enum { IDD = IDD_STATUS_PAGE };
  CYourConnectionDlg() : CPropertyPage(IDD) {}

  // The rows as a chain of zero-filled NetworkEntry copies, each allocated
  // with GlobalAlloc and linked through pNext (null in the last); the caller
  // frees every node with GlobalFree. Returns the number of nodes; with no
  // rows 0 and a null chain.
  int CopyNetworkList(NetworkEntry** out);
  // Loads tips section 0, 1, 10, 21 or 100 ("000" ... "100").
  void LoadConnectionTips(int section);
  void ShowTipPage();
  void SetZeroConfigActive(BOOL active);
  // The Refresh button's action.
  void OnRefresh();
  // Starts the reachability check.
  void StartConnectionStatus();
  void OnAdapterArrived();
  void OnAdapterRemoved();
  // The next scan looks the library's FindNetworks up anew (the main
  // dialog asks for it when it closed the client API of a removed adapter).
  void LookUpFindNetworksAgain() { m_bLookUpFindNetworks = true; }
  bool LooksUpFindNetworks() const { return m_bLookUpFindNetworks; }

  // The networks in range, one entry per row in display order.
  std::vector<NetworkEntry>& NetworkRows() { return m_networkRows; }
  bool AdapterPresent() const { return m_bAdapterPresent != 0; }
  bool ZeroConfigActive() const { return m_bZeroConfig != 0; }

  // What the page has been asked to do so far (kept by the entry points
  // until the tips, the scan and the reachability check exist).
  struct Requests {
    int tipSection = -1;  // the last section loaded
    int tipPagesShown = 0;
    int refreshes = 0;
    int connectionStatusStarts = 0;
  };
  const Requests& Requested() const { return m_requests; }

 private:
  std::vector<NetworkEntry> m_networkRows;
  BYTE m_bAdapterPresent = 0;
  BYTE m_bZeroConfig = 0;
  // FindNetworks is looked up once and kept while this flag is clear.
  bool m_bLookUpFindNetworks = true;
  Requests m_requests;
};
