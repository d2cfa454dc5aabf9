// The exports of "ICMP.DLL", under the names programs look up: the echo
// calls of the Win32 layer (platform/win32/iphelper/icmp.h).
#include "platform/win32/iphelper/icmp.h"

extern "C" {

// The asm label sets the symbol's name in the library, while the C++ name stays distinct from the
// function the body calls. It stands on a separate declaration because GCC does not accept it on a
// definition.
HANDLE ExportIcmpCreateFile() __asm__("IcmpCreateFile");
BOOL ExportIcmpCloseHandle(HANDLE handle) __asm__("IcmpCloseHandle");
DWORD ExportIcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
                         PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize,
                         DWORD timeoutMs) __asm__("IcmpSendEcho");

// Keeps the symbol visible to dlsym() even when the library is built with hidden visibility.
__attribute__((visibility("default"))) HANDLE ExportIcmpCreateFile() { return IcmpCreateFile(); }
__attribute__((visibility("default"))) BOOL ExportIcmpCloseHandle(HANDLE handle) { return IcmpCloseHandle(handle); }
// The parameters must match the labelled declaration above; they are passed on unchanged.
__attribute__((visibility("default"))) DWORD ExportIcmpSendEcho(HANDLE handle, IPAddr destination,
                                                                LPVOID requestData, WORD requestSize,
                                                                PIP_OPTION_INFORMATION options, LPVOID replyBuffer,
                                                                DWORD replySize, DWORD timeoutMs) {
  return IcmpSendEcho(handle, destination, requestData, requestSize, options, replyBuffer, replySize, timeoutMs);
}

}  // extern "C"
