/*
 * Binds DERIro to the supplicant's end of a veth pair, opens it as an adapter and builds an EAPOL
 * context on it. Open must succeed before Context() is used. TestPrompt answers from file-wide
 * state that SetCredentials fills, so peers share one answer and one prompt count.
 */
#include "supplicant/tests/supplicant_peer.h"

#include "outside/deriro/deriro.h"
#include "supplicant/packet_driver/packet_driver.h"

#include <cstring>
#include <mutex>

namespace tamsoguard_test {
namespace {

std::mutex g_lock;
Credentials g_credentials;
std::atomic<int> g_prompts{0};

bool TestPrompt(std::atomic<uint32_t>* cancel, std::string* user, std::string* password) {
  ++g_prompts;
  Credentials answer;
  {
    // Copied out so that the wait below doesn't hold up SetCredentials.
    std::lock_guard<std::mutex> hold(g_lock);
    answer = g_credentials;
  }
  // Waits in whole 50 ms steps: a delayMs of 120 sleeps 150 ms, and 0 answers without looking at
  // cancel.
  for (int waited = 0; waited < answer.delayMs; waited += 50) {
    if (cancel && cancel->load()) return false;
    Sleep(50);
  }
  *user = answer.user;
  *password = answer.password;
  return true;
}

}  // namespace

std::string SupplicantPeer::Open(const uint8_t bssid[6], bool padFrames) {
  deriro::LinuxBinding binding;
  binding.interfaceGuid = kTestGuid;
  binding.interfaceName = VethPair::kSupplicantEnd;
  std::memcpy(binding.bssid, bssid, 6);
  binding.ssid = "ZX_Velnir";
  binding.padToMinimum = padFrames;
  if (!deriro::BindLinuxInterface(binding)) return "cannot bind DERIro to vS";
  open_driver_session();
  adapter_ = open_adapter("{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007", std::string("\\Device\\") + kTestGuid);
  if (!adapter_ || !adapter_->IsOpen()) return "the DERIro device of vS does not open";
  set_current_adapter(adapter_.get());
  set_credentials_prompt(TestPrompt);
  context_ = std::make_unique<EapolContext>(adapter_.get());
  return {};
}

SupplicantPeer::~SupplicantPeer() {
  // Null when Open failed; otherwise it goes before the adapter whose raw pointer it was given.
  if (context_) eapol_stop(context_.get());
  context_.reset();
  close_adapter(std::move(adapter_));
  close_driver_session();
  deriro::UnbindLinuxInterface(kTestGuid);
  set_credentials_prompt(nullptr);
}

void SupplicantPeer::SetCredentials(const Credentials& credentials) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_credentials = credentials;
  g_prompts = 0;
}

int SupplicantPeer::Prompts() const { return g_prompts; }

}  // namespace tamsoguard_test
