// CIcmpPinger; see icmp_pinger.h.
#include "utility/support/diagnostics/icmp_pinger.h"

#include <cstring>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/sockets/winsock.h"

namespace {

// Sends single ICMP echoes through functions bound at run time from ICMP.DLL. The constructor sets
// m_bUsable only after the library, its three functions and Windows Sockets are all ready, and
// Ping refuses to work without it. The destructor undoes just what was set up.
constexpr DWORD kEchoTimeoutMs = 2000;
constexpr BYTE kEchoTtl = 255;

}  // namespace

CIcmpPinger::CIcmpPinger() {
  m_hIcmp = LoadLibraryA("ICMP.DLL");
  if (m_hIcmp == nullptr) return;
  m_pfnIcmpCreateFile = win32::ProcAddress<CreateFileFn>(m_hIcmp, "IcmpCreateFile");
  m_pfnIcmpCloseHandle = win32::ProcAddress<CloseHandleFn>(m_hIcmp, "IcmpCloseHandle");
  m_pfnIcmpSendEcho = win32::ProcAddress<SendEchoFn>(m_hIcmp, "IcmpSendEcho");
  if (m_pfnIcmpCreateFile == nullptr || m_pfnIcmpCloseHandle == nullptr || m_pfnIcmpSendEcho == nullptr) {
    // A partly bound library is dropped; m_bUsable stays 0, so the pointers are not called.
    FreeLibrary(m_hIcmp);
    m_hIcmp = nullptr;
    return;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0 || data.wVersion != MAKEWORD(1, 1)) {
    WSACleanup();
    FreeLibrary(m_hIcmp);
    m_hIcmp = nullptr;
    return;
  }
  m_bUsable = 1;
}

CIcmpPinger::~CIcmpPinger() {
  // The failed start has already cleaned up in the constructor, so only a usable pinger does it
  // here.
  if (m_bUsable) WSACleanup();
  if (m_hIcmp != nullptr) FreeLibrary(m_hIcmp);
}

CIcmpPinger& CIcmpPinger::Instance() {
  static CIcmpPinger pinger;
  return pinger;
}

BOOL CIcmpPinger::Ping(const char* host) const {
  if (host == nullptr || host[0] == '\0' || std::strcmp(host, "0.0.0.0") == 0 || !m_bUsable) return FALSE;
  IPAddr address = inet_addr(host);
  // Not a dotted address, so it is resolved as a name, and the first address found is used.
  if (address == INADDR_NONE_WIN) {
    HOSTENT* entry = gethostbyname(host);
    if (entry == nullptr || entry->h_addr_list[0] == nullptr) return FALSE;
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  }
  HANDLE icmp = m_pfnIcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE || icmp == nullptr) return FALSE;
  IP_OPTION_INFORMATION options{};
  options.Ttl = kEchoTtl;
  // Room for the reply record and an ICMP error; the echo carries no data.
  BYTE reply[sizeof(ICMP_ECHO_REPLY) + 8] = {};
  auto* record = reinterpret_cast<PICMP_ECHO_REPLY>(reply);
  // IP_SUCCESS is 0, so the zeroed buffer would otherwise read as a success.
  record->Status = IP_GENERAL_FAILURE;
  const DWORD replies = m_pfnIcmpSendEcho(icmp, address, nullptr, 0, &options, reply, sizeof reply, kEchoTimeoutMs);
  // Answered only by a reply the call reports, from the host pinged.
  const BOOL answered = replies >= 1 && record->Status == IP_SUCCESS && record->Address == address;
  m_pfnIcmpCloseHandle(icmp);
  return answered;
}
