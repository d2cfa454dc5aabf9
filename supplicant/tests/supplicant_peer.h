// The supplicant side of the peer tests: the DERIro binding of vS, a driver
// session, the opened adapter and an EAPOL context on it, with credentials
// the test chooses.
#pragma once

#include "supplicant/eapol/eapol_context.h"
#include "supplicant/tests/veth_pair.h"

#include <atomic>
#include <memory>
#include <string>

namespace tamsoguard_test {

inline constexpr char kTestGuid[] = "{5F1C2B0E-6A43-4C1B-9D0A-7E2F3C4B5A61}";

struct Credentials {
  std::string user;
  std::string password;
  int delayMs = 0;  // how long the user takes to answer
};

class SupplicantPeer {
 public:
  // Empty when the adapter is open on vS.
  std::string Open(const uint8_t bssid[6], bool padFrames = false);
  ~SupplicantPeer();
  void SetCredentials(const Credentials& credentials);
  int Prompts() const;

  EapolContext& Context() { return *context_; }
  // Waits (bounded) until the condition holds.
  template <typename Condition>
  bool WaitFor(Condition condition, int milliseconds);

 private:
  std::unique_ptr<CNdisAdaper> adapter_;
  std::unique_ptr<EapolContext> context_;
};

template <typename Condition>
bool SupplicantPeer::WaitFor(Condition condition, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (condition()) return true;
    Sleep(20);
  }
  return condition();
}

}  // namespace tamsoguard_test
