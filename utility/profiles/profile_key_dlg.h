// CProfileKeyDlg: what the new connection and encryption settings dialogs
// share: the key field with its modes (no key, WEP key, WPA pass phrase)
// and forms (hexadecimal digits, or a pass phrase made into a 128-bit or
// 64-bit WEP key), the advanced part that grows the dialog and shows the
// advanced sheet, and the steps of OK common to both.
#pragma once

#include <memory>
#include <string>

#include "adapterlib/client/client_api.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/drawing/gdi.h"
#include "utility/profiles/advanced_prop_sheet.h"

inline constexpr UINT IDC_KEY_EDIT = 1054;
inline constexpr UINT IDC_SSID_NOTE = 1055;
inline constexpr UINT IDC_SSID = 1056;
inline constexpr UINT IDC_PROFILE_NAME = 1057;
inline constexpr UINT IDC_PROFILE_AUTO_CONNECT = 1058;
inline constexpr UINT IDC_PROFILE_NAME_NOTE = 1062;
inline constexpr UINT IDC_SSID_LABEL = 1096;
inline constexpr UINT IDC_KEY_LABEL = 1182;
inline constexpr UINT IDC_PROFILE_NAME_LABEL = 1225;
inline constexpr UINT IDC_KEY_HEX = 1008;
inline constexpr UINT IDC_KEY_PASS_PHRASE = 1009;
inline constexpr UINT IDC_KEY_128 = 1240;
inline constexpr UINT IDC_KEY_64 = 1241;
inline constexpr UINT IDC_COLLAPSED_FRAME = 1166;
inline constexpr UINT IDC_EXPANDED_FRAME = 1167;
inline constexpr UINT IDC_SHEET_FRAME = 1168;

inline constexpr int kKeyModeNone = 0;
inline constexpr int kKeyModeWep = 1;
inline constexpr int kKeyModeWpa = 2;

class CProfileKeyDlg : public CDialog {
 public:
  ~CProfileKeyDlg() override;

  WirelessProfile* pProfile;
  CAdvancedPropSheet* pAdvancedSheet = nullptr;
  std::string strProfileName;
  std::string strKey;
  uint8_t bAutoConnect = 0;
  uint8_t bExpanded = 0;
  uint8_t bAdvancedOpened = 0;
  int nKeyMode = kKeyModeNone;

  // The key mode a stored record asks for.
  static int InitialKeyMode(const WirelessProfile& profile);

 protected:
  // Where the two dialogs differ in their frame.
  struct Layout {
    UINT advancedButton;
    UINT movingButtons[4];
    BOOL channelChoice;
  };
  CProfileKeyDlg(UINT templateId, WirelessProfile* profile, CWnd* pParent, const Layout& layout);

  // Gives the client area the size of a frame's client area and centres.
  void SizeToFrame(UINT frame);
  // Creates the advanced sheet at its frame, hidden, and applies the
  // record's key mode.
  void CreateSheet();
  // The smaller font for the languages whose texts are long, on `ids`.
  void UseSmallFont(std::initializer_list<UINT> ids);
  void SetItemText(UINT id, UINT textId);
  void SetKeyMode(int mode);

  // OK's first steps: the sheet's pages written and checked, the name and
  // key read, a WEP pass phrase made into its key. False when the sheet
  // refused (the box was shown).
  bool TakeSheetAndKey();
  // The string of the key's refusal for the current mode, 0 when it is
  // accepted.
  UINT KeyRefusal() const;
  void ShowRefusal(const CString& text);
  void ShowRefusal(UINT textId);

  LRESULT OnProfilePageChanged(WPARAM wParam, LPARAM lParam);
  void OnHexForm();
  void OnPassPhraseForm();
  void OnKey128();
  void OnKey64();
  void OnAdvanced();
  DECLARE_MESSAGE_MAP()

  CFont m_smallFont;

 private:
  CEdit* KeyEdit();
  bool Checked(UINT id);
  void Show(UINT id, bool show);
  void Enable(UINT id, bool enable);

  Layout m_layout;
  std::unique_ptr<CAdvancedPropSheet> m_sheet;
};

// Caption of every refusal box.
inline constexpr UINT IDS_PROFILE_BOX_CAPTION = 2163;
inline constexpr UINT IDS_ADVANCED_COLLAPSED = 2157;
inline constexpr UINT IDS_ADVANCED_EXPANDED = 2162;
