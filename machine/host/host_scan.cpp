// tamsohost scan: the scan request, the wait for the survey, the BSSID
// list taken apart and printed.
#include "machine/host/host_scan.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "machine/system/machine_description.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace machine {

using namespace hostlink;  // the request protocol the host serves
namespace {

// The driver's vendor scan-state OID and its two answers.
constexpr uint32_t kOidScanState = 0xFF0101BD;
// While the card gives this answer ScanCard keeps polling; a four-byte answer with another value
// ends the wait.
constexpr uint32_t kScanStateRunning = 0x1AA;

// NDIS_WLAN_BSSID (104 bytes) and NDIS_WLAN_BSSID_EX (116 bytes and its
// elements): the offsets read here.
constexpr size_t kShortEntryBytes = 104;
constexpr size_t kExEntryBytes = 116;
constexpr size_t kMacAddressAt = 4;
constexpr size_t kSsidLengthAt = 12;
constexpr size_t kSsidAt = 16;
constexpr size_t kSsidRoom = 32;
constexpr size_t kPrivacyAt = 48;
constexpr size_t kRssiAt = 52;
constexpr size_t kDsConfigAt = 72;
// The last field of the fixed part: 112 + 4 = 116, so it may be read only in an entry of at least
// kExEntryBytes.
constexpr size_t kIeLengthAt = 112;
// The elements begin after the fixed fields: timestamp, beacon interval,
// capability.
constexpr size_t kFixedFieldBytes = 12;
constexpr uint8_t kEidRsn = 48;
constexpr uint8_t kEidVendor = 221;
constexpr uint8_t kWpaOuiType[4] = {0x00, 0x50, 0xF2, 0x01};

constexpr std::chrono::milliseconds kPollInterval(100);
// 4096 bytes for the first list query; a longer list costs a second query with the size the card
// reports.
constexpr uint32_t kFirstListBuffer = 0x1000;

// Reads in host byte order through memcpy, because an entry may start at an unaligned offset.
// There is no bounds check: the caller must know that at + 4 lies within the buffer.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// 2.4 GHz channels 1-14 and the 5 GHz channels by their centre frequency.
unsigned ChannelOfKhz(uint32_t khz) {
  const uint32_t mhz = khz / 1000;
  // The division above drops the remainder, so a frequency that is not a whole number of MHz is
  // turned away here instead of being rounded to a channel.
  if (khz % 1000 != 0) return 0;
  // Channel 14 lies off the 5 MHz grid (2484 - 2407 = 77), so the formula below cannot yield it.
  // On the grid, 2437 gives 30 / 5 = 6 and 5180 gives 180 / 5 = 36.
  if (mhz == 2484) return 14;
  if (mhz >= 2412 && mhz <= 2472 && (mhz - 2407) % 5 == 0) return (mhz - 2407) / 5;
  if (mhz >= 5000 && mhz <= 5900 && mhz % 5 == 0) return (mhz - 5000) / 5;
  return 0;
}

// Called only for entries with the privacy flag set, so finding neither an RSN nor a WPA element
// means WEP. That includes a block too short to hold any element.
std::string SecurityOfElements(const uint8_t* ies, size_t length) {
  bool wpa = false;
  // The order of the tests matters: two header bytes must fit before the size byte is read, then
  // the body must fit too. With length 20, an element at 12 of size 6 just fits (12 + 2 + 6); size
  // 7 ends the walk and what was found so far decides.
  for (size_t at = kFixedFieldBytes; at + 2 <= length && at + 2 + ies[at + 1] <= length; at += 2 + ies[at + 1]) {
    const uint8_t id = ies[at];
    const uint8_t size = ies[at + 1];
    // RSN wins at once, while a WPA element is only remembered, since an RSN element may still
    // follow. A network announcing both is listed as WPA2.
    if (id == kEidRsn) return "WPA2";
    if (id == kEidVendor && size >= 4 && std::memcmp(ies + at + 2, kWpaOuiType, 4) == 0) wpa = true;
  }
  return wpa ? "WPA" : "WEP";
}

// Turns a failed reply into text in `error` and passes the reply on. It never clears `error`, so
// callers must enter with it empty and test it afterwards.
OidReply Done(OidReply reply, const char* what, std::string& error) {
  if (!reply.sent) {
    error = reply.error;
  } else if (reply.result == kOidRequestNoSuchCard) {
    error = "no card is up in that slot";
  } else if (reply.result != kOidRequestDone) {
    error = "the machine refused the request";
  } else if (reply.status != 0 && reply.status != 0xC0010016u) {  // BUFFER_TOO_SHORT is asked again
    char text[96];
    std::snprintf(text, sizeof text, "the card refused the %s: status 0x%08X", what, reply.status);
    error = text;
  }
  return reply;
}

}  // namespace

bool DecodeBssidList(const std::vector<uint8_t>& answer, std::vector<ScannedBss>& out, std::string& error) {
  out.clear();
  if (answer.size() < 4) {
    error = "the list answer is shorter than its count";
    return false;
  }
  const uint32_t items = U32(answer, 0);
  size_t at = 4;
  for (uint32_t i = 0; i < items; ++i) {
    // `at` never passes the end, because each accepted length was checked against the bytes left,
    // so this subtraction cannot wrap.
    if (answer.size() - at < 4) {
      error = "entry " + std::to_string(i) + " lies beyond the answer";
      return false;
    }
    const uint32_t length = U32(answer, at);
    const bool ex = length != kShortEntryBytes;
    // Accepts exactly 104, or 116 and more; 105 to 115 fit neither format. Comparing with the
    // bytes left, rather than adding length to `at`, keeps a huge length from overflowing.
    if (length < kShortEntryBytes || (ex && length < kExEntryBytes) || length > answer.size() - at) {
      error = "entry " + std::to_string(i) + " has a length that does not fit";
      return false;
    }
    ScannedBss b;
    std::memcpy(b.bssid.data(), answer.data() + at + kMacAddressAt, b.bssid.size());
    const uint32_t ssidLength = U32(answer, at + kSsidLengthAt);
    if (ssidLength > kSsidRoom) {
      error = "entry " + std::to_string(i) + " has an SSID longer than 32 bytes";
      return false;
    }
    b.ssid.assign(reinterpret_cast<const char*>(answer.data() + at + kSsidAt), ssidLength);
    int32_t rssi;
    std::memcpy(&rssi, answer.data() + at + kRssiAt, sizeof rssi);
    b.rssiDbm = rssi;
    b.channel = ChannelOfKhz(U32(answer, at + kDsConfigAt));
    const bool privacy = U32(answer, at + kPrivacyAt) != 0;
    if (!privacy) {
      b.security = "open";
    } else if (!ex) {
      b.security = "privacy";
    } else {
      const uint32_t ieLength = U32(answer, at + kIeLengthAt);
      // An entry in this branch has at least 116 bytes, so the subtraction cannot wrap. An entry
      // of 150 bytes has room for 34 bytes of elements.
      if (ieLength > length - kExEntryBytes) {
        error = "entry " + std::to_string(i) + "'s elements run past the entry";
        return false;
      }
      b.security = SecurityOfElements(answer.data() + at + kExEntryBytes, ieLength);
    }
    out.push_back(std::move(b));
    at += length;
  }
  return true;
}

bool ScanCard(OidClient& client, uint32_t slot, std::chrono::milliseconds limit, std::vector<ScannedBss>& out,
              std::string& error) {
  error.clear();
  Done(client.Set(slot, OID_802_11_BSSID_LIST_SCAN, {}), "scan request", error);
  if (!error.empty()) return false;
  // The limit covers only the polling, not the scan request before it or the list query after it.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const OidReply state = Done(client.Query(slot, kOidScanState, 4), "scan state query", error);
    if (!error.empty()) return false;
    // An answer that is not four bytes long counts as still running, so it leads to another poll
    // or the timeout.
    if (state.data.size() == 4 && U32(state.data, 0) != kScanStateRunning) break;
    if (std::chrono::steady_clock::now() >= end) {
      error = "the survey did not end in time";
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  OidReply list = Done(client.Query(slot, OID_802_11_BSSID_LIST, kFirstListBuffer), "list query", error);
  // With `error` empty, a nonzero status can only be the too-short one Done lets through, so the
  // query is repeated once with the size the card asked for.
  if (error.empty() && list.status != 0) {
    if (list.bytesNeeded > kOidRequestBufferMax) {
      error = "the list is larger than a request can carry";
      return false;
    }
    list = Done(client.Query(slot, OID_802_11_BSSID_LIST, list.bytesNeeded), "list query", error);
    if (error.empty() && list.status != 0) error = "the list grew while it was read";
  }
  if (!error.empty()) return false;
  return DecodeBssidList(list.data, out, error);
}

std::string FormatScan(uint32_t slot, const std::vector<ScannedBss>& list) {
  std::string text = "slot " + std::to_string(slot) + ": " + std::to_string(list.size()) +
                     (list.size() == 1 ? " network\n" : " networks\n");
  text += "BSSID              CHANNEL  SIGNAL    SECURITY  SSID\n";
  for (const ScannedBss& b : list) {
    char line[96];
    std::snprintf(line, sizeof line, "%02x:%02x:%02x:%02x:%02x:%02x  %7u  %4d dBm  %-8s  ", b.bssid[0],
                  b.bssid[1], b.bssid[2], b.bssid[3], b.bssid[4], b.bssid[5], b.channel, b.rssiDbm,
                  b.security.c_str());
    text += line;
    for (unsigned char c : b.ssid) {
      // The backslash is escaped as well, so a literal \x41 in an SSID cannot be mistaken for an
      // escaped byte: it prints as \x5cx41.
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        text += static_cast<char>(c);
      } else {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        text += escaped;
      }
    }
    text += "\n";
  }
  return text;
}

int ScanCommand(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "tamsohost";
  auto usage = [&] {
    std::fprintf(stderr, "usage: %s scan <machine description> [--slot <n>]\n", program);
    return 2;
  };
  if (argc < 3) return usage();
  // -1 means no slot was given; the first card of the description is then used.
  long slot = -1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--slot") != 0 || i + 1 >= argc) return usage();
    const char* text = argv[++i];
    char* endText = nullptr;
    errno = 0;
    slot = std::strtol(text, &endText, 10);
    // The empty string needs its own test, since strtol leaves endText at its terminator just as
    // after a full parse.
    if (*text == '\0' || *endText != '\0' || errno != 0 || slot < 0 || slot > 31) return usage();
  }
  DescriptionResult parsed = ReadMachineDescription(argv[2]);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 1;
  }
  if (slot < 0) {
    if (parsed.description.cards.empty()) {
      std::fprintf(stderr, "%s: the machine has no card\n", argv[2]);
      return 1;
    }
    slot = parsed.description.cards.front().slot;
  }
  OidClient client;
  std::string error;
  if (!client.Connect(parsed.description.root, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<ScannedBss> list;
  const auto card = static_cast<uint32_t>(slot);
  if (!ScanCard(client, card, std::chrono::seconds(20), list, error)) {
    std::fprintf(stderr, "slot %u: %s\n", card, error.c_str());
    return 1;
  }
  std::fputs(FormatScan(card, list).c_str(), stdout);
  return 0;
}

}  // namespace machine
