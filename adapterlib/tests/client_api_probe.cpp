// A program of its own that calls the client API as the utility does, on a
// running machine: one command per line on standard input, one answer line
// on standard output.
//
//   open <interface id>          OpenAPI: "open <result>"
//   add <name> <ssid> <kind> <channel> [key, the rest of the line]
//                                a profile of the kind (open, wep, wpa-psk,
//                                wpa2-psk, 8021x-md5: 802.1X with WEP and
//                                EAP-MD5, the key text "<user name> <password>";
//                                8021x-tls: 802.1X with WEP and EAP-TLS, "<user
//                                name> <client certificate's thumbprint>";
//                                8021x-peap: with PEAP and MS-CHAP v2, "<user
//                                name> <password>"; either followed by the server
//                                check: "<root's thumbprint> <server name>
//                                <exact|domain>", or "-" for none)
//                                stored with AddProfile:
//                                "add <result> <record hex>"
//   list                         GetProfiles: "list <count> <name>,<name>,..."
//   get <name>                   the stored record of that name, as
//                                GetProfiles hands it out: "get <record hex>"
//   find                         FindNetworks: "find <count>" and, per
//                                network, " <ssid>/<channel>/<bssid>/<cipher>/<auth>/<type>"
//   join <name>                  JoinNetwork with a record holding only the name: "join <result>"
//   info                         GetCurrentConnectionInfo: "info <result> <ssid>/<channel>/<bssid>/<rssi>"
//   until-connected <bound>      info, asked every 100 ms until it answers 1
//   until-disconnected <bound>   info, asked every 100 ms until it answers -1
//   until-idle <bound>           the driver's survey over: "idle yes|no"
//   leave                        LeaveNetwork: "leave <result>"
//   close                        CloseAPI: "close <result>"
//   query <oid> <length>         SdkRequestOid: "query <hex of the first 16 bytes>"
//   echo <slot> <own address> <bound>
//                                an 802.3 frame from the card's own address to
//                                the wired host 02:00:00:00:99:99 (EtherType
//                                0x88B5, "tamso echo <n>"), sent through the
//                                packet driver's binding each 500 ms until the
//                                access point's distribution system sends it
//                                back: "echo yes <n>" or "echo no"
//   stats                        ZX_GetStatistics and ZX_GetExtendedStatistics:
//                                "stats <12 counters> <2 byte counts>"
//   events                       the driver's event ring as the library
//                                queries it (OID_ZX_EVENT_LOG): "events
//                                <record count> <hex of the record bytes>"
//   exit
//
// A <bound> is a number of seconds of real time (for what must not happen
// within it), or "up": for as long as the machine runs (its request socket
// is there), however long a busy machine takes.
//
// With TAMSO_PROBE_LOG set, the library's diagnostic lines go to that file.
//
// A record's hex is its 1,452 bytes in front of the pointer slot.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "adapterlib/status/statistics_getters.h"
#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/status/event_log_file.h"
#include "adapterlib/client/join.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/client/site_survey.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "hostlink/oid_client.h"
#include "platform/win32/files/drives.h"

using namespace tamsolib;

namespace {

constexpr uint32_t kScanStateOid = 0xFF0101BD;  // OID_ZX_SCAN_STATE
constexpr uint32_t kScanIdle = 0xAA;

std::string Hex(const void* data, size_t size) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<const uint8_t*>(data)[i]);
    text += digits;
  }
  return text;
}

std::string RecordHex(const WirelessProfile& p) { return Hex(&p, offsetof(WirelessProfile, dwNextSlot)); }

void Copy(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

// The bytes of a hex text (at most `size`); their count.
size_t Bytes(const std::string& hex, uint8_t* out, size_t size) {
  size_t n = 0;
  for (; n < size && 2 * n + 1 < hex.size(); ++n) out[n] = uint8_t(std::stoul(hex.substr(2 * n, 2), nullptr, 16));
  return n;
}

// A profile as the utility's dialogs fill it for the kind.
WirelessProfile Profile(const std::string& name, const std::string& ssid, const std::string& kind, int channel,
                        const std::string& key) {
  WirelessProfile p;
  std::memset(&p, 0, sizeof p);
  p.wVersion = 0x0100;
  Copy(p.szProfileName, sizeof p.szProfileName, name);
  Copy(p.szSsid, sizeof p.szSsid, ssid);
  p.nNetworkType = 0;
  p.byAdhocChannel = static_cast<uint8_t>(channel);
  p.bInUse = 1;
  p.bAutoConnect = 1;
  if (kind == "wep") {
    p.nAuthMode = 0;
    p.nEncryption = 1;
    p.nKeyIndex = 0;
  } else if (kind == "wpa-psk") {
    p.nAuthMode = 4;
    p.nEncryption = 2;
    p.bPskFlag = 1;
  } else if (kind == "wpa2-psk") {
    p.nAuthMode = 7;
    p.nEncryption = 4;
    p.bPskFlag = 1;
  } else if (kind == "8021x-tls" || kind == "8021x-peap") {
    std::istringstream words(key);
    std::string user, secret, root, server, match;
    words >> user >> secret >> root >> server >> match;
    p.nAuthMode = 2;
    p.nEncryption = 1;
    Copy(p.szUserName, sizeof p.szUserName, user);
    if (kind == "8021x-tls") {
      p.nEapMethod = 3;
      p.nClientCertHashLen = int(Bytes(secret, p.abClientCertHash, sizeof p.abClientCertHash));
    } else {
      p.nEapMethod = 2;
      p.nInnerMethod = 5;
      Copy(p.szPassword, sizeof p.szPassword, secret);
      p.nPasswordLen = static_cast<int>(secret.size());
    }
    if (!root.empty() && root != "-") {
      p.bValidateServer = 1;
      p.nCaCertHashLen = int(Bytes(root, p.abCaCertHash, sizeof p.abCaCertHash));
      Copy(p.szServerName, sizeof p.szServerName, server);
      p.nServerNameLen = static_cast<int>(server.size());
      p.bServerOption = match == "exact" ? 1 : 0;
    }
    return p;
  } else if (kind == "8021x-md5") {
    p.nAuthMode = 2;
    p.nEncryption = 1;
    p.nEapMethod = 5;
    const size_t blank = key.find(' ');
    Copy(p.szUserName, sizeof p.szUserName, key.substr(0, blank));
    const std::string password = blank == std::string::npos ? "" : key.substr(blank + 1);
    Copy(p.szPassword, sizeof p.szPassword, password);
    p.nPasswordLen = static_cast<int>(password.size());
    return p;
  }
  Copy(p.szKey, sizeof p.szKey, key);
  return p;
}

std::string Entry(const NetworkEntry& e) {
  char text[200];
  std::snprintf(text, sizeof text, "%s/%u/%s/%d/%d/%d", e.szSsid, unsigned(e.cChannel), e.szBssid,
                int(e.nEncryption), int(e.nAuthMode), int(e.nNetworkType));
  return text;
}

std::string Info() {
  NetworkEntry* entry = nullptr;
  const int result = GetCurrentConnectionInfo(0, &entry);
  char text[200];
  std::snprintf(text, sizeof text, "info %d %s/%u/%s/%d", result, entry ? entry->szSsid : "-",
                entry ? unsigned(entry->cChannel) : 0u, entry ? entry->szBssid : "-", entry ? int(entry->nRssi) : 0);
  return text;
}

// The end of a wait: a time, or the machine's end.
class WaitBound {
 public:
  explicit WaitBound(const std::string& word) {
    if (word == "up") {
      socket_ = win32::MachineRootFolder() + "/sockets/" + hostlink::kRequestSocketName;
    } else {
      end_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(std::strtod(word.c_str(), nullptr)));
    }
  }
  bool Over() const {
    if (!socket_.empty()) return access(socket_.c_str(), F_OK) != 0;
    return std::chrono::steady_clock::now() >= end_;
  }

 private:
  std::string socket_;
  std::chrono::steady_clock::time_point end_{};
};

std::string InfoUntil(int wanted, const WaitBound& bound) {
  std::string answer = Info();
  while (answer.rfind("info " + std::to_string(wanted) + " ", 0) != 0 && !bound.Over()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    answer = Info();
  }
  return answer;
}

}  // namespace

int main() {
  // The library's own diagnostic lines go to standard error; standard
  // output carries the answers.
  const char* log = std::getenv("TAMSO_PROBE_LOG");
  if (!freopen(log ? log : "/dev/null", "a", stderr)) return 2;
  setvbuf(stderr, nullptr, _IOLBF, 0);
  const int answers = dup(1);
  if (answers < 0 || dup2(2, 1) < 0) return 2;
  // Each of the library's lines reaches the log as it is written (the test
  // reads the log while the probe runs).
  setvbuf(stdout, nullptr, _IOLBF, 0);
  FILE* out = fdopen(answers, "w");
  TamsoApiHandle handle = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "open") {
      std::string id;
      in >> id;
      std::fprintf(out, "open %d\n", OpenAPI(id.c_str()));
    } else if (command == "add") {
      std::string name, ssid, kind, key;
      int channel = 0;
      in >> name >> ssid >> kind >> channel;
      // The key text is the rest of the line: a pass phrase may hold blanks.
      std::getline(in >> std::ws, key);
      WirelessProfile p = Profile(name, ssid, kind, channel, key);
      const int result = AddProfile(handle, &p);
      std::fprintf(out, "add %d %s\n", result, RecordHex(p).c_str());
    } else if (command == "list" || command == "get") {
      std::string wanted;
      in >> wanted;
      WirelessProfile* first = nullptr;
      const int count = GetProfiles(handle, &first);
      std::string names, record = "-";
      for (WirelessProfile* p = count > 0 ? first : nullptr; p; p = p->pNext) {
        names += (names.empty() ? "" : ",") + std::string(p->szProfileName);
        if (wanted == p->szProfileName) record = RecordHex(*p);
      }
      if (command == "list") std::fprintf(out, "list %d %s\n", count, names.empty() ? "-" : names.c_str());
      else std::fprintf(out, "get %s\n", record.c_str());
    } else if (command == "find") {
      NetworkEntry* first = nullptr;
      const int count = FindNetworks(handle, &first);
      std::string text = "find " + std::to_string(count);
      for (NetworkEntry* e = count > 0 ? first : nullptr; e; e = e->pNext) text += " " + Entry(*e);
      std::fprintf(out, "%s\n", text.c_str());
    } else if (command == "join") {
      std::string name;
      in >> name;
      WirelessProfile asked;
      std::memset(&asked, 0, sizeof asked);
      Copy(asked.szProfileName, sizeof asked.szProfileName, name);
      std::fprintf(out, "join %d\n", JoinNetwork(handle, &asked));
    } else if (command == "info") {
      std::fprintf(out, "%s\n", Info().c_str());
    } else if (command == "until-connected" || command == "until-disconnected") {
      std::string bound;
      in >> bound;
      std::fprintf(out, "%s\n", InfoUntil(command == "until-connected" ? 1 : -1, WaitBound(bound)).c_str());
    } else if (command == "leave") {
      std::fprintf(out, "leave %d\n", LeaveNetwork(handle, nullptr));
    } else if (command == "close") {
      std::fprintf(out, "close %d\n", CloseAPI(&handle));
    } else if (command == "until-idle") {
      // The driver's survey over (OID_ZX_SCAN_STATE 0xAA), asked every 100 ms.
      std::string word;
      in >> word;
      const WaitBound bound(word);
      uint32_t state = 0;
      do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state = 0;
        SdkRequestOid(0, kScanStateOid, &state, sizeof state);
      } while (state != kScanIdle && !bound.Over());
      std::fprintf(out, "idle %s\n", state == kScanIdle ? "yes" : "no");
    } else if (command == "query") {
      // A driver query as the library sends it: its first bytes.
      std::string oid;
      uint32_t length = 0;
      in >> oid >> length;
      std::string buffer(length, '\0');
      SdkRequestOid(0, uint32_t(std::strtoul(oid.c_str(), nullptr, 0)), buffer.data(), length);
      std::fprintf(out, "query %s\n", Hex(buffer.data(), length < 16 ? length : 16).c_str());
    } else if (command == "echo") {
      unsigned slot = 0;
      std::string own;
      std::string word;
      in >> slot >> own >> word;
      const WaitBound bound(word);
      std::string answer = "echo no";
      hostlink::OidClient client;
      std::string error;
      if (client.Connect(win32::MachineRootFolder(), error)) {
        const uint8_t host[6] = {0x02, 0x00, 0x00, 0x00, 0x99, 0x99};
        unsigned ownBytes[6] = {};
        std::sscanf(own.c_str(), "%x:%x:%x:%x:%x:%x", &ownBytes[0], &ownBytes[1], &ownBytes[2], &ownBytes[3],
                    &ownBytes[4], &ownBytes[5]);
        for (int n = 1; answer == "echo no" && !bound.Over(); ++n) {
          std::vector<uint8_t> frame(host, host + 6);
          for (unsigned b : ownBytes) frame.push_back(uint8_t(b));
          frame.push_back(0x88);
          frame.push_back(0xB5);
          const std::string text = "tamso echo " + std::to_string(n);
          frame.insert(frame.end(), text.begin(), text.end());
          while (frame.size() < 60) frame.push_back(0);
          client.SendFrame(slot, frame);
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
          while (answer == "echo no" && std::chrono::steady_clock::now() < until) {
            const hostlink::OidReply r = client.ReceiveFrame(slot, 1514);
            if (!r.sent || r.result != 0 || r.status != 0) {
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              continue;
            }
            const std::string body(r.data.begin(), r.data.begin() + std::min<size_t>(r.data.size(), r.bytesDone));
            if (body.size() > 14 + text.size() && std::memcmp(body.data() + 6, host, 6) == 0 &&
                body.compare(14, text.size(), text) == 0)
              answer = "echo yes " + std::to_string(n);
          }
        }
      }
      std::fprintf(out, "%s\n", answer.c_str());
    } else if (command == "stats") {
      uint32_t counters[tamsolib::kStatisticsCount] = {};
      uint64_t bytes[tamsolib::kExtendedStatisticsCount] = {};
      tamsolib::ZX_GetStatistics(counters);
      tamsolib::ZX_GetExtendedStatistics(bytes);
      std::string text = "stats";
      for (uint32_t c : counters) text += " " + std::to_string(c);
      for (uint64_t b : bytes) text += " " + std::to_string(b);
      std::fprintf(out, "%s\n", text.c_str());
    } else if (command == "events") {
      std::vector<uint8_t> reply(kEventLogQueryBytes, 0);
      SdkRequestOid(0, OID_ZX_EVENT_LOG, reply.data(), static_cast<uint32_t>(reply.size()));
      EventLogReplyHeader header;
      std::memcpy(&header, reply.data(), sizeof header);
      const size_t bytes = std::min<size_t>(header.RecordBytes, reply.size() - sizeof header);
      std::fprintf(out, "events %u %s\n", unsigned(header.TotalCount),
                   bytes ? Hex(reply.data() + sizeof header, bytes).c_str() : "-");
    } else if (command == "exit") {
      break;
    } else {
      std::fprintf(out, "unknown %s\n", command.c_str());
    }
    std::fflush(out);
  }
  return 0;
}
