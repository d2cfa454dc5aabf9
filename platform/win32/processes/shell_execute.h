// ShellExecuteA over the programs of the program folder.
//
// The file is a program's bare file name ("rundll32.exe"), found as modules
// are (library_loader.h): in the program folder only, a name with a path
// separator or ".." refused, the name compared as stored and else without
// regard to ASCII case; or a drive path (files.h) that names the program's
// file itself (it must be the owner's to run: a ".exe" the framework's
// CFile made is). The verb is "open" (or null, which means "open").
// The parameters reach the program as its one argument, as they stand:
// there is no shell and no splitting, so nothing in them can change what
// runs. The program starts as a child of this process in the given folder
// (null: the current one); the call does not wait for it, and the child is
// collected when it ends. The show command is not used (no window system
// to show a program's window on).
//
// Results as Windows gives them: a value above 32 when the program started;
// SE_ERR_FNF (2) without such a program, SE_ERR_NOASSOC (31) for another
// verb, SE_ERR_ACCESSDENIED (5) when it could not be started.
#pragma once

#include "platform/win32/registry/registry.h"
#include "platform/win32/base/win_types.h"

inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCommand);
#define ShellExecute ShellExecuteA
