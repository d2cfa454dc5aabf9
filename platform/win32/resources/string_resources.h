// String resources of a module and LoadString.
//
// A module that carries strings exports, under the name
// kStringResourcesExport, a function returning its table: pairs of an id and
// a NUL-terminated text, ending with the id 0. LoadString copies the text of
// an id into the caller's buffer (truncated to size - 1 characters and
// always terminated) and returns the number of characters copied; an id the
// module does not carry, or a module without a table, gives 0 and an empty
// text.
#pragma once

#include "platform/win32/base/win_types.h"

struct StringResource {
  UINT id;
  const char* text;
};

typedef const StringResource* (*StringResourcesFn)();
inline constexpr const char kStringResourcesExport[] = "TamsoStringResources";

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
#define LoadString LoadStringA

namespace win32 {

// The text of an id, nullptr when the module does not carry it.
const char* FindStringResource(HINSTANCE module, UINT id);

}  // namespace win32
