// The adapter's registry parameters: RegistryParameterTable, the reader that
// fills the RegistrySettings of an AdapterContext from it once at
// initialisation, and the text helpers the reader uses.
#pragma once

#include <cstddef>

#include "driver/miniport/init/registry_settings.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/ndis/ndis_status.h"

struct AdapterContext;

// How a row is read: integers (decimal; hexadecimal is read by no row) or
// texts.
enum RegistryParameterType : UCHAR {
  RegistryParameterInteger = 0,
  RegistryParameterHexInteger = 1,
  RegistryParameterText = 2,
};

// One row of the table. Integers take the value when Minimum <= value <=
// Maximum (unsigned) and the default otherwise; the low Width bytes are
// stored at Field. Texts keep at most Maximum characters in the buffer (or
// holder) at Field, whose buffer is Width bytes.
struct RegistryParameter {
  const char* Keyword;
  UCHAR Required;                 // 0 in every row
  RegistryParameterType Type;
  USHORT Field;                   // offsetof(RegistrySettings, ...)
  USHORT Width;
  ULONG Default;                  // integers
  const char16_t* DefaultText;    // texts; null: none (the field stays zero)
  ULONG Minimum;
  ULONG Maximum;
};

inline constexpr size_t kRegistryParameterCount = 204;
extern const RegistryParameter RegistryParameterTable[kRegistryParameterCount];

// The product's description text, the default of DriverDesc.
inline constexpr const char16_t* kDefaultDriverDescription =
    u"Tamso 802.11b/g Wireless LAN PCI Adapter";

// Reads every row into the adapter's settings, then descrambles the WEP key
// texts, parses Bssid into DesiredBssid, derives DfsIntervalSeconds,
// resolves channel plan 14 through the country map and applies the
// platform's network-address override. Returns the status of opening the
// configuration when that fails (nothing is read), else
// NDIS_STATUS_SUCCESS. Runs at passive level during initialisation.
[[nodiscard]] NDIS_STATUS MpReadRegistryParameters(AdapterContext* Adapter,
                                                   NDIS_HANDLE WrapperConfigurationContext);

// Copies the low byte of each of the first Count UTF-16 units into the
// holder's buffer, terminates it and sets the holder's length to Count.
// The caller keeps Count within the buffer (at most its size - 1).
void MpNarrowString(TextHolder* Holder, const WCHAR* Text, USHORT Count);
// The same into a fixed character array, without a length.
void MpNarrowStringFixed(char* Array, const WCHAR* Text, USHORT Count);

// Zeroes Output, then walks Text from its end in pairs of characters, each
// pair one byte (the first character the high nibble; a lone first
// character a low nibble). With LeftAligned clear the bytes fill Output from
// its last byte backwards, so a short text leaves the leading bytes 0; set,
// they fill it from its first byte (reversing the byte order). Stops when
// Output is full. Character values: 'a'-'z' minus 0x57, 'A' and above minus
// 0x37, other characters above '0' minus 0x30, '0' and below 0.
void MpParseHexBytes(const char* Text, ULONG TextLength, UCHAR* Output, ULONG OutputLength,
                     BOOLEAN LeftAligned);
