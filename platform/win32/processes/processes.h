// CreateProcessA over the programs of the program folder.
//
// The command line's first word names the program as ShellExecuteA's bare
// names do (shell_execute.h: the program folder only, never a search path
// or the current folder, so no program planted elsewhere runs); the
// application name must be null. The words after it are its arguments,
// split at blanks, a pair of double quotes keeping blanks in one argument;
// there is no shell. The process handle is signalled when the program ends
// (WaitForSingleObject); the thread handle is only closed. The window settings are not used.
#pragma once

#include "platform/win32/objects/kernel_objects.h"

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// FALSE with ERROR_FILE_NOT_FOUND when there is no such program,
// ERROR_INVALID_PARAMETER for an application name or an empty line.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);
#define CreateProcess CreateProcessA
typedef STARTUPINFOA STARTUPINFO;
