// Definitions of Tamsoview's application-wide state; see utility_globals.h.
#include "utility/shell/app/utility_globals.h"

// Defines the state that the start-up and the pages share, each variable with its cleared value,
// so that it can be read before InitInstance runs.
HMODULE g_hLanguageModule = nullptr;
int g_nLanguageIndex = kLanguageEnglish;
std::string g_strProgramFolder;
HWND g_hTooltipRelayWindow = nullptr;
CWnd* g_pTooltipRelayControl = nullptr;
bool g_bShowAll = false;
int g_nExitCode = 0;
bool g_bPcmciaDisabled = false;
HMODULE g_hAdapterLibrary = nullptr;
TamsoApiHandle g_hClientApi = 0;
bool FamilyFlagA = false, FamilyFlagB = false, FamilyFlagC = false, FamilyFlagD = false, FamilyFlagE = false,
     FamilyFlagF = false;
bool g_bSuspended = false;
bool g_bResumed = false;
bool g_bAdapterAsleep = false;
bool g_bPowerTransition = false;
bool g_bJoinedAdhoc = false;

// Leaves the exit code, the adapter handles and the suspend flags alone. Start-up calls it just
// before it creates the main dialog.
void ClearApplicationFlags() {
  g_bShowAll = false;
  g_bPcmciaDisabled = false;
  FamilyFlagA = FamilyFlagB = FamilyFlagC = FamilyFlagD = FamilyFlagE = FamilyFlagF = false;
}
