// A test double of the DHCP client module "dhcpcsvc.dll": it records each
// DhcpNotifyConfigChange call and answers what the test set.
#include <cstdint>
#include <string>
#include <vector>

#include "adapterlib/tests/dhcp_notification.h"

#define TAMSO_EXPORT extern "C" __attribute__((visibility("default")))


namespace {
std::vector<DhcpNotification> g_calls;
uint32_t g_answer = 0;
}  // namespace

TAMSO_EXPORT uint32_t DhcpNotifyConfigChange(const char16_t* server, const char16_t* adapter, int newAddress,
                                             uint32_t index, uint32_t address, uint32_t mask, int action) {
  g_calls.push_back({server != nullptr, adapter ? std::u16string(adapter) : std::u16string(), newAddress, index,
                     address, mask, action});
  return g_answer;
}

TAMSO_EXPORT std::vector<DhcpNotification>* DhcpTestCalls() { return &g_calls; }
TAMSO_EXPORT void DhcpTestAnswer(uint32_t answer) { g_answer = answer; }
