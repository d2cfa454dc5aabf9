// The SetupAPI INF calls: open and close an INF file, find its lines, read
// their fields, and list the INF files of a folder.
//
// Files are read with the parser of inf_file.h. A handle stays valid until
// SetupCloseInfFile; a closed or foreign handle is refused. Field 0 of a
// line is its key (its first value when it has none), fields 1 and on its
// values. Errors are reported through GetLastError with the SetupAPI codes
// below.
#pragma once

#include "platform/win32/base/win_types.h"

typedef void* HINF;
typedef const char* PCSTR;

struct INFCONTEXT {
  void* Inf;
  void* CurrentInf;
  UINT Section;
  UINT Line;
};
typedef INFCONTEXT* PINFCONTEXT;

inline constexpr DWORD INF_STYLE_NONE = 0;
inline constexpr DWORD INF_STYLE_OLDNT = 1;
inline constexpr DWORD INF_STYLE_WIN4 = 2;

inline constexpr DWORD ERROR_EXPECTED_SECTION_NAME = 0xE0000000;
inline constexpr DWORD ERROR_BAD_SECTION_NAME_LINE = 0xE0000001;
inline constexpr DWORD ERROR_GENERAL_SYNTAX = 0xE0000003;
inline constexpr DWORD ERROR_WRONG_INF_STYLE = 0xE0000100;
inline constexpr DWORD ERROR_SECTION_NOT_FOUND = 0xE0000101;
inline constexpr DWORD ERROR_LINE_NOT_FOUND = 0xE0000102;

// Opens an INF file (a Win32 path). Only INF_STYLE_WIN4 files (a [Version]
// signature of Windows 95 or NT) are accepted with INF_STYLE_WIN4; a file
// that is not one fails with ERROR_WRONG_INF_STYLE, a malformed one with
// ERROR_GENERAL_SYNTAX and *errorLine at its line. The class must be NULL.
HINF SetupOpenInfFileA(PCSTR fileName, PCSTR infClass, DWORD infStyle, UINT* errorLine);
void SetupCloseInfFile(HINF inf);

// The first line of a section, or with a key its first line of that key
// (without regard to case).
BOOL SetupFindFirstLineA(HINF inf, PCSTR section, PCSTR key, PINFCONTEXT context);
// The line after the context's in the same section (in and out may be one).
BOOL SetupFindNextLine(const INFCONTEXT* contextIn, PINFCONTEXT contextOut);
DWORD SetupGetFieldCount(const INFCONTEXT* context);
// A field as text; *requiredSize is its size with the NUL. Without a
// buffer (NULL, size 0) only the size is set; with a buffer too small it
// fails with ERROR_INSUFFICIENT_BUFFER.
BOOL SetupGetStringFieldA(const INFCONTEXT* context, DWORD fieldIndex, LPSTR buffer, DWORD size,
                          DWORD* requiredSize);

// The names (no folder) of the INF files of a folder of that style, as a
// list of NUL-terminated names ending in an empty one; a NULL folder is
// the Windows folder's INF folder. Names with path characters ('\', '/',
// ':') are left out, and files that do not parse. Without a buffer (NULL,
// size 0) only *requiredSize is set, to the size needed; with a buffer too
// small it fails with ERROR_INSUFFICIENT_BUFFER.
BOOL SetupGetInfFileListA(PCSTR directoryPath, DWORD infStyle, LPSTR buffer, DWORD size,
                          DWORD* requiredSize);

#define SetupOpenInfFile SetupOpenInfFileA
#define SetupFindFirstLine SetupFindFirstLineA
#define SetupGetStringField SetupGetStringFieldA
#define SetupGetInfFileList SetupGetInfFileListA
