// Typed binary resources of the program (FindResourceA, LoadResource,
// SizeofResource, LockResource).
//
// A Linux binary carries no resource section: the program registers its
// typed resources once at start-up (win32::RegisterResource), as its
// resource script declares them, and the calls find them in the program's
// module (nullptr, or the handle GetModuleHandleA(nullptr) gives). A name
// or type is an integer id (MAKEINTRESOURCE, or a text "#<decimal>") or a
// text compared without regard to ASCII case, as Windows compares them.
// The data stays where the registration put it for the life of the program,
// so the loaded resource needs no freeing.
#pragma once

#include <cstddef>

#include "platform/win32/base/win_types.h"
#include "platform/win32/resources/version_info.h"  // ERROR_RESOURCE_TYPE_NOT_FOUND
#include "platform/win32/system/global_memory.h"

typedef struct HRSRC__* HRSRC;

inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(id)); }
#define MAKEINTRESOURCE MAKEINTRESOURCEA
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// The resource of that name and type; nullptr (ERROR_RESOURCE_TYPE_NOT_FOUND
// or ERROR_RESOURCE_NAME_NOT_FOUND) when the module has none.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// A handle to the resource's data; nullptr for no resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The size of the resource's data in bytes; 0 for no resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The first byte of the loaded data; nullptr for nullptr.
LPVOID LockResource(HGLOBAL resourceData);

#define FindResource FindResourceA

namespace win32 {

// Registers `size` bytes at `data` as the program's resource of that name
// and type (a second registration of the same name and type replaces the
// first). The bytes must outlive every use of the resource.
void RegisterResource(LPCSTR name, LPCSTR type, const void* data, size_t size);

}  // namespace win32
