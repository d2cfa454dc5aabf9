// Tamsolib's client API exports, under the names Tamsoview looks up.
#include "adapterlib/client/client_api.h"
#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/client/join.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/client/site_survey.h"

// Hands the profile, scan, connection and radio calls of the client interface to their tamsolib
// namesakes and returns their results unchanged. Handles and records go through as they come,
// without a check here. The release calls and a handful of others are answered on the spot and
// reach nothing in the library. C linkage keeps the exported names unmangled, so they can be
// looked up by text.
#define TAMSO_EXPORT extern "C" __attribute__((visibility("default")))

TAMSO_EXPORT int OpenAPI(const char* adapterName) { return tamsolib::OpenAPI(adapterName); }
// Takes the address of the handle, whereas most calls here take the handle itself. The Orv_ calls
// follow the same form, and passing the wrong one may go unnoticed in a caller that finds these
// functions by name and casts them.
TAMSO_EXPORT int CloseAPI(TamsoApiHandle* handle) { return tamsolib::CloseAPI(handle); }
TAMSO_EXPORT int GetProfiles(TamsoApiHandle h, WirelessProfile** first) { return tamsolib::GetProfiles(h, first); }
TAMSO_EXPORT int AddProfile(TamsoApiHandle h, WirelessProfile* p) { return tamsolib::AddProfile(h, p); }
// The new profile comes before the old one. Both have the same type, so the compiler does not
// notice a swap.
TAMSO_EXPORT int EditProfile(TamsoApiHandle h, WirelessProfile* newProfile, WirelessProfile* oldProfile) {
  return tamsolib::EditProfile(h, newProfile, oldProfile);
}
TAMSO_EXPORT int RemoveProfile(TamsoApiHandle h, WirelessProfile* p) { return tamsolib::RemoveProfile(h, p); }
TAMSO_EXPORT int RemoveProfileList(TamsoApiHandle h, WirelessProfile* first) {
  return tamsolib::RemoveProfileList(h, first);
}
TAMSO_EXPORT int FindNetworks(TamsoApiHandle h, NetworkEntry** first) { return tamsolib::FindNetworks(h, first); }
TAMSO_EXPORT int GetCurrentConnectionInfo(TamsoApiHandle h, NetworkEntry** entry) {
  return tamsolib::GetCurrentConnectionInfo(h, entry);
}
// The untyped buffer must hold SiteSurveyRecord entries, since the cast cannot check it.
TAMSO_EXPORT int ZX_SiteSurvey(void* out, int wait) {
  return tamsolib::ZX_SiteSurvey(static_cast<tamsolib::SiteSurveyRecord*>(out), wait);
}
TAMSO_EXPORT int ZX_OrvaneSiteSurvey(void* out, int wait) {
  return tamsolib::ZX_OrvaneSiteSurvey(static_cast<tamsolib::SiteSurveyRecord*>(out), wait);
}
// The Ex scans and the two AutoCfg scans use SiteSurveyRecordEx instead. A buffer laid out for the
// plain record must not be passed to them.
TAMSO_EXPORT int ZX_SiteSurveyEx(void* out, int wait) {
  return tamsolib::ZX_SiteSurveyEx(static_cast<tamsolib::SiteSurveyRecordEx*>(out), wait);
}
TAMSO_EXPORT int ZX_OrvaneSiteSurveyEx(void* out, int wait) {
  return tamsolib::ZX_OrvaneSiteSurveyEx(static_cast<tamsolib::SiteSurveyRecordEx*>(out), wait);
}
TAMSO_EXPORT int ZX_AutoCfgScan(void* out, int wait, const char* ssid) {
  return tamsolib::ZX_AutoCfgScan(static_cast<tamsolib::SiteSurveyRecordEx*>(out), wait, ssid);
}
TAMSO_EXPORT int ZX_OrvaneAutoCfgScan(void* out, int wait, const char* ssid) {
  return tamsolib::ZX_OrvaneAutoCfgScan(static_cast<tamsolib::SiteSurveyRecordEx*>(out), wait, ssid);
}
TAMSO_EXPORT int JoinNetwork(TamsoApiHandle h, WirelessProfile* p) { return tamsolib::JoinNetwork(h, p); }
TAMSO_EXPORT int LeaveNetwork(TamsoApiHandle h, WirelessProfile* p) { return tamsolib::LeaveNetwork(h, p); }
TAMSO_EXPORT int IsRadioActive(TamsoApiHandle h, uint8_t* active) { return tamsolib::IsRadioActive(h, active); }
// The new state is passed by address, as in IsRadioActive, and not by value.
TAMSO_EXPORT int SetRadioActive(TamsoApiHandle h, uint8_t* active) { return tamsolib::SetRadioActive(h, active); }
TAMSO_EXPORT int GetRevInfo(TamsoApiHandle h, RevisionInfo* info) { return tamsolib::GetRevInfo(h, info); }
TAMSO_EXPORT int IsTrayAppActive(TamsoApiHandle h, uint8_t* active) { return tamsolib::IsTrayAppActive(h, active); }
TAMSO_EXPORT int SetManagementApp(TamsoApiHandle h, void* manage) { return tamsolib::SetManagementApp(h, manage); }
TAMSO_EXPORT int Orv_Disassociate(TamsoApiHandle* h) { return tamsolib::Orv_Disassociate(h); }
TAMSO_EXPORT int Orv_GetNicGuid(TamsoApiHandle* h) { return tamsolib::Orv_GetNicGuid(h); }
TAMSO_EXPORT int Orv_NicChangeStateToSleep(TamsoApiHandle* h) { return tamsolib::Orv_NicChangeStateToSleep(h); }
TAMSO_EXPORT int Orv_NicChangeStateToWakeup(TamsoApiHandle* h) { return tamsolib::Orv_NicChangeStateToWakeup(h); }

// The caller's symmetry: the records are the library's and stay so.
TAMSO_EXPORT void FreeProfiles(TamsoApiHandle, void*) {}
// Neither argument is read, so null or a repeated call has no effect, and the caller's pointer
// keeps its value.
TAMSO_EXPORT void FreeNetworkList(TamsoApiHandle, void*) {}
// Counterpart of GetCurrentConnectionInfo in the caller's code; the entry is not released here.
TAMSO_EXPORT void FreeCurrentConnection(TamsoApiHandle, void*) {}

// Calls of the interface that this library does not act on: they report 1.
TAMSO_EXPORT int GetCertificates(TamsoApiHandle, void*) { return 1; }
TAMSO_EXPORT int HideTrayIcon(TamsoApiHandle, void*) { return 1; }
// The answer is the same for every card. The second argument is not written, so a caller that
// reads a result through it finds its own earlier value.
TAMSO_EXPORT int IsCardPowerSupported(TamsoApiHandle, void*) { return 1; }
TAMSO_EXPORT int IsCardSleepSupported(TamsoApiHandle, void*) { return 1; }
// The requested mode is not read and no request is sent to the card.
TAMSO_EXPORT int SetCardPowerMode(TamsoApiHandle, void*) { return 1; }
