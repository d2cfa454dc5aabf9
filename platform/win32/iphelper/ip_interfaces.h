// IP Helper's interface table over the machine's network state: one row
// per adapter of the adapter list (ip_helper.h), known by its interface
// index (GetIfEntry), and the notification of a change of the adapters'
// addresses (NotifyAddrChange, CancelIPChangeNotify).
//
// A row's operational status is MIB_IF_OPER_STATUS_OPERATIONAL while the
// card reports its link up (the protocol side's MediaConnected), else
// MIB_IF_OPER_STATUS_NON_OPERATIONAL; its speed is the card's link speed in
// bit/s. An adapter's addresses count as changed when anything of the
// adapter list changes: an adapter comes or goes, its station address,
// index or IP configuration changes, or its link goes up or down (the
// address is had and lost with the link).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/devices/device_files.h"
#include "platform/win32/iphelper/ip_helper.h"

inline constexpr size_t MAX_INTERFACE_NAME_LEN = 256;
inline constexpr size_t MAXLEN_PHYSADDR = 8;
inline constexpr size_t MAXLEN_IFDESCR = 256;

inline constexpr DWORD MIB_IF_ADMIN_STATUS_UP = 1;
inline constexpr DWORD MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0;
inline constexpr DWORD MIB_IF_OPER_STATUS_OPERATIONAL = 5;
inline constexpr DWORD NO_ERROR = 0;

struct MIB_IFROW {
  uint16_t wszName[MAX_INTERFACE_NAME_LEN];  // UTF-16, "\DEVICE\TCPIP_{...}"
  DWORD dwIndex;                             // in: the interface asked for
  DWORD dwType;
  DWORD dwMtu;
  DWORD dwSpeed;
  DWORD dwPhysAddrLen;
  BYTE bPhysAddr[MAXLEN_PHYSADDR];
  DWORD dwAdminStatus;
  DWORD dwOperStatus;
  DWORD dwLastChange;
  DWORD dwInOctets;
  DWORD dwInUcastPkts;
  DWORD dwInNUcastPkts;
  DWORD dwInDiscards;
  DWORD dwInErrors;
  DWORD dwInUnknownProtos;
  DWORD dwOutOctets;
  DWORD dwOutUcastPkts;
  DWORD dwOutNUcastPkts;
  DWORD dwOutDiscards;
  DWORD dwOutErrors;
  DWORD dwOutQLen;
  DWORD dwDescrLen;
  BYTE bDescr[MAXLEN_IFDESCR];
};
typedef MIB_IFROW* PMIB_IFROW;
static_assert(sizeof(MIB_IFROW) == 860);
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, bPhysAddr) == 532);
static_assert(offsetof(MIB_IFROW, dwOperStatus) == 544);
static_assert(offsetof(MIB_IFROW, dwDescrLen) == 600);
static_assert(offsetof(MIB_IFROW, bDescr) == 604);

// Fills the row of the interface whose index the caller set in dwIndex:
// NO_ERROR; ERROR_INVALID_PARAMETER without a row; ERROR_INVALID_DATA when
// no listed adapter has that index. The traffic counters are 0.
DWORD GetIfEntry(PMIB_IFROW row);

// Without an OVERLAPPED: waits until the adapters' addresses change, then
// NO_ERROR. With one (its hEvent set): ERROR_IO_PENDING at once; when they
// change after the call, Internal becomes NO_ERROR and hEvent is signalled,
// once. *handle (when given) receives the handle to wait on (the event).
// ERROR_INVALID_PARAMETER for an OVERLAPPED without an event. The state is
// looked at every 250 ms on the one clock while a request is pending.
DWORD NotifyAddrChange(HANDLE* handle, LPOVERLAPPED overlapped);
// Ends a pending request of `overlapped`: Internal becomes
// ERROR_OPERATION_ABORTED and its event is signalled. FALSE when none was
// pending. A caller cancels before its OVERLAPPED or event go away.
BOOL CancelIPChangeNotify(LPOVERLAPPED overlapped);
