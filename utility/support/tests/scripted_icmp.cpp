// A scripted "ICMP.DLL" for the tests of the pinger's callers: it records
// every echo's destination and answers from every address but the ones the
// test made silent; a silent echo takes the whole time-out on the one clock.
#include <arpa/inet.h>

#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/iphelper/icmp.h"
#include "platform/win32/objects/kernel_objects.h"

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
// Silent addresses and how many more echoes each ignores (-1: all).
std::map<uint32_t, int> g_silent;
std::vector<uint32_t> g_echoes;
int g_handle = 0;
// An address whose echoes wait until the test lets them go (0: none).
std::atomic<uint32_t> g_held{0};

}  // namespace

// Exported under the echo calls' names (the layer declares the same names
// for C++ callers).
SCRIPTED_EXPORT HANDLE ScriptedCreateFile() __asm__("IcmpCreateFile");
SCRIPTED_EXPORT BOOL ScriptedCloseHandle(HANDLE handle) __asm__("IcmpCloseHandle");
SCRIPTED_EXPORT DWORD ScriptedSendEcho(HANDLE, IPAddr destination, LPVOID, WORD, PIP_OPTION_INFORMATION,
                                       LPVOID replyBuffer, DWORD replySize, DWORD timeoutMs) __asm__("IcmpSendEcho");

SCRIPTED_EXPORT HANDLE ScriptedCreateFile() { return &g_handle; }
SCRIPTED_EXPORT BOOL ScriptedCloseHandle(HANDLE handle) { return handle == &g_handle; }

SCRIPTED_EXPORT DWORD ScriptedSendEcho(HANDLE, IPAddr destination, LPVOID, WORD, PIP_OPTION_INFORMATION,
                                       LPVOID replyBuffer, DWORD replySize, DWORD timeoutMs) {
  bool silent = false;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_echoes.push_back(destination);
    auto found = g_silent.find(destination);
    if (found != g_silent.end() && found->second != 0) {
      silent = true;
      if (found->second > 0) --found->second;
    }
  }
  while (g_held.load() == destination) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto* reply = static_cast<PICMP_ECHO_REPLY>(replyBuffer);
  if (replySize < sizeof(ICMP_ECHO_REPLY)) return 0;
  if (silent) {
    Sleep(timeoutMs);
    reply->Status = IP_REQ_TIMED_OUT;
    return 0;
  }
  reply->Address = destination;
  reply->Status = IP_SUCCESS;
  return 1;
}

// The addresses that stay silent from now on, dotted and separated by
// blanks, each with "/n" silent for its next n echoes only; the record of
// echoes starts afresh.
SCRIPTED_EXPORT void ScriptedSilence(const char* addresses) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_silent.clear();
  g_echoes.clear();
  std::string all = addresses != nullptr ? addresses : "";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    const std::string token = all.substr(start, end - start);
    const size_t slash = token.find('/');
    if (!token.empty()) {
      g_silent[inet_addr(token.substr(0, slash).c_str())] =
          slash == std::string::npos ? -1 : std::stoi(token.substr(slash + 1));
    }
    start = end + 1;
  }
}

// The destinations echoed so far, dotted and separated by blanks.
SCRIPTED_EXPORT void ScriptedEchoes(char* out, size_t size) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::string all;
  for (uint32_t address : g_echoes) {
    in_addr a{};
    a.s_addr = address;
    if (!all.empty()) all += ' ';
    all += inet_ntoa(a);
  }
  std::snprintf(out, size, "%s", all.c_str());
}

// Echoes to the address (dotted) wait until ScriptedRelease.
SCRIPTED_EXPORT void ScriptedHold(const char* address) { g_held = inet_addr(address); }
SCRIPTED_EXPORT void ScriptedRelease() { g_held = 0; }
