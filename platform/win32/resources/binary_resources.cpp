// The program's typed binary resources (see binary_resources.h).
#include "platform/win32/resources/binary_resources.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"  // the error codes

namespace {

// A name or type as a key: "#<id>" for an integer, else the text in upper
// case (a text "#<decimal>" names the integer too).
std::string KeyOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string text = name;
  if (text.size() > 1 && text[0] == '#') {
    char* end = nullptr;
    const unsigned long id = std::strtoul(text.c_str() + 1, &end, 10);
    if (*end == '\0' && id <= 0xFFFF) return "#" + std::to_string(id);
  }
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct Resource {
  const void* data = nullptr;
  DWORD size = 0;
};

struct Registry {
  std::mutex mutex;
  // By type, then by name; a node's address is its HRSRC (nodes of a map
  // stay put).
  std::map<std::string, std::map<std::string, Resource>> byType;
};
Registry& Resources() {
  static Registry* registry = new Registry;
  return *registry;
}

bool IsProgram(HMODULE module) { return module == nullptr || module == GetModuleHandleA(nullptr); }

}  // namespace

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return nullptr;
  }
  Registry& r = Resources();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto ofType = IsProgram(module) ? r.byType.find(KeyOf(type)) : r.byType.end();
  if (ofType == r.byType.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const auto found = ofType->second.find(KeyOf(name));
  if (found == ofType->second.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(&found->second);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return nullptr;
  }
  return const_cast<void*>(reinterpret_cast<const Resource*>(resource)->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return 0;
  }
  return reinterpret_cast<const Resource*>(resource)->size;
}

LPVOID LockResource(HGLOBAL resourceData) { return resourceData; }

namespace win32 {

void RegisterResource(LPCSTR name, LPCSTR type, const void* data, size_t size) {
  Registry& r = Resources();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byType[KeyOf(type)][KeyOf(name)] = Resource{data, static_cast<DWORD>(size)};
}

}  // namespace win32
