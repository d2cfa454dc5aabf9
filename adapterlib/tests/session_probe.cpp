// A program of its own that uses the library on a running machine: it
// reads one command per line on standard input and answers one line on
// standard output, so that a test can drive several of them at once.
//
//   select                the adapter enumeration and selection: "select <result> <count> <interface id>"
//   choose <interface id> the selected adapter's interface id set by hand (a card that is no port)
//   open | close [force]  the driver session: "open <flag> <mac text> <retries>", "closed"
//   query <oid> <length>  SdkRequestOid into a buffer preset with 0xEE: "query <result> <hex bytes>"
//   set <oid> <hex bytes> "set <result>"
//   handles               "handles <kernel objects> <service handles>"
//   exit
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/driver/oid_request.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/services/service_manager.h"

using namespace tamsolib;

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    text += digits;
  }
  return text.empty() ? "-" : text;
}

}  // namespace

int main() {
  // The library's own diagnostic lines go to standard error here; standard
  // output carries the answers.
  if (!freopen("/dev/null", "a", stderr)) return 2;
  int answers = dup(1);
  if (answers < 0 || dup2(2, 1) < 0) return 2;
  FILE* out = fdopen(answers, "w");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "select") {
      CAdapterSelectDlg dialog;
      const int result = dialog.DoModal();
      std::fprintf(out, "select %d %d %s\n", result, dialog.Count(),
                   SelectedAdapter.interfaceId[0] ? SelectedAdapter.interfaceId : "-");
    } else if (command == "choose") {
      std::string id;
      in >> id;
      std::snprintf(SelectedAdapter.interfaceId, sizeof SelectedAdapter.interfaceId, "%s", id.c_str());
      std::snprintf(SelectedAdapter.exportPath, sizeof SelectedAdapter.exportPath, "\\Device\\%s", id.c_str());
      std::fprintf(out, "chosen\n");
    } else if (command == "open") {
      OpenDriverSession(0);
      std::fprintf(out, "open %d %s %u\n", g_DriverSession.open ? 1 : 0,
                   g_DriverSession.macText[0] ? g_DriverSession.macText : "-", unsigned(g_DriverSession.retryCount));
    } else if (command == "close") {
      std::string force;
      in >> force;
      CloseDriverSession(force == "force" ? 1 : 0);
      std::fprintf(out, "closed\n");
    } else if (command == "query") {
      std::string oid;
      uint32_t length = 0;
      in >> oid >> length;
      std::vector<uint8_t> buffer(length, 0xEE);
      const uint32_t result = SdkRequestOid(0, uint32_t(std::strtoul(oid.c_str(), nullptr, 0)), buffer.data(), length);
      std::fprintf(out, "query %u %s\n", unsigned(result), Hex(buffer).c_str());
    } else if (command == "set") {
      std::string oid, hex;
      in >> oid >> hex;
      std::vector<uint8_t> buffer;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) buffer.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
      const uint32_t result = SdkRequestOid(1, uint32_t(std::strtoul(oid.c_str(), nullptr, 0)), buffer.data(),
                                            uint32_t(buffer.size()));
      std::fprintf(out, "set %u\n", unsigned(result));
    } else if (command == "handles") {
      std::fprintf(out, "handles %zu %zu\n", win32::OpenHandleCount(), win32::OpenServiceHandleCount());
    } else if (command == "exit") {
      break;
    } else {
      std::fprintf(out, "unknown %s\n", command.c_str());
    }
    std::fflush(out);
  }
  return 0;
}
