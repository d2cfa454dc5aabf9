// CIcmpPinger: the one sender of ICMP echo requests of the process, over
// the echo calls of "ICMP.DLL" and Windows Sockets 1.1. Usable or not from
// its construction to the end of the process; every ping of the program
// goes through CIcmpPinger::Instance().
#pragma once

#include "platform/win32/iphelper/icmp.h"
#include "platform/win32/base/win_types.h"

class CIcmpPinger {
 public:
  // Loads "ICMP.DLL", binds its three echo calls and starts Windows
  // Sockets 1.1; any of them missing leaves the pinger unusable.
  CIcmpPinger();
  ~CIcmpPinger();
  CIcmpPinger(const CIcmpPinger&) = delete;
  CIcmpPinger& operator=(const CIcmpPinger&) = delete;

  // The process's pinger, built at its first use.
  static CIcmpPinger& Instance();

  // One echo to a dotted address or host name, 2000 ms at most: TRUE when
  // a reply from the host came back. FALSE at once, with nothing sent, for
  // an empty host, "0.0.0.0", a name that does not resolve or an unusable
  // pinger.
  BOOL Ping(const char* host) const;
  bool Usable() const { return m_bUsable != 0; }

 private:
  using CreateFileFn = HANDLE (*)();
  using CloseHandleFn = BOOL (*)(HANDLE);
  using SendEchoFn = DWORD (*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);

  CreateFileFn m_pfnIcmpCreateFile = nullptr;
  CloseHandleFn m_pfnIcmpCloseHandle = nullptr;
  SendEchoFn m_pfnIcmpSendEcho = nullptr;
  HMODULE m_hIcmp = nullptr;
  int m_bUsable = 0;
};
