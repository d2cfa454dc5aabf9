// Reading the machine description: lines, sections, keys and their values,
// with an error naming file and line for anything not understood.
#include "machine/machine_description.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "machine/machine_root.h"

namespace machine {

namespace {

// Turns the text of a machine description into a MachineDescription, or into an error text beside
// an empty description. Lines are taken in order: a section header appends a card or peer, and the
// key lines after it fill the one appended last. The first error ends the reading. What depends on
// the whole text, such as card order, duplicate slots and the default root, is settled after the
// last line. Chip names are looked up by position, a name's type being its index plus one, so the
// table's order matters.
constexpr std::array<std::string_view, kRfChipTypes> kRfChipNames = {
    "RfType1", "RfRfmd", "RfPhilips", "RfMaxim", "RfGct", "RfRfmd2",
    "RfMaxim2822", "RfMaxim2825", "RfZpx6B01", "RfZpx6B02", "RfZpx6B01v2"};

// Counted in bytes, which is how 802.11 limits an SSID; a letter that takes two bytes in UTF-8
// counts twice.
constexpr size_t kMaxSsid = 32;

// Carriage return counts as blank, so a text with CRLF line ends reads like one with LF. The
// result is a view into the caller's text and lives no longer than that.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes decimal, or hexadecimal after 0x: "31" and "0x1F" both give 31, while "010" is ten, not
// octal. The whole text must be digits, so "12a", "-1", a bare "0x", an empty text and a number
// beyond 64 bits all give nullopt.
std::optional<uint64_t> ParseNumber(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Each round eats exactly two hex digits, and a colon after all but the sixth pair. "2:0:0:0:1:1"
// therefore fails at its first byte, where "2:" is not two digits, and anything left after the
// sixth byte fails too.
std::optional<std::array<uint8_t, 6>> ParseAddress(std::string_view s) {
  std::array<uint8_t, 6> a{};
  for (size_t i = 0; i < a.size(); ++i) {
    if (s.size() < 2) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + 2, a[i], 16);
    if (ec != std::errc() || end != s.data() + 2) return std::nullopt;
    s.remove_prefix(2);
    if (i + 1 < a.size()) {
      if (s.empty() || s.front() != ':') return std::nullopt;
      s.remove_prefix(1);
    }
  }
  return s.empty() ? std::optional(a) : std::nullopt;
}

// A range check only: 15 to 33 and anything above 165 are refused.
bool ValidChannel(uint64_t c) { return (c >= 1 && c <= 14) || (c >= 34 && c <= 165); }

enum class Section { kMachine, kCard, kPeer };

// Holds the state of one pass over one text. Run moves the description out at the end, so a Parser
// serves for a single Run.
class Parser {
 public:
  explicit Parser(const std::filesystem::path& file) : file_(file) {
    d_.file = std::filesystem::absolute(file).lexically_normal();
    folder_ = d_.file.parent_path();
  }

  DescriptionResult Run(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string raw;
    while (error_.empty() && std::getline(in, raw)) {
      // Counted before the line is handled, so that errors number lines from 1; blank and comment
      // lines count too.
      ++line_;
      Line(Trim(raw));
    }
    if (error_.empty()) Finish();
    return {error_.empty() ? std::move(d_) : MachineDescription{}, error_};
  }

 private:
  // Keeps the first error and ignores later ones. The line named is whatever line_ holds at the
  // call, which is why the end checks set line_ before they fail.
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = file_.string() + ":" + std::to_string(line_) + ": " + what;
  }

  void Line(std::string_view s) {
    // A # starts a comment only at the front of a line; further on it belongs to the value.
    if (s.empty() || s.front() == '#') return;
    if (s.front() == '[') {
      if (s == "[card]") {
        // The section before is checked and closed before the new card is appended. Key lines rely
        // on this pairing, since they write to cards.back() whenever the section is kCard.
        OpenSection(Section::kCard);
        d_.cards.emplace_back().line = line_;
      } else if (s == "[peer]") {
        OpenSection(Section::kPeer);
        d_.peers.emplace_back().line = line_;
      } else {
        Fail("unknown section " + std::string(s) + " (sections are [card] and [peer])");
      }
      return;
    }
    // The key ends at the first blank and the rest is the value, so "ssid My Net" gives "My Net"
    // with its inner space. A line without a blank is all key and fails as having no value.
    const size_t split = s.find_first_of(" \t");
    const std::string key(s.substr(0, split));
    const std::string_view value = split == std::string_view::npos ? "" : Trim(s.substr(split));
    if (value.empty()) return Fail("\"" + key + "\" has no value");
    if (!seen_.insert(key).second) return Fail("\"" + key + "\" given twice in this section");
    switch (section_) {
      case Section::kMachine: return MachineKey(key, value);
      case Section::kCard: return CardKey(d_.cards.back(), key, value);
      case Section::kPeer: return PeerKey(d_.peers.back(), key, value);
    }
  }

  void OpenSection(Section section) {
    // Must come before the changes below: the check reads the old section, its keys and its header
    // line.
    CloseSection();
    section_ = section;
    seen_.clear();
    sectionLine_ = line_;
  }

  // Checks what a section must hold once it ends.
  void CloseSection() {
    if (!error_.empty()) return;
    // Errors here should name the section's header, not the line where its end was noticed, so
    // line_ is lent out and then put back. Fail has built its text by then.
    const unsigned here = line_;
    line_ = sectionLine_;
    if (section_ == Section::kCard && !seen_.count("slot")) Fail("[card] without a slot");
    if (section_ == Section::kPeer && !seen_.count("name")) Fail("[peer] without a name");
    if (section_ == Section::kPeer && !seen_.count("role")) Fail("[peer] without a role");
    line_ = here;
  }

  // The maximum itself is allowed. On nullopt the error is already recorded, so callers merely
  // skip the assignment.
  std::optional<uint64_t> Number(std::string_view key, std::string_view value, uint64_t max) {
    const auto n = ParseNumber(value);
    if (!n || *n > max) {
      Fail("\"" + std::string(key) + "\" wants a number up to " + std::to_string(max) +
           ", not \"" + std::string(value) + "\"");
      return std::nullopt;
    }
    return n;
  }

  void MachineKey(const std::string& key, std::string_view value) {
    if (key == "os-version") {
      const size_t dot = value.find('.');
      const auto major = ParseNumber(value.substr(0, dot));
      // The minor part is a whole number, not a decimal fraction: 4.10 gives minor 10, and 5.01
      // means the same as 5.1. Without a dot there is no minor and the value is refused.
      const auto minor = dot == std::string_view::npos ? std::nullopt
                                                       : ParseNumber(value.substr(dot + 1));
      if (!major || !minor || *major > 255 || *minor > 255)
        return Fail("\"os-version\" wants major.minor such as 5.1 or 4.10, not \"" +
                    std::string(value) + "\"");
      d_.osVersion = {unsigned(*major), unsigned(*minor)};
    } else if (key == "refuse-ndis51") {
      if (value == "yes") d_.refuseNdis51 = true;
      else if (value == "no") d_.refuseNdis51 = false;
      else Fail("\"refuse-ndis51\" wants yes or no, not \"" + std::string(value) + "\"");
    } else if (key == "root") {
      d_.root = Resolve(value);
    } else if (key == "capture") {
      if (value.empty()) return Fail("\"capture\" wants a file name");
      // Kept as written, not resolved against the description's folder as root and eeprom are.
      d_.capture = std::filesystem::path(value);
    } else if (key == "driver-module") {
      // A plain file name: the module comes from the host's folder only.
      const bool plain = value.size() > 3 && value.substr(value.size() - 3) == ".so" &&
                         value.front() != '.' && value.find('/') == std::string_view::npos;
      if (!plain)
        return Fail("\"driver-module\" wants a module file name in the host's folder such as tamsonic.so, not \"" +
                    std::string(value) + "\"");
      d_.driverModule = std::string(value);
    } else {
      Fail("unknown key \"" + key +
           "\" (before any section: os-version, refuse-ndis51, root, capture, driver-module)");
    }
  }

  void CardKey(CardDescription& c, const std::string& key, std::string_view value) {
    const auto id16 = [&](uint16_t& field) {
      if (auto n = Number(key, value, 0xFFFF)) field = uint16_t(*n);
    };
    if (key == "slot") {
      if (auto n = Number(key, value, 31)) c.slot = unsigned(*n);
    } else if (key == "vendor-id") {
      id16(c.identity.vendorId);
    } else if (key == "device-id") {
      id16(c.identity.deviceId);
    } else if (key == "subsystem-vendor-id") {
      id16(c.identity.subsystemVendorId);
    } else if (key == "subsystem-id") {
      id16(c.identity.subsystemId);
    } else if (key == "revision") {
      if (auto n = Number(key, value, 0xFF)) c.identity.revision = uint8_t(*n);
    } else if (key == "rf-chip") {
      if (auto t = ParseRfChip(value)) c.rfChip = *t;
      else Fail("\"rf-chip\" wants 1-11 or an RF chip name such as RfZpx6B01, not \"" +
                std::string(value) + "\"");
    } else if (key == "eeprom-part") {
      if (auto p = ParseEepromPart(value)) c.eepromPart = *p;
      else Fail("\"eeprom-part\" wants 93C46, 93C56 or 93C66, not \"" + std::string(value) + "\"");
    } else if (key == "eeprom") {
      c.eepromImage = Resolve(value);
    } else if (key == "board-type") {
      if (auto n = Number(key, value, 2)) c.boardType = unsigned(*n);
    } else if (key == "thermal-meter") {
      if (auto n = Number(key, value, 255)) c.thermalMeter = unsigned(*n);
    } else if (key == "noise") {
      // dBm on the card's channel: -100 (quiet) up to 0.
      const auto n = value.size() > 1 && value[0] == '-' ? ParseNumber(value.substr(1))
                                                         : (value == "0" ? ParseNumber(value)
                                                                         : std::nullopt);
      // The sign is cut off before parsing and put back below: "-75" parses as 75 and is stored as
      // -75. Plain "0" is the only value taken without a sign; "5" and "-101" are refused.
      if (!n || *n > 100)
        return Fail("\"noise\" wants a level in dBm from -100 to 0, not \"" +
                    std::string(value) + "\"");
      c.noiseDbm = -int(*n);
    } else if (key == "chip-revision") {
      if (auto n = Number(key, value, 7)) c.chipRevision = unsigned(*n);
    } else if (key == "short-config-read") {
      if (auto n = Number(key, value, kPciConfigSize)) c.shortConfigRead = uint32_t(*n);
    } else if (key == "own-stays-set") {
      if (value == "yes") c.ownStaysSet = true;
      else if (value == "no") c.ownStaysSet = false;
      else Fail("\"own-stays-set\" wants yes or no, not \"" + std::string(value) + "\"");
    } else {
      Fail("unknown key \"" + key + "\" in [card]");
    }
  }

  void PeerKey(PeerDescription& p, const std::string& key, std::string_view value) {
    if (key == "name") {
      // The peer being filled is the last element, so the search stops one short of it and
      // compares only with the peers before it.
      if (std::any_of(d_.peers.begin(), d_.peers.end() - 1,
                      [&](const PeerDescription& o) { return o.name == value; }))
        return Fail("a peer named \"" + std::string(value) + "\" exists already");
      p.name = value;
    } else if (key == "role") {
      if (value == "access-point") p.role = PeerRole::kAccessPoint;
      else if (value == "station") p.role = PeerRole::kStation;
      else if (value == "ibss") p.role = PeerRole::kIbss;
      else Fail("\"role\" wants access-point, station or ibss, not \"" + std::string(value) + "\"");
    } else if (key == "ssid") {
      if (value.size() > kMaxSsid) return Fail("\"ssid\" is longer than 32 bytes");
      p.ssid = value;
    } else if (key == "channel") {
      const auto n = ParseNumber(value);
      if (!n || !ValidChannel(*n))
        return Fail("\"channel\" wants 1-14 or 34-165, not \"" + std::string(value) + "\"");
      p.channel = unsigned(*n);
    } else if (key == "address") {
      p.address = ParseAddress(value);
      if (!p.address) Fail("\"address\" wants six hex bytes such as 02:00:00:00:01:01");
    } else if (key == "security") {
      static constexpr std::pair<std::string_view, PeerSecurity> kNames[] = {
          {"open", PeerSecurity::kOpen}, {"shared", PeerSecurity::kShared},
          {"wep", PeerSecurity::kWep}, {"wpa-psk", PeerSecurity::kWpaPsk},
          {"wpa2-psk", PeerSecurity::kWpa2Psk}};
      const auto it = std::find_if(std::begin(kNames), std::end(kNames),
                                   [&](const auto& n) { return n.first == value; });
      if (it == std::end(kNames))
        return Fail("\"security\" wants open, shared, wep, wpa-psk or wpa2-psk, not \"" +
                    std::string(value) + "\"");
      p.security = it->second;
    } else if (key == "key") {
      p.key = value;
    } else {
      Fail("unknown key \"" + key + "\" in [peer]");
    }
  }

  // An absolute path stays; a relative one starts at the description's folder, not the working
  // directory. With the description in /cfg/a, "../disk" becomes /cfg/disk. The path is tidied as
  // text, without looking at the disk.
  std::filesystem::path Resolve(std::string_view value) const {
    const std::filesystem::path p(value);
    return (p.is_absolute() ? p : folder_ / p).lexically_normal();
  }

  void Finish() {
    // No header follows the last section, so its check is made here.
    CloseSection();
    if (!error_.empty()) return;
    // Class indexes follow slot order, not the order in the text: cards written with slots 9 and 3
    // get index 1 and 0. Sorting also puts equal slots side by side, so comparing neighbours finds
    // every duplicate.
    std::sort(d_.cards.begin(), d_.cards.end(),
              [](const CardDescription& a, const CardDescription& b) { return a.slot < b.slot; });
    for (size_t i = 0; i < d_.cards.size(); ++i) {
      if (i > 0 && d_.cards[i].slot == d_.cards[i - 1].slot) {
        // The error names whichever of the two cards was written later, since sorting may have put
        // either one first.
        line_ = std::max(d_.cards[i].line, d_.cards[i - 1].line);
        return Fail("slot " + std::to_string(d_.cards[i].slot) + " holds a card already");
      }
      d_.cards[i].classIndex = unsigned(i);
      d_.cards[i].classKeyIndex = ClassKeyIndex(unsigned(i));
    }
    if (d_.root.empty()) d_.root = DefaultMachineRoot();
  }

  std::filesystem::path file_;
  // Taken from the absolute path, while file_ keeps the path as given for error messages.
  std::filesystem::path folder_;
  MachineDescription d_;
  std::string error_;
  unsigned line_ = 0;
  unsigned sectionLine_ = 0;
  Section section_ = Section::kMachine;
  // Keys met since the last header; it serves both to refuse repeats and to find missing required
  // keys.
  std::set<std::string> seen_;
};

}  // namespace

DescriptionResult ParseMachineDescription(std::string_view text,
                                          const std::filesystem::path& file) {
  return Parser(file).Run(text);
}

// Read in one piece as bytes; an empty file is no error and yields a description without cards or
// peers.
DescriptionResult ReadMachineDescription(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {{}, file.string() + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMachineDescription(text.str(), file);
}

// Four digits with leading zeros: 7 gives "0007". The remainder keeps larger numbers to four
// digits, so 10003 gives "0003" and the text fits the buffer.
std::string ClassKeyIndex(unsigned index) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04u", index % 10000);
  return buffer;
}

// Names match exactly, including case. "RfZpx6B01" stands at index 8 and gives 9, the same as "9"
// or "0x9"; 0 and numbers above kRfChipTypes give nullopt.
std::optional<uint8_t> ParseRfChip(std::string_view text) {
  for (size_t i = 0; i < kRfChipNames.size(); ++i)
    if (text == kRfChipNames[i]) return uint8_t(i + 1);
  const auto n = ParseNumber(text);
  if (n && *n >= 1 && *n <= kRfChipTypes) return uint8_t(*n);
  return std::nullopt;
}

// The range check comes first because type 0 would otherwise index before the table.
std::string_view RfChipName(uint8_t type) {
  return type >= 1 && type <= kRfChipTypes ? kRfChipNames[type - 1] : "unknown";
}

}  // namespace machine
