// Application-wide state of Tamsoview, owned beside the application object
// and read by every page: the language module and index, the program
// folder, the tooltip relay, the showall and PCMCIA flags, the bound
// adapter library with its client API handle and family flags, and the
// suspend and resume flags. Everything starts cleared.
#pragma once

#include <string>

#include "adapterlib/client/client_api.h"
#include "platform/afx/windows/afx_types.h"

class CWnd;

// Language indexes.
enum LanguageIndex : int {
  kLanguageEnglish = 0,
  kLanguageFrench = 1,
  kLanguageGerman = 2,
  kLanguageJapanese = 3,
  kLanguageKorean = 4,
  kLanguageSpanish = 5,
  kLanguageDutch = 6,
  kLanguageItalian = 7,
  kLanguageTraditionalChinese = 8,
  kLanguageSimplifiedChinese = 9,
};

extern HMODULE g_hLanguageModule;
extern int g_nLanguageIndex;
extern std::string g_strProgramFolder;

// The status page's tooltip relay (ProcessMessageFilter).
extern HWND g_hTooltipRelayWindow;
extern CWnd* g_pTooltipRelayControl;

extern bool g_bShowAll;
// The code the program ends with: 1 once the setup of an update started.
extern int g_nExitCode;
extern bool g_bPcmciaDisabled;

// The bound adapter library and its client API handle.
extern HMODULE g_hAdapterLibrary;
extern TamsoApiHandle g_hClientApi;
extern bool FamilyFlagA, FamilyFlagB, FamilyFlagC, FamilyFlagD, FamilyFlagE, FamilyFlagF;

extern bool g_bSuspended;
extern bool g_bResumed;
// The adapter was put to sleep at a suspend and not yet woken.
extern bool g_bAdapterAsleep;
// From a suspend of a Tamsolib adapter to the resume: a device arrival
// waits longer before the adapter search.
extern bool g_bPowerTransition;

// The profile list page's last join was of an ad hoc profile: no
// automatic connection while it is set.
extern bool g_bJoinedAdhoc;

// Clears the flags start-up clears (showall, PCMCIA-disabled, family flags).
void ClearApplicationFlags();
