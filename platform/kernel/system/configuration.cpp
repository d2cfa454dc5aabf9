// The driver's configuration reads over the machine's registry: the class
// key of each adapter, configuration handles that own every parameter and
// address they hand out, and the text-to-integer and text-to-address
// conversions.
#include "platform/kernel/system/configuration.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/win32/registry/registry.h"

namespace {

// Turns a wrapper context into a class key path, and that path into a handle whose reads convert
// registry values into storage the handle owns. SetAdapterClassKey has to run before
// NdisOpenConfiguration can succeed for a context. A read looks its handle up among the open ones,
// queries the value, converts it into a local and appends it to the handle last, so a failed read
// leaves nothing behind. One process-wide lock covers the context map, the open set and those
// appends, while registry calls run outside it. Closing takes the handle out of the set before
// freeing what it handed out.
constexpr const char* kNetworkAddressKeyword = "NetworkAddress";
constexpr char16_t kLatin1Last = 0xFF;

// One read parameter and the text its string form points into.
struct StoredParameter {
  NDIS_CONFIGURATION_PARAMETER Parameter{};
  std::u16string Text;
};

// Behind each configuration handle: the handle value is this object's address. Both lists only
// grow until the close, which deletes the object and with it every pointer the reads returned.
struct Configuration {
  HKEY Key = nullptr;
  std::deque<StoredParameter> Parameters;  // a deque keeps addresses stable
  std::deque<std::vector<UCHAR>> Addresses;
};

struct State {
  std::mutex Lock;
  std::unordered_map<NDIS_HANDLE, std::string> ClassKeys;  // by wrapper context
  // Handles are checked by membership here, so a stale or foreign pointer is compared but not
  // dereferenced.
  std::set<Configuration*> Open;
};

// Allocated once and never deleted, so calls made while static objects are being destroyed still
// find it.
State& TheState() {
  static State* s = new State;
  return *s;
}

// The keyword as the narrow name the registry holds; none when it has a
// character that the stored narrow text cannot carry.
std::optional<std::string> Narrow(const NDIS_STRING* keyword) {
  if (keyword == nullptr || (keyword->Length > 0 && keyword->Buffer == nullptr)) return std::nullopt;
  std::string name;
  for (USHORT i = 0; i < keyword->Length / sizeof(WCHAR); ++i) {
    // Above 0xFF the cast below would drop the high byte and could match a different value's name.
    if (keyword->Buffer[i] > kLatin1Last) return std::nullopt;
    name += static_cast<char>(keyword->Buffer[i]);
  }
  return name;
}

// The value's bytes and type; false when absent.
bool QueryValue(HKEY key, const std::string& name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  // The first call asks only for the size. The second may report fewer bytes, hence the second
  // resize; a value that grew in between fails the read.
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  return true;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Text data without the NULs a writer may have stored after it.
std::string TextOf(const std::vector<BYTE>& data) {
  std::string text(data.begin(), data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// -1 for anything that is no digit in `base`: 'f' gives 15 in base 16 but -1 in base 10.
int DigitValue(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// The whole text (blanks around it allowed) as an unsigned 32-bit number.
std::optional<ULONG> ParseInteger(const std::string& text, unsigned base) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  // Empty or all-blank text has no first digit and is no number, rather than 0.
  if (begin == std::string::npos) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = begin; i <= end; ++i) {
    int digit = DigitValue(text[i], base);
    // Blanks inside the number, signs and a "0x" prefix all end here.
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    // Checked after every digit, so the 64-bit value cannot wrap: "4294967296" reaches 429496729 *
    // 10 + 6, one above the limit, and fails.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<ULONG>(value);
}

Configuration* Find(NDIS_HANDLE handle) {
  auto* c = static_cast<Configuration*>(handle);
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Open.count(c) ? c : nullptr;
}

}  // namespace

void NdisOpenConfiguration(PNDIS_STATUS status, PNDIS_HANDLE configurationHandle,
                           NDIS_HANDLE wrapperConfigurationContext) {
  kernel::detail::CheckCallLevel("NdisOpenConfiguration");
  *configurationHandle = nullptr;
  std::string path;
  State& s = TheState();
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    auto it = s.ClassKeys.find(wrapperConfigurationContext);
    if (it != s.ClassKeys.end()) path = it->second;
  }
  HKEY key = nullptr;
  // An empty path means the context has no class key; without this test the open would be tried on
  // HKEY_LOCAL_MACHINE itself.
  if (path.empty() ||
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    *status = NDIS_STATUS_FAILURE;
    return;
  }
  auto* c = new Configuration;
  c->Key = key;
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Open.insert(c);
  }
  *configurationHandle = c;
  *status = NDIS_STATUS_SUCCESS;
}

void NdisReadConfiguration(PNDIS_STATUS status, PNDIS_CONFIGURATION_PARAMETER* parameterValue,
                           NDIS_HANDLE configurationHandle, PNDIS_STRING keyword,
                           NDIS_PARAMETER_TYPE parameterType) {
  kernel::detail::CheckCallLevel("NdisReadConfiguration");
  *parameterValue = nullptr;
  *status = NDIS_STATUS_FAILURE;
  Configuration* c = Find(configurationHandle);
  std::optional<std::string> name = Narrow(keyword);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (c == nullptr || !name || !QueryValue(c->Key, *name, type, data)) return;

  StoredParameter stored;
  // The type asked for, not the stored one: a REG_DWORD read as NdisParameterHexInteger is
  // reported as that.
  stored.Parameter.ParameterType = parameterType;
  switch (parameterType) {
    case NdisParameterInteger:
    case NdisParameterHexInteger: {
      std::optional<ULONG> value;
      // A REG_DWORD of another size is not text either, so it leaves `value` unset and the read
      // fails.
      if (type == REG_DWORD && data.size() == sizeof(ULONG)) {
        ULONG v = 0;
        std::memcpy(&v, data.data(), sizeof v);
        value = v;
      } else if (IsText(type)) {
        value = ParseInteger(TextOf(data), parameterType == NdisParameterHexInteger ? 16 : 10);
      }
      if (!value) return;
      stored.Parameter.ParameterData.IntegerData = *value;
      break;
    }
    case NdisParameterString: {
      if (!IsText(type)) return;
      std::string text = TextOf(data);
      // Length is a USHORT counting bytes: 32767 characters take 65534 and fit, 32768 take 65536
      // and do not.
      if (text.size() * sizeof(WCHAR) > 0xFFFF) return;  // beyond a counted string
      // Through unsigned char first: where char is signed, byte 0xE9 would otherwise widen to
      // 0xFFE9 instead of 0x00E9.
      for (char ch : text) stored.Text += static_cast<char16_t>(static_cast<unsigned char>(ch));
      break;
    }
    default:
      return;  // multi-strings and binary data are read by no driver here
  }
  std::lock_guard<std::mutex> guard(TheState().Lock);
  StoredParameter& kept = c->Parameters.emplace_back(std::move(stored));
  // Buffer is set only now, on the stored copy: a short string may keep its characters inside the
  // object, so a pointer taken before the move would point into the local.
  if (parameterType == NdisParameterString) {
    NDIS_STRING& s = kept.Parameter.ParameterData.StringData;
    s.Length = static_cast<USHORT>(kept.Text.size() * sizeof(WCHAR));
    s.MaximumLength = s.Length;
    s.Buffer = kept.Text.data();
  }
  *parameterValue = &kept.Parameter;
  *status = NDIS_STATUS_SUCCESS;
}

void NdisReadNetworkAddress(PNDIS_STATUS status, PVOID* networkAddress,
                            PUINT networkAddressLength, NDIS_HANDLE configurationHandle) {
  kernel::detail::CheckCallLevel("NdisReadNetworkAddress");
  *status = NDIS_STATUS_FAILURE;
  *networkAddress = nullptr;
  *networkAddressLength = 0;
  Configuration* c = Find(configurationHandle);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (c == nullptr || !QueryValue(c->Key, kNetworkAddressKeyword, type, data) || !IsText(type))
    return;
  std::string text = TextOf(data);
  // Two digits make a byte, so the limit of 32 bytes allows up to 64 digits.
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kernel::kMaxNetworkAddressLength)
    return;
  std::vector<UCHAR> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = DigitValue(text[i], 16), low = DigitValue(text[i + 1], 16);
    if (high < 0 || low < 0) return;
    // "AB" gives high 10 and low 11, joined to 0xAB.
    bytes.push_back(static_cast<UCHAR>(high << 4 | low));
  }
  std::lock_guard<std::mutex> guard(TheState().Lock);
  std::vector<UCHAR>& kept = c->Addresses.emplace_back(std::move(bytes));
  *networkAddress = kept.data();
  *networkAddressLength = static_cast<UINT>(kept.size());
  *status = NDIS_STATUS_SUCCESS;
}

void NdisCloseConfiguration(NDIS_HANDLE configurationHandle) {
  kernel::detail::CheckCallLevel("NdisCloseConfiguration");
  auto* c = static_cast<Configuration*>(configurationHandle);
  State& s = TheState();
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    // Erasing under the lock lets only one of several closes go on to the delete.
    if (s.Open.erase(c) == 0) return;  // not a handle of ours, or closed already
  }
  RegCloseKey(c->Key);
  delete c;
}

namespace kernel {

std::string AdapterClassKeyPath(ULONG index) {
  char instance[16];
  // At least four digits, so 7 gives "\0007"; the largest ULONG needs ten digits, which with the
  // backslash and NUL still fits the 16 bytes.
  std::snprintf(instance, sizeof instance, "\\%04u", static_cast<unsigned>(index));
  return std::string(kNetworkClassKey) + instance;
}

void SetAdapterClassKey(NDIS_HANDLE wrapperConfigurationContext, ULONG index) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.ClassKeys[wrapperConfigurationContext] = AdapterClassKeyPath(index);
}

void ForgetAdapterClassKey(NDIS_HANDLE wrapperConfigurationContext) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.ClassKeys.erase(wrapperConfigurationContext);
}

}  // namespace kernel
