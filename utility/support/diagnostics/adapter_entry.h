// One entry of the IP Helper adapter list taken out of the list's block:
// the entry itself with its chained lists cut off (the first entry of each
// list is inside the record).
#pragma once

#include "platform/win32/iphelper/ip_helper.h"
#include "utility/support/diagnostics/adapter_net_info.h"

struct CAdapterNetInfo::AdapterEntry {
  IP_ADAPTER_INFO info{};

  void Take(const IP_ADAPTER_INFO& entry) {
    info = entry;
    info.Next = nullptr;
    info.CurrentIpAddress = nullptr;
    for (IP_ADDR_STRING* list : {&info.IpAddressList, &info.GatewayList, &info.DhcpServer, &info.PrimaryWinsServer,
                                 &info.SecondaryWinsServer}) {
      list->Next = nullptr;
    }
  }
};
