// LoadLibrary, GetProcAddress and FreeLibrary over dlopen and dlsym.
//
// A module is named by its bare file name ("Tamsostat.dll") and is always
// taken from the program's own folder (the folder of /proc/self/exe), never
// from the current directory or a search path, so no file planted elsewhere
// can be loaded in its place. A name with a path separator or ".." is
// refused (ERROR_INVALID_NAME). Names compare as the file system stores them;
// when no file has exactly that name, the one whose name differs only in
// ASCII case is taken, as Windows file names are case-blind.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

HMODULE LoadLibraryA(LPCSTR fileName);
// nullptr: the program (its exported functions); a bare name: a module this
// process has loaded, without a reference of its own.
HMODULE GetModuleHandleA(LPCSTR moduleName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// The full path of a module loaded by LoadLibrary; nullptr gives the program.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#define LoadLibrary LoadLibraryA
#define GetModuleFileName GetModuleFileNameA
#define GetModuleHandle GetModuleHandleA

namespace win32 {

// The folder modules are loaded from: the program's folder unless a folder
// was set with SetProgramFolder (an empty path returns to the program's).
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);

// The full path LoadLibrary would load for a bare name; empty when the name
// is refused or no such file exists.
std::string ResolveModulePath(const std::string& fileName);

// Typed look-up of an exported function; nullptr when it is not exported.
template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace win32
