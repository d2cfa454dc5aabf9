// The reachability tests of CAdapterNetInfo: the ping of the adapter's
// gateway and the Internet heartbeat; see adapter_net_info.h.
#include <cstring>
#include <string>

#include "platform/win32/registry/registry.h"
#include "utility/shell/app/utility_options.h"
#include "utility/support/diagnostics/adapter_entry.h"
#include "utility/support/diagnostics/adapter_net_info.h"
#include "utility/support/host_options.h"
#include "utility/support/diagnostics/icmp_pinger.h"

namespace {

// Built-in hosts when the options name none.
constexpr char kDefaultHeartbeatHost[] = "heartbeat.example.com";
constexpr char kDefaultPublicHost[] = "www.example.com";
constexpr int kTriesPerHost = 2;


// Up to kTriesPerHost echoes, stopping at the first answer.
bool AnswersWithinTries(const std::string& host) {
  for (int attempt = 0; attempt < kTriesPerHost; ++attempt) {
    if (CIcmpPinger::Instance().Ping(host.c_str())) return true;
  }
  return false;
}

}  // namespace

std::string InternetHeartbeatHost() { return HostOption("HeartbeatHost", kDefaultHeartbeatHost); }
std::string InternetPublicHost() { return HostOption("PublicHost", kDefaultPublicHost); }

BOOL CAdapterNetInfo::PingGateway() {
  AdapterEntry entry;
  if (!FindCurrentAdapter(true, true, &entry)) return FALSE;
  const std::string gateway(entry.info.GatewayList.IpAddress.String,
                            strnlen(entry.info.GatewayList.IpAddress.String, sizeof(IP_ADDRESS_STRING::String)));
  return AnswersWithinTries(gateway) ? TRUE : FALSE;
}

BOOL CAdapterNetInfo::PingInternet() {
  if (AnswersWithinTries(InternetHeartbeatHost())) return TRUE;
  return AnswersWithinTries(InternetPublicHost()) ? TRUE : FALSE;
}
