// tamsohost: runs the simulated machine a description names, and sends one
// OID request to the driver of a running one.
//
//   tamsohost run <description> [--for <seconds>] [--virtual] [--seed <n>]
//                 [--protocol-tap [<slot>:]<interface>] [--distribution-tap [<access point>:]<interface>]
//   tamsohost query <description> <oid> [<buffer length>] [--slot <n>]
//   tamsohost set <description> <oid> [<hex bytes>] [--slot <n>]
//   tamsohost scan <description> [--slot <n>]
//   tamsohost play <description> <pcap file> <channel>
//
// run builds the machine, loads the driver, starts every card, prints the
// report and keeps the machine running on real time, serving user-mode
// OID requests on its request socket, until SIGINT or SIGTERM (or for the
// given seconds; 0: stop right after the start); --virtual runs on virtual
// time and needs --for; --seed sets the run seed every generator of the
// machine and the driver draws from (the report prints the seed used, so a
// run is repeated from it); --protocol-tap binds the protocol side of the
// card in the slot (else the first card) to a Linux TAP interface and
// --distribution-tap the distribution system of the named access point
// (else the first) to one, over the description's protocol-tap and
// distribution-tap keys (real time only). Then it stops every card and prints what the
// kernel's checking mode found. Exit 0 when the driver registered, every
// card came up and nothing was violated, 1 when anything failed, 2 on a
// bad command line.
//
// query and set reach the machine through the socket in its root (the
// description names the root) and print the driver's answer: the status,
// the counts and the bytes a query wrote. The card is the one in the
// given slot, else the description's first. Exit 0 when the driver
// answered success, 1 when it refused or no machine answered, 2 on a bad
// command line.
//
// scan asks that card for a site survey and prints the networks its BSSID
// list names (host_scan.h); exit 0 when the list was read.
//
// play sends a pcap file of 802.11 frames (link type 105 without an FCS,
// or radiotap) to the running machine, which plays them into its air on
// the channel, the first frame at once and the others at their offsets in
// the file; it prints how many went on the air. Exit 0 when the machine
// played them, 1 when it refused the file or no machine answered.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "machine/host/host_run.h"
#include "machine/host/host_scan.h"
#include "hostlink/oid_client.h"
#include "machine/host/run_loop.h"
#include "machine/system/machine_description.h"
#include "platform/kernel/clock/clock.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s run <machine description> [--for <seconds>] [--virtual] [--seed <n>]\n"
               "           [--protocol-tap [<slot>:]<interface>] [--distribution-tap [<access point>:]<interface>]\n"
               "       %s query <machine description> <oid> [<buffer length>] [--slot <n>]\n"
               "       %s set <machine description> <oid> [<hex bytes>] [--slot <n>]\n"
               "       %s scan <machine description> [--slot <n>]\n"
               "       %s play <machine description> <pcap file> <channel>\n",
               program, program, program, program, program);
  return 2;
}

std::optional<unsigned long> Number(const char* text, int base = 0) {
  if (text == nullptr || *text == '\0' || *text == '-') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, base);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

std::optional<std::vector<uint8_t>> HexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == '-' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

int Run(int argc, char** argv) {
  machine::HostOptions options;
  options.keepRunning = true;
  bool virtualTime = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--virtual") == 0) {
      virtualTime = true;
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(text, &end, 0);
      if (*text == '\0' || *text == '-' || errno != 0 || *end != '\0') return Usage(argv[0]);
      options.seed = seed;
    } else if ((std::strcmp(argv[i], "--protocol-tap") == 0 || std::strcmp(argv[i], "--distribution-tap") == 0) &&
               i + 1 < argc) {
      const bool protocol = argv[i][2] == 'p';
      const auto choice = machine::ParseTapChoice(argv[++i]);
      if (!choice) return Usage(argv[0]);
      (protocol ? options.protocolTaps : options.distributionTaps).push_back(*choice);
    } else if (std::strcmp(argv[i], "--for") == 0 && i + 1 < argc) {
      const auto seconds = Number(argv[++i], 10);
      if (!seconds || *seconds > 365ul * 24 * 3600) return Usage(argv[0]);
      options.runFor = *seconds * kernel::Clock::kSecond;
    } else {
      return Usage(argv[0]);
    }
  }
  if (virtualTime && !options.runFor) return Usage(argv[0]);
  // The Linux stack behind a TAP interface runs on real time only.
  if (virtualTime && (!options.protocolTaps.empty() || !options.distributionTaps.empty())) return Usage(argv[0]);
  if (options.runFor && *options.runFor == 0) options.keepRunning = false;
  machine::InstallStopSignals();
  kernel::Clock::Get().SetMode(virtualTime ? kernel::ClockMode::Virtual : kernel::ClockMode::Real);

  bool printed = false;
  options.started = [&](const machine::HostReport& report) {
    std::fputs(machine::FormatReport(report).c_str(), stdout);
    if (!report.requestSocket.empty()) {
      std::printf("serving OID requests on %s%s\n", report.requestSocket.c_str(),
                  options.runFor ? "" : " until interrupted");
    }
    std::fflush(stdout);
    printed = true;
  };
  options.cardNote = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  const machine::HostRun run = machine::RunMachine(argv[2], options);
  if (!printed) {
    std::fputs(machine::FormatReport(run.report).c_str(), stdout);
  } else if (options.keepRunning) {
    // What happened while it ran.
    for (const std::string& v : run.report.violations) std::printf("violation: %s\n", v.c_str());
    if (!run.report.error.empty()) std::printf("error: %s\n", run.report.error.c_str());
    std::printf("stopped\n");
  }
  return run.report.Succeeded() ? 0 : 1;
}

int Request(int argc, char** argv, bool query) {
  if (argc < 4) return Usage(argv[0]);
  const auto oid = Number(argv[3]);
  if (!oid || *oid > 0xFFFFFFFFul) return Usage(argv[0]);
  std::optional<unsigned long> slot;
  std::string argument;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--slot") == 0 && i + 1 < argc) {
      slot = Number(argv[++i], 10);
      if (!slot) return Usage(argv[0]);
    } else if (argument.empty()) {
      argument = argv[i];
    } else {
      return Usage(argv[0]);
    }
  }
  uint32_t length = 0x1000;
  std::vector<uint8_t> data;
  if (query && !argument.empty()) {
    const auto n = Number(argument.c_str(), 10);
    if (!n || *n > hostlink::kOidRequestBufferMax) return Usage(argv[0]);
    length = static_cast<uint32_t>(*n);
  } else if (!query) {
    const auto bytes = HexBytes(argument);
    if (!bytes || bytes->size() > hostlink::kOidRequestBufferMax) return Usage(argv[0]);
    data = *bytes;
  }

  machine::DescriptionResult parsed = machine::ReadMachineDescription(argv[2]);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 1;
  }
  if (!slot) {
    if (parsed.description.cards.empty()) {
      std::fprintf(stderr, "%s: the machine has no card\n", argv[2]);
      return 1;
    }
    slot = parsed.description.cards.front().slot;
  }
  hostlink::OidClient client;
  std::string error;
  if (!client.Connect(parsed.description.root, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto card = static_cast<uint32_t>(*slot);
  const auto code = static_cast<uint32_t>(*oid);
  const hostlink::OidReply reply = query ? client.Query(card, code, length) : client.Set(card, code, data);
  if (!reply.sent) {
    std::fprintf(stderr, "%s\n", reply.error.c_str());
    return 1;
  }
  if (reply.result == hostlink::kOidRequestNoSuchCard) {
    std::fprintf(stderr, "no card is up in slot %u\n", card);
    return 1;
  }
  if (reply.result != hostlink::kOidRequestDone) {
    std::fprintf(stderr, "the machine refused the request\n");
    return 1;
  }
  std::printf("status 0x%08X, %s %u, bytes needed %u\n", reply.status,
              query ? "bytes written" : "bytes read", reply.bytesDone, reply.bytesNeeded);
  for (size_t i = 0; i < reply.data.size(); ++i) {
    std::printf("%02X%s", reply.data[i], (i % 16 == 15 || i + 1 == reply.data.size()) ? "\n" : " ");
  }
  return reply.status == 0 ? 0 : 1;
}

int Play(int argc, char** argv) {
  if (argc != 5) return Usage(argv[0]);
  const auto channel = Number(argv[4], 10);
  if (!channel || *channel > 255) return Usage(argv[0]);
  std::FILE* file = std::fopen(argv[3], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  std::vector<uint8_t> pcap;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) pcap.insert(pcap.end(), chunk, chunk + n);
  std::fclose(file);
  if (pcap.size() < hostlink::kPcapHeaderSize || pcap.size() > hostlink::kOidRequestBufferMax) {
    std::fprintf(stderr, "%s: a pcap file of %u to %u bytes is played\n", argv[3], hostlink::kPcapHeaderSize,
                 hostlink::kOidRequestBufferMax);
    return 1;
  }
  machine::DescriptionResult parsed = machine::ReadMachineDescription(argv[2]);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 1;
  }
  hostlink::OidClient client;
  std::string error;
  if (!client.Connect(parsed.description.root, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const hostlink::OidReply reply = client.PlayIntoAir(static_cast<unsigned>(*channel), pcap);
  if (!reply.sent) {
    std::fprintf(stderr, "%s\n", reply.error.c_str());
    return 1;
  }
  if (reply.result != hostlink::kOidRequestDone || reply.status != 0) {
    std::fprintf(stderr, "the machine refused the file (not a pcap of 802.11 frames, no such channel, or longer than %u s)\n",
                 unsigned(hostlink::kAirPlayMaxSpanUs / 1000000));
    return 1;
  }
  std::printf("played %u frames on channel %lu\n", reply.bytesDone, *channel);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "tamsohost";
  if (argc < 3) return Usage(program);
  if (std::strcmp(argv[1], "run") == 0) return Run(argc, argv);
  if (std::strcmp(argv[1], "query") == 0) return Request(argc, argv, true);
  if (std::strcmp(argv[1], "set") == 0) return Request(argc, argv, false);
  if (std::strcmp(argv[1], "scan") == 0) return machine::ScanCommand(argc, argv);
  if (std::strcmp(argv[1], "play") == 0) return Play(argc, argv);
  return Usage(program);
}
