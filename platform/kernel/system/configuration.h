// The driver's configuration reads: NdisOpenConfiguration on the adapter's
// class key (HKLM\SYSTEM\CurrentControlSet\Control\Class\{network class}\NNNN
// in the machine's registry, the key the adapter library writes),
// NdisReadConfiguration of integers and strings, NdisReadNetworkAddress, and
// NdisCloseConfiguration, which frees every parameter read through the
// handle.
//
// Conversions, as NDIS makes them:
// - NdisParameterInteger: REG_DWORD as it is; REG_SZ / REG_EXPAND_SZ decimal
//   text (NdisParameterHexInteger: hexadecimal text), blanks around the
//   digits allowed. Any other text, an empty one or one beyond 32 bits fails.
// - NdisParameterString: REG_SZ / REG_EXPAND_SZ as a counted UTF-16 string
//   without a NUL; each stored byte is one character (Latin-1), so narrow
//   text written by user mode comes back byte for byte.
// - An absent value, another type or a failed conversion: NDIS_STATUS_FAILURE.
//
// The kernel learns each adapter's class key with kernel::SetAdapterClassKey
// before it calls the driver's initialise handler with that wrapper
// configuration context.
#pragma once

#include <string>

#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_types.h"

enum NDIS_PARAMETER_TYPE {
  NdisParameterInteger = 0,
  NdisParameterHexInteger = 1,
  NdisParameterString = 2,
  NdisParameterMultiString = 3,
  NdisParameterBinary = 4,
};

struct BINARY_DATA {
  USHORT Length;
  PVOID Buffer;
};

struct NDIS_CONFIGURATION_PARAMETER {
  NDIS_PARAMETER_TYPE ParameterType;
  union {
    ULONG IntegerData;
    NDIS_STRING StringData;
    BINARY_DATA BinaryData;
  } ParameterData;
};
using PNDIS_CONFIGURATION_PARAMETER = NDIS_CONFIGURATION_PARAMETER*;

// Opens the class key of the adapter the context belongs to. Fails with
// NDIS_STATUS_FAILURE when the kernel knows no class key for the context or
// the key does not exist.
void NdisOpenConfiguration(PNDIS_STATUS status, PNDIS_HANDLE configurationHandle,
                           NDIS_HANDLE wrapperConfigurationContext);
// The parameter stays valid until NdisCloseConfiguration of the handle.
void NdisReadConfiguration(PNDIS_STATUS status, PNDIS_CONFIGURATION_PARAMETER* parameterValue,
                           NDIS_HANDLE configurationHandle, PNDIS_STRING keyword,
                           NDIS_PARAMETER_TYPE parameterType);
// The "NetworkAddress" value: an even number of hex digits (at most
// kMaxNetworkAddressLength bytes), parsed into bytes. Fails when absent or
// not such a text. The bytes stay valid until NdisCloseConfiguration.
void NdisReadNetworkAddress(PNDIS_STATUS status, PVOID* networkAddress,
                            PUINT networkAddressLength, NDIS_HANDLE configurationHandle);
void NdisCloseConfiguration(NDIS_HANDLE configurationHandle);

namespace kernel {

inline constexpr const char* kNetworkClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
inline constexpr UINT kMaxNetworkAddressLength = 32;

// "SYSTEM\...\Class\{4D36E972-...}\NNNN" below HKLM for instance `index`.
std::string AdapterClassKeyPath(ULONG index);

// Names the class key instance of the adapter whose initialise handler gets
// `wrapperConfigurationContext`; a second call replaces it.
void SetAdapterClassKey(NDIS_HANDLE wrapperConfigurationContext, ULONG index);
// Forgets it (the adapter is gone).
void ForgetAdapterClassKey(NDIS_HANDLE wrapperConfigurationContext);

}  // namespace kernel
