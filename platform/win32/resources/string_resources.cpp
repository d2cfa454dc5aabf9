// LoadString over the modules' exported string tables; see string_resources.h.
#include "platform/win32/resources/string_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/processes/library_loader.h"

namespace win32 {

// Looks a text up by asking the module for its table on each call and scanning the rows in order,
// so nothing is cached and the first row of a repeated id wins; the copying call builds on that
// lookup.
const char* FindStringResource(HINSTANCE module, UINT id) {
  if (module == nullptr || id == 0) return nullptr;
  auto table = ProcAddress<StringResourcesFn>(module, kStringResourcesExport);
  if (table == nullptr) return nullptr;
  for (const StringResource* row = table(); row != nullptr && row->id != 0; ++row)
    if (row->id == id) return row->text;
  return nullptr;
}

}  // namespace win32

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const char* text = win32::FindStringResource(module, id);
  if (text == nullptr) return 0;
  // Leaves room for the NUL: with size 4 a text of 5 characters gives 3, and with size 1 it gives
  // 0.
  const size_t n = std::min<size_t>(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
