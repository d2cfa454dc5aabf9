// File changes of the Win32 calls: DeleteFile and SetFileAttributes, on
// the paths files.h maps (drive paths inside the machine root).
#pragma once

#include "platform/win32/files/files.h"

// Deletes a file (never a folder).
BOOL DeleteFileA(LPCSTR path);
// FILE_ATTRIBUTE_READONLY takes the write permission away; any other
// combination (FILE_ATTRIBUTE_NORMAL) gives it back to the owner.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);

#define DeleteFile DeleteFileA
#define SetFileAttributes SetFileAttributesA
