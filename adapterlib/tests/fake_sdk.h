// A test double of the 802.1X SDK: the ports a test lists, answers it
// scripts, and a record of the calls the library made.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/sdk/acauth.h"

namespace fake_sdk {

struct Port {
  std::string name;
  uint8_t mac[6] = {0x02, 0, 0, 0, 0, 1};
  uint32_t ccxVersion = 0;
  uint32_t ccxCaps = 0;
};

struct Script {
  std::vector<Port> ports;
  int initResult = AC_OK;
  int failAttaches = 0;       // so many attaches fail before one succeeds
  int ccxResult = AC_OK;
  std::vector<int> ndisResults;  // one per request, then AC_OK
  // What queries of an OID read: each query takes the next answer, the
  // last one repeats; bytes beyond an answer keep the caller's.
  std::map<uint32_t, std::vector<std::vector<uint8_t>>> answers;
  // Credential requests.
  std::vector<int> completeResults;  // one per acCredComplete, then AC_OK
  int32_t proposal[2] = {0, 25};
  int fastMode = 0;
  int chainPasses = 1, caPasses = 1, fieldPasses = 1;
  int portStatus = 0;  // what acPortGetStatus answers
  std::vector<int> domainPasses;  // per field tried, then 0
  std::map<int, std::vector<std::string>> serverFields;
  int fieldReadError = 0;  // non-zero: every field read fails with it
  // The IP side: acIpIsConnected answers, one per call, the last repeating
  // (none: not connected); the configuration acIpGetConfig gives.
  std::vector<int> connectivity;
  acIpConfig ipConfig{};
  // While set, acIpIsConnected waits (outside the machine's clock) until
  // OpenConnectivityGate.
  bool holdConnectivity = false;
};

struct Record {
  int inits = 0, exits = 0, attaches = 0, detaches = 0, stops = 0, disassociates = 0;
  std::vector<acNdisRequest> requests;  // as each arrived
  std::vector<std::vector<uint8_t>> setBuffers;  // the bytes of each set, as it arrived
  std::vector<uint32_t> ccxCalls;
  std::vector<std::string> cred;  // each credential call, e.g. "identity 7 h=11"
  // The link calls in order: "psk <phrase> <ssid>", "binpsk <n>", "identity <text>", "password <text>",
  // "cert <reference>", "rsnpsk <handle>", "auth", "associate <ssid>", "release", "destroy <kind>",
  // "connected?", "config", "renew".
  std::vector<std::string> link;
};

extern Script script;
extern Record record;
void Reset();
void OpenConnectivityGate();
void WaitAtConnectivityGate();
// Ports attached and not detached.
int AttachedCount();

}  // namespace fake_sdk
