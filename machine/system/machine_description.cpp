// Reading the machine description: lines, sections, keys and their values,
// with an error naming file and line for anything not understood.
#include "machine/system/machine_description.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "machine/air/ciphers/peer_wep.h"
#include "machine/air/wired/tap_port.h"
#include "machine/system/machine_root.h"

namespace machine {

namespace {

// Turns the text of a machine description into checked settings. The parser takes one line at a
// time, sends its key to the handler of the current section and stops at the first error, which
// carries the line number. Peer keys the parser does not know itself go to the script key
// function. Checks that need a whole section wait until it closes, and card order and indexes wait
// until the text ends. The small value readers return nothing on bad input and leave the wording
// of the error to their caller.
constexpr std::array<std::string_view, kRfChipTypes> kRfChipNames = {
    "RfType1", "RfRfmd", "RfPhilips", "RfMaxim", "RfGct", "RfRfmd2",
    "RfMaxim2822", "RfMaxim2825", "RfZpx6B01", "RfZpx6B02", "RfZpx6B01v2"};

// The 802.11 limit, counted in bytes, so a name in UTF-8 may hold fewer characters.
constexpr size_t kMaxSsid = 32;

// Returns a view into the caller's text. Dropping '\r' lets files with CRLF line ends parse, since
// std::getline leaves it on the line.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads decimal or 0x hexadecimal and accepts only text that is used up completely: "0x1F" gives
// 31, "12a" and a bare "0x" give nothing. Signs are refused, and so are values beyond 64 bits. A
// leading zero does not mean octal: "010" is ten.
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

std::optional<std::array<uint8_t, 6>> ParseAddress(std::string_view s) {
  std::array<uint8_t, 6> a{};
  for (size_t i = 0; i < a.size(); ++i) {
    if (s.size() < 2) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + 2, a[i], 16);
    // from_chars stops early on a non-digit, so "2:" would read as 2; the end check demands both
    // digits.
    if (ec != std::errc() || end != s.data() + 2) return std::nullopt;
    s.remove_prefix(2);
    if (i + 1 < a.size()) {
      if (s.empty() || s.front() != ':') return std::nullopt;
      s.remove_prefix(1);
    }
  }
  // Anything left behind the sixth byte makes the address invalid.
  return s.empty() ? std::optional(a) : std::nullopt;
}

// The 2.4 GHz channels and the 5 GHz range; 15 to 33 lie between them and are refused.
bool ValidChannel(uint64_t c) { return (c >= 1 && c <= 14) || (c >= 34 && c <= 165); }

// kMachine is the state before the first heading. No heading leads back to it, so the machine's
// own keys must come first.
enum class Section { kMachine, kCard, kPeer };

// Good for one Run, which moves the description out. The current section, the keys seen in it and
// the line number are shared by the handlers, and the first error ends the reading.
class Parser {
 public:
  explicit Parser(const std::filesystem::path& file) : file_(file) {
    // Made absolute first: the parent of a bare file name would be empty, and relative paths in
    // the text are resolved against this folder.
    d_.file = std::filesystem::absolute(file).lexically_normal();
    folder_ = d_.file.parent_path();
  }

  DescriptionResult Run(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string raw;
    // The error is tested before the next line is read, so the line number stays at the line that
    // failed.
    while (error_.empty() && std::getline(in, raw)) {
      ++line_;
      Line(Trim(raw));
    }
    // The last section has no heading after it to close it, so the closing checks run from here.
    if (error_.empty()) Finish();
    // A failed parse returns an empty description, not the part read so far.
    return {error_.empty() ? std::move(d_) : MachineDescription{}, error_};
  }

 private:
  // Keeps the first error only, so callers may carry on after it. The number comes from line_,
  // which a check about an earlier line must set beforehand.
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = file_.string() + ":" + std::to_string(line_) + ": " + what;
  }

  void Line(std::string_view s) {
    // '#' starts a comment only at the front of a line; further on it belongs to the value, as in
    // an SSID.
    if (s.empty() || s.front() == '#') return;
    if (s.front() == '[') {
      if (s == "[card]") {
        // The old section must close before the new entry is appended, because closing a peer
        // works on the last element of the list.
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
    const size_t split = s.find_first_of(" \t");
    const std::string key(s.substr(0, split));
    // Blanks inside a value stay: "ssid my net" gives the SSID "my net".
    const std::string_view value = split == std::string_view::npos ? "" : Trim(s.substr(split));
    if (value.empty()) return Fail("\"" + key + "\" has no value");
    // The set refuses repeated keys and later tells the closing checks which keys were given,
    // which a default value could not show.
    if (!seen_.insert(key).second) return Fail("\"" + key + "\" given twice in this section");
    switch (section_) {
      case Section::kMachine: return MachineKey(key, value);
      case Section::kCard: return CardKey(d_.cards.back(), key, value);
      case Section::kPeer: return PeerKey(d_.peers.back(), key, value);
    }
  }

  void OpenSection(Section section) {
    // Closing comes first, as it still needs the old section's kind, keys and heading line.
    CloseSection();
    section_ = section;
    seen_.clear();
    sectionLine_ = line_;
  }

  // Checks what a section must hold once it ends.
  void CloseSection() {
    if (!error_.empty()) return;
    const unsigned here = line_;
    line_ = sectionLine_;
    if (section_ == Section::kCard && !seen_.count("slot")) Fail("[card] without a slot");
    if (section_ == Section::kPeer && !seen_.count("name")) Fail("[peer] without a name");
    if (section_ == Section::kPeer && !seen_.count("role")) Fail("[peer] without a role");
    if (section_ == Section::kPeer && error_.empty()) FinishPeer(d_.peers.back());
    line_ = here;
  }

  // Reports a bad or too large value itself, so callers just assign when a number comes back; max
  // itself is allowed.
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
      // Splits at the first dot and reads both sides as whole numbers: "4.10" is minor ten, "5"
      // lacks a minor, and "5.1.2" fails because "1.2" is no number.
      const size_t dot = value.find('.');
      const auto major = ParseNumber(value.substr(0, dot));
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
      // Kept as written, not resolved against the description's folder: Machine::Build joins it to
      // the machine root.
      d_.capture = std::filesystem::path(value);
    } else if (key == "driver-module") {
      // A plain file name: the module comes from the host's folder only.
      const bool plain = value.size() > 3 && value.substr(value.size() - 3) == ".so" &&
                         value.front() != '.' && value.find('/') == std::string_view::npos;
      // Refuses a bare ".so", a name starting with a dot and anything with a slash, so the value
      // cannot lead into another folder.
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
    // Leaves the field at its default when the number is refused; Number has already recorded the
    // error.
    const auto id16 = [&](uint16_t& field) {
      if (auto n = Number(key, value, 0xFFFF)) field = uint16_t(*n);
    };
    if (key == "slot") {
      // PCI device numbers have five bits, hence 0 to 31. Two cards in one slot are found only in
      // Finish, after sorting.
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
      // The number held here is the size without its sign: "-75" gives 75. A positive level never
      // gets this far, because only "0" may stand without a minus.
      if (!n || *n > 100)
        return Fail("\"noise\" wants a level in dBm from -100 to 0, not \"" +
                    std::string(value) + "\"");
      c.noiseDbm = -int(*n);
    } else if (key == "chip-revision") {
      if (auto n = Number(key, value, 7)) c.chipRevision = unsigned(*n);
    } else if (key == "short-config-read") {
      if (auto n = Number(key, value, kPciConfigSize)) c.shortConfigRead = uint32_t(*n);
    } else if (key == "radio-switch") {
      // No word selects RadioSwitch::kNone; a card without a switch leaves the key out.
      if (value == "on") c.radioSwitch = RadioSwitch::kOn;
      else if (value == "off") c.radioSwitch = RadioSwitch::kOff;
      else Fail("\"radio-switch\" wants on or off, not \"" + std::string(value) + "\"");
    } else if (key == "own-stays-set") {
      if (value == "yes") c.ownStaysSet = true;
      else if (value == "no") c.ownStaysSet = false;
      else Fail("\"own-stays-set\" wants yes or no, not \"" + std::string(value) + "\"");
    } else if (key == "protocol-tap") {
      if (!air::IsInterfaceName(value))
        return Fail("\"protocol-tap\" wants an interface name of 1-15 characters, not \"" + std::string(value) + "\"");
      c.protocolTap = std::string(value);
    } else {
      Fail("unknown key \"" + key + "\" in [card]");
    }
  }

  void PeerKey(PeerDescription& p, const std::string& key, std::string_view value) {
    if (key == "name") {
      // The last element is the peer being read, so it is left out of the search. Names must be
      // unique because the machine files its access points and IBSS stations by name.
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
      // Read without the Number helper, since the allowed channels have a gap that a single
      // maximum cannot express.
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
      // Stored as plain text: whether it is a WEP key or a pass phrase depends on "security",
      // which may come later in the section.
      p.key = value;
    } else {
      // An unknown key and a bad value are told apart by the flag, so each gets its own message.
      bool known = true;
      const std::string error = ParsePeerScriptKey(p.script, key, value, known);
      if (!known) return Fail("unknown key \"" + key + "\" in [peer]");
      if (!error.empty()) Fail(error);
    }
  }

  // The peer's own keys that its script needs as well.
  void FinishPeer(PeerDescription& p) {
    // A station gets no script and needs no channel, in line with Machine::AddPeer, which creates
    // nothing for it.
    if (p.role == PeerRole::kStation) return;
    // Asks the set of given keys, so a default channel does not count as one.
    if (!seen_.count("channel")) return Fail("[peer] " + p.name + " without a channel");
    air::PeerScript& s = p.script;
    s.ssid = p.ssid;
    s.channel = p.channel;
    // Without an address the peer gets a locally administered one (0x02) ending in its position.
    // The next peer is not appended yet when a section closes, so the second peer gets
    // 02:AA:00:00:00:02.
    s.address = p.address.value_or(std::array<uint8_t, 6>{
        0x02, 0xAA, 0, 0, 0, static_cast<uint8_t>(d_.peers.size())});
    // Both kinds use WEP with the same key; only "shared" also asks for shared key authentication.
    if (p.security == PeerSecurity::kShared || p.security == PeerSecurity::kWep) {
      const auto key = air::ParseWepKey(p.key);
      if (!key) return Fail("\"key\" wants a WEP key: 5 or 13 characters, or 10 or 26 hex digits");
      s.wep = true;
      s.sharedKeyAuth = p.security == PeerSecurity::kShared;
      // The slot comes from "key-index". Filling it at the end of the section lets the two keys
      // stand in either order.
      s.wepKeys[s.wepTxKey] = *key;
    }
    if (p.security == PeerSecurity::kWpaPsk || p.security == PeerSecurity::kWpa2Psk) {
      // The access point is the authenticator: the pass phrase (or 64 hex
      // digits) is the pre-shared key; TKIP under WPA and CCMP under WPA2
      // unless a cipher is scripted, with the element that says so.
      const bool wpa2 = p.security == PeerSecurity::kWpa2Psk;
      // isxdigit needs an unsigned value, as a negative char would be undefined behaviour; hence
      // the parameter type.
      const bool hex = p.key.size() == 64 && std::all_of(p.key.begin(), p.key.end(), [](unsigned char c) {
                         return std::isxdigit(c) != 0;
                       });
      // 64 characters are valid only as hex digits. A pass phrase ends at 63, so the two forms
      // cannot be confused.
      if (!hex && (p.key.size() < 8 || p.key.size() > 63))
        return Fail("\"key\" wants a pass phrase of 8 to 63 characters or 64 hex digits");
      s.handshake = wpa2 ? air::PskHandshake::kWpa2 : air::PskHandshake::kWpa;
      s.passPhrase = p.key;
      if (s.cipher == air::PeerCipher::kNone) s.cipher = wpa2 ? air::PeerCipher::kCcmp : air::PeerCipher::kTkip;
      // The cipher's number in a suite selector: 2 for TKIP, 4 for CCMP, the same under the WPA
      // and the RSN prefix.
      const uint8_t suite = s.cipher == air::PeerCipher::kTkip ? 2 : 4;
      // Built only when no rsn-element was given. The body holds version 1, the group suite, one
      // pairwise suite, one key management suite (2, pre-shared key) and zero capabilities, with
      // counts low byte first. Group and pairwise use the same cipher.
      if (wpa2 && s.rsn.empty())
        s.rsn = {0x01, 0x00, 0x00, 0x0F, 0xAC, suite, 0x01, 0x00, 0x00, 0x0F, 0xAC, suite,
                 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
      // The WPA counterpart: vendor prefix and type 1 come first, then the same order of fields
      // under the 00 50 F2 prefix, without the capabilities.
      if (!wpa2 && s.wpa.empty())
        s.wpa = {0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, suite, 0x01, 0x00,
                 0x00, 0x50, 0xF2, suite, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};
      if (!s.capability) s.capability = air::capability::kEss | air::capability::kPrivacy;
      // A TKIP key is 32 bytes because it carries the two 8-byte Michael keys behind the 16-byte
      // temporal key; CCMP has only the latter. An absent group key passes here.
      const size_t bytes = s.cipher == air::PeerCipher::kTkip ? 32 : 16;
      if (!s.groupKey.empty() && s.groupKey.size() != bytes)
        return Fail("\"group-key\" wants " + std::to_string(bytes) + " bytes for the cipher");
    } else if (s.cipher != air::PeerCipher::kNone) {
      const size_t bytes = s.cipher == air::PeerCipher::kTkip ? 32 : 16;
      // Without WPA security no handshake yields keys, so a scripted cipher needs both of them. A
      // key left out has size 0 and fails the same test.
      if (s.pairwiseKey.size() != bytes || s.groupKey.size() != bytes)
        return Fail("\"cipher\" " + std::string(s.cipher == air::PeerCipher::kTkip ? "tkip" : "ccmp") +
                    " wants a pairwise-key and a group-key of " + std::to_string(bytes) + " bytes");
    }
  }

  // Works on the text of the path alone, so the target need not exist: "../board.bin" beside
  // /a/b/machine.txt becomes /a/board.bin.
  std::filesystem::path Resolve(std::string_view value) const {
    const std::filesystem::path p(value);
    return (p.is_absolute() ? p : folder_ / p).lexically_normal();
  }

  void Finish() {
    CloseSection();
    if (!error_.empty()) return;
    // Sorting makes the class indexes follow the slots, not the order in the file: cards written
    // for slots 9 and 3 get indexes 1 and 0. It also puts equal slots side by side for the check
    // below.
    std::sort(d_.cards.begin(), d_.cards.end(),
              [](const CardDescription& a, const CardDescription& b) { return a.slot < b.slot; });
    for (size_t i = 0; i < d_.cards.size(); ++i) {
      if (i > 0 && d_.cards[i].slot == d_.cards[i - 1].slot) {
        // Sorting may swap two cards of equal slot, so the later line is chosen explicitly: that
        // is where the second card was written.
        line_ = std::max(d_.cards[i].line, d_.cards[i - 1].line);
        return Fail("slot " + std::to_string(d_.cards[i].slot) + " holds a card already");
      }
      d_.cards[i].classIndex = unsigned(i);
      d_.cards[i].classKeyIndex = ClassKeyIndex(unsigned(i));
    }
    // The default applies only when no root was given, and only to a description that passed its
    // checks.
    if (d_.root.empty()) d_.root = DefaultMachineRoot();
  }

  // The path as the caller gave it, used in messages; d_.file holds the absolute form.
  std::filesystem::path file_;
  std::filesystem::path folder_;
  MachineDescription d_;
  // Empty means no error so far; it also serves as the stop signal for the reading loop.
  std::string error_;
  // Counts from 1 while reading, but is moved for a moment when an error belongs to an earlier
  // line.
  unsigned line_ = 0;
  unsigned sectionLine_ = 0;
  Section section_ = Section::kMachine;
  std::set<std::string> seen_;
};

// "yes" or "no".
std::optional<bool> YesNo(std::string_view v) {
  // Exact lower-case words only; "Yes" or "1" gives nothing.
  if (v == "yes") return true;
  if (v == "no") return false;
  return std::nullopt;
}

// Words separated by blanks.
std::vector<std::string_view> Words(std::string_view s) {
  // The words are views into the given text and must not outlive it. Runs of blanks yield no empty
  // words, and blank text yields an empty list.
  std::vector<std::string_view> words;
  while (!(s = Trim(s)).empty()) {
    const size_t end = std::min(s.find_first_of(" \t"), s.size());
    words.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  return words;
}

std::optional<std::vector<uint8_t>> HexBytes(std::string_view s) {
  std::vector<uint8_t> bytes;
  for (std::string_view w : Words(s)) {
    // Demands two digits a byte, so "0f" passes while "f" and "00f" do not.
    if (w.size() != 2) return std::nullopt;
    uint8_t b = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + 2, b, 16);
    if (ec != std::errc() || end != w.data() + 2) return std::nullopt;
    bytes.push_back(b);
  }
  // Success therefore means at least one byte; callers need no test for an empty list.
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// A key as hex: bytes apart (as HexBytes takes them) or digits run together.
std::optional<std::vector<uint8_t>> KeyHex(std::string_view s) {
  // A single word is read as digits run together, so "0a1b" gives two bytes; several words, or
  // none, go to HexBytes.
  if (Words(s).size() != 1) return HexBytes(s);
  if (s.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < s.size(); i += 2) {
    uint8_t b = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + 2, b, 16);
    if (ec != std::errc() || end != s.data() + i + 2) return std::nullopt;
    bytes.push_back(b);
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<int64_t> SignedNumber(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  const auto n = ParseNumber(s);
  // Limiting the size to INT64_MAX keeps the negation below from overflowing. The sign is stripped
  // first because ParseNumber takes none: "-0x10" gives -16, "--5" nothing.
  if (!n || *n > uint64_t(INT64_MAX)) return std::nullopt;
  return negative ? -int64_t(*n) : int64_t(*n);
}

// A rate in Mb/s ("5.5", "11", "54"), '*' behind it for a basic rate, as
// the 500 kb/s byte of a rate element.
std::optional<uint8_t> RateByte(std::string_view w) {
  bool basic = false;
  if (!w.empty() && w.back() == '*') {
    basic = true;
    w.remove_suffix(1);
  }
  const size_t dot = w.find('.');
  // Needs digits before the dot, so ".5" is refused; a dot must be followed by exactly "0" or "5".
  const auto whole = ParseNumber(w.substr(0, dot));
  uint64_t half = 0;
  if (dot != std::string_view::npos) {
    if (w.substr(dot + 1) == "5") half = 1;
    else if (w.substr(dot + 1) != "0") return std::nullopt;
  }
  if (!whole) return std::nullopt;
  // Counts in steps of 500 kb/s: "5.5*" gives 5 * 2 + 1 = 11, and the basic flag makes it 0x8B.
  const uint64_t units = *whole * 2 + half;
  // The rate has seven bits, as the top bit is the basic flag, so 63.5 is the highest that fits.
  if (units == 0 || units > 127) return std::nullopt;
  return static_cast<uint8_t>(units | (basic ? 0x80 : 0));
}

// accept | silent | refuse <status>
bool ParseAnswer(std::string_view value, air::Answer& answer, uint16_t& code) {
  // Answer and code are left untouched on failure, and the code is written only for "refuse".
  const std::vector<std::string_view> w = Words(value);
  if (w.size() == 1 && w[0] == "accept") answer = air::Answer::kAccept;
  else if (w.size() == 1 && w[0] == "silent") answer = air::Answer::kSilent;
  else if (w.size() == 2 && w[0] == "refuse") {
    const auto n = ParseNumber(w[1]);
    // Status 0 means success in 802.11, so it cannot accompany a refusal.
    if (!n || *n == 0 || *n > 0xFFFF) return false;
    answer = air::Answer::kRefuse;
    code = uint16_t(*n);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Checks one script key of a peer and stores its value. An empty result means accepted only while
// known is true; an unknown key also returns an empty string. Rules that involve several keys are
// mostly left to the parser's FinishPeer, because the keys may come in any order.
std::string ParsePeerScriptKey(air::PeerScript& s, std::string_view key, std::string_view value,
                               bool& known) {
  known = true;
  const std::string k(key);
  const auto bad = [&](const std::string& wants) {
    return "\"" + k + "\" wants " + wants + ", not \"" + std::string(value) + "\"";
  };
  // Both bounds are allowed values. Nothing comes back for a bad number, and the caller names the
  // range in its message.
  const auto number = [&](uint64_t low, uint64_t high) -> std::optional<uint64_t> {
    const auto n = ParseNumber(value);
    if (!n || *n < low || *n > high) return std::nullopt;
    return n;
  };
  if (key == "hide-ssid") {
    if (value == "no") s.hiding = air::SsidHiding::kShown;
    else if (value == "empty") s.hiding = air::SsidHiding::kEmpty;
    else if (value == "zeros") s.hiding = air::SsidHiding::kZeros;
    else return bad("no, empty or zeros");
  } else if (key == "answer-wildcard") {
    const auto b = YesNo(value);
    if (!b) return bad("yes or no");
    s.answerWildcardProbes = *b;
  } else if (key == "bssid") {
    s.bssid = ParseAddress(value);
    if (!s.bssid) return bad("six hex bytes such as 02:00:00:00:01:01");
  } else if (key == "beacon-interval") {
    const auto n = number(1, 0xFFFF);
    if (!n) return bad("TU from 1 to 65535");
    s.beaconIntervalTu = uint16_t(*n);
  } else if (key == "capability") {
    const auto n = number(0, 0xFFFF);
    if (!n) return bad("a 16-bit number");
    s.capability = uint16_t(*n);
  } else if (key == "rates") {
    std::vector<uint8_t> rates;
    for (std::string_view w : Words(value)) {
      const auto r = RateByte(w);
      if (!r) return bad("rates in Mb/s such as 1* 2* 5.5* 11 (* marks a basic rate)");
      rates.push_back(*r);
    }
    // The Supported Rates element takes 8 rates and the extended one, with its one-byte length, up
    // to 255 more.
    if (rates.size() > 8 + 255) return bad("at most 263 rates");
    s.rates = rates;
  } else if (key == "dtim-period") {
    const auto n = number(1, 255);
    if (!n) return bad("1-255");
    s.dtimPeriod = uint8_t(*n);
  } else if (key == "erp") {
    if (value == "none") {
      // Only marks the element as left out; the ERP byte itself keeps its value.
      s.erpOmitted = true;
    } else {
      const auto n = number(0, 255);
      if (!n) return bad("none or a byte");
      s.erp = uint8_t(*n);
    }
  } else if (key == "country") {
    const std::vector<std::string_view> w = Words(value);
    // The test for emptiness must come first, as w[0] is read next. A country alone passes the
    // remainder test (0 % 3), so it is refused separately: "DE 1 13 20" is the shortest form.
    if (w.empty() || w[0].size() != 2 || (w.size() - 1) % 3 != 0 || w.size() == 1)
      return bad("a two-letter country, then first channel, count and max dBm triplets");
    // The blank is the third byte of the country string and stands for any environment, indoors
    // and outdoors.
    std::vector<uint8_t> body = {uint8_t(w[0][0]), uint8_t(w[0][1]), ' '};
    for (size_t i = 1; i < w.size(); ++i) {
      const auto n = ParseNumber(w[i]);
      if (!n || *n > 255) return bad("a two-letter country, then first channel, count and max dBm triplets");
      body.push_back(uint8_t(*n));
    }
    if (body.size() % 2 != 0) body.push_back(0);  // the element is padded to an even length
    // Tested after padding because the pad byte counts in the length: 84 triplets make 3 + 252 =
    // 255 bytes, padded to 256 and refused, so 83 are the most.
    if (body.size() > 255) return bad("fewer triplets");
    s.country = body;
  } else if (key == "wpa-element" || key == "rsn-element") {
    const auto bytes = HexBytes(value);
    // 255 is what an element's length byte can express. A scripted element is never empty, which
    // is how FinishPeer knows not to build its own.
    if (!bytes || bytes->size() > 255) return bad("1-255 hex bytes such as 01 00 00 0f ac 04");
    (key == "rsn-element" ? s.rsn : s.wpa) = *bytes;
  } else if (key == "cipher") {
    if (value == "tkip") s.cipher = air::PeerCipher::kTkip;
    else if (value == "ccmp") s.cipher = air::PeerCipher::kCcmp;
    else if (value == "none") s.cipher = air::PeerCipher::kNone;
    else return bad("tkip, ccmp or none");
  } else if (key == "pairwise-key" || key == "group-key") {
    const auto bytes = KeyHex(value);
    // Accepts either length, as "cipher" may not have been read yet; FinishPeer compares the
    // length with the cipher.
    if (!bytes || (bytes->size() != 16 && bytes->size() != 32))
      return bad("16 bytes (CCMP) or 32 bytes (TKIP) in hex");
    (key == "group-key" ? s.groupKey : s.pairwiseKey) = *bytes;
  } else if (key == "group-key-index") {
    // Key index 0 is left out, as 802.11 uses it for pairwise keys.
    const auto n = number(1, 3);
    if (!n) return bad("1-3");
    s.groupKeyIndex = unsigned(*n);
  } else if (key == "elements") {
    const auto bytes = HexBytes(value);
    // ReadElements serves as the test that the bytes form whole elements; the script keeps the raw
    // bytes.
    if (!bytes || !air::ReadElements(*bytes)) return bad("whole elements in hex bytes (id, length, body)");
    s.extraElements = *bytes;
  } else if (key == "atim-window") {
    const auto n = number(0, 0xFFFF);
    if (!n) return bad("TU from 0 to 65535");
    s.atimWindowTu = uint16_t(*n);
  } else if (key == "tsf-offset") {
    const auto n = SignedNumber(value);
    if (!n) return bad("microseconds");
    s.tsfOffsetUs = *n;
  } else if (key == "path-loss") {
    const auto n = number(0, 200);
    if (!n) return bad("dB from 0 to 200");
    s.pathLossDb = double(*n);
  } else if (key == "tx-power") {
    const auto n = SignedNumber(value);
    if (!n || *n < -30 || *n > 30) return bad("dBm from -30 to 30");
    s.txPowerDbm = int(*n);
  } else if (key == "key-index") {
    const auto n = number(0, 3);
    if (!n) return bad("0-3");
    s.wepTxKey = unsigned(*n);
  } else if (key == "auth") {
    if (!ParseAnswer(value, s.auth, s.authStatus)) return bad("accept, silent or refuse <status 1-65535>");
  } else if (key == "assoc") {
    if (!ParseAnswer(value, s.assoc, s.assocStatus)) return bad("accept, silent or refuse <status 1-65535>");
  } else if (key == "first-aid") {
    // 802.11 association ids run from 1 to 2007.
    const auto n = number(1, 2007);
    if (!n) return bad("1-2007");
    s.firstAid = uint16_t(*n);
  } else if (key == "deauth-after" || key == "disassoc-after") {
    const std::vector<std::string_view> w = Words(value);
    const auto ms = w.empty() ? std::nullopt : ParseNumber(w[0]);
    // The reason may be left out and is then "unspecified". Three or more words also take this
    // default, but the word count below refuses them.
    const auto code = w.size() == 2 ? ParseNumber(w[1]) : std::optional<uint64_t>(air::reason::kUnspecified);
    // Delays are limited to a day, 86,400,000 ms, far from overflow when turned into microseconds.
    if (!ms || w.size() > 2 || !code || *code > 0xFFFF || *ms > 24ull * 3600 * 1000)
      return bad("milliseconds and an optional reason code");
    // Both keys fill the same field under different names, so the parser's check for repeated keys
    // does not catch the pair.
    if (s.dropAfter) return "\"deauth-after\" and \"disassoc-after\" exclude each other";
    // "deauth-after 1500 3" becomes 1,500,000 us with reason 3, and the last value true;
    // "disassoc-after" makes it false.
    s.dropAfter = air::LaterDrop{*ms * 1000, uint16_t(*code), key == "deauth-after"};
  } else if (key == "distribution-tap") {
    if (!air::IsInterfaceName(value)) return bad("an interface name of 1-15 characters");
    s.distributionTap = std::string(value);
  } else if (key == "distribution-echo") {
    if (value != "yes" && value != "no") return bad("yes or no");
    s.distributionEcho = value == "yes";
  } else if (key == "weaken") {
    // From a time on (ms), every frame of the access point weaker by so
    // many dB per second.
    const std::vector<std::string_view> w = Words(value);
    // Any other word count leaves both values empty, so the single test below covers a wrong count
    // as well as wrong numbers.
    const auto from = w.size() == 2 ? ParseNumber(w[0]) : std::nullopt;
    const auto rate = w.size() == 2 ? ParseNumber(w[1]) : std::nullopt;
    if (!from || !rate || *from > 24ull * 3600 * 1000 || *rate == 0 || *rate > 100)
      return bad("milliseconds and dB per second (1-100)");
    s.weaken = air::Weakening{*from * 1000, double(*rate)};
  } else if (key == "on-air") {
    if (value != "yes" && value != "no") return bad("yes or no");
    // The field has the opposite sense of the key: "on-air no" sets it to true.
    s.offAirAtStart = value == "no";
  } else if (key == "leave-at") {
    const auto n = number(0, 24ull * 3600 * 1000);
    if (!n) return bad("milliseconds");
    s.leaveAtUs = *n * 1000;
  } else if (key == "channel-switch") {
    // From a time on (ms), a switch to a channel announced with a count of
    // beacons; then the mode (0 or 1) and "action" as options.
    const std::vector<std::string_view> w = Words(value);
    const auto wants = "milliseconds, a channel, a count of 1-255, then 0 or 1 and action as options";
    if (w.size() < 3 || w.size() > 5) return bad(wants);
    const auto from = ParseNumber(w[0]);
    const auto channel = ParseNumber(w[1]);
    const auto count = ParseNumber(w[2]);
    if (!from || *from > 24ull * 3600 * 1000 || !channel || !ValidChannel(*channel) || !count || *count < 1 ||
        *count > 255)
      return bad(wants);
    // Mode 1 and no action apply unless the options say otherwise.
    air::ChannelSwitchPlan plan{*from * 1000, unsigned(*channel), uint8_t(*count), 1, false};
    // Options may come in either order: "5000 11 10 action 0" plans a switch to channel 11 from 5
    // s on, with a count of 10, mode 0 and action. If one kind is repeated, the last wins.
    for (size_t i = 3; i < w.size(); ++i) {
      if (w[i] == "0" || w[i] == "1") plan.mode = uint8_t(w[i][0] - '0');
      else if (w[i] == "action") plan.action = true;
      else return bad(wants);
    }
    s.channelSwitch = plan;
  } else if (key == "quiet") {
    const std::vector<std::string_view> w = Words(value);
    std::optional<uint64_t> n[4];
    // The word count in the loop condition keeps w[i] within the list; with any other count all
    // four values stay empty.
    for (size_t i = 0; i < 4 && w.size() == 4; ++i) n[i] = ParseNumber(w[i]);
    if (w.size() != 4 || !n[0] || *n[0] > 255 || !n[1] || *n[1] > 255 || !n[2] || *n[2] > 0xFFFF || !n[3] ||
        *n[3] > 0xFFFF)
      return bad("count and period (0-255), duration and offset (TU, 0-65535)");
    s.quiet = air::QuietPlan{uint8_t(*n[0]), uint8_t(*n[1]), uint16_t(*n[2]), uint16_t(*n[3])};
  } else if (key == "spectrum-requests") {
    // Requests apart by ';': "tpc <ms> <dialog token>" or "measure <ms>
    // <dialog token> <measurement token> <type 0-2> <start offset us>
    // <duration TU> [channel]".
    const auto wants = "requests apart by ';': tpc <ms> <dialog token>, or measure <ms> <dialog token> "
                       "<measurement token> <type 0-2> <start offset us> <duration TU> [channel]";
    std::vector<air::SpectrumRequest> requests;
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find(';'), rest.size());
      const std::vector<std::string_view> w = Words(rest.substr(0, end));
      // Skips the ';' as well, and the limit covers the last request, which has none. A single ';'
      // at the very end is therefore accepted, while an empty request between two is refused.
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (w.empty()) return bad(wants);
      // Reads word i as a number up to high, which may be far more than a byte. A missing word
      // counts as a bad number, so the fixed fields need no length test of their own.
      const auto byte = [&](size_t i, uint64_t high) -> std::optional<uint64_t> {
        const auto n = i < w.size() ? ParseNumber(w[i]) : std::nullopt;
        if (!n || *n > high) return std::nullopt;
        return n;
      };
      air::SpectrumRequest r;
      const auto at = byte(1, 24ull * 3600 * 1000);
      const auto dialog = byte(2, 255);
      if (!at || !dialog) return bad(wants);
      r.atUs = *at * 1000;
      r.dialogToken = uint8_t(*dialog);
      // The word count is part of the match, so a "tpc" with extra words falls through to the
      // error.
      if (w[0] == "tpc" && w.size() == 3) {
        r.kind = air::SpectrumRequestKind::kTpc;
      } else if (w[0] == "measure" && (w.size() == 7 || w.size() == 8)) {
        r.kind = air::SpectrumRequestKind::kMeasurement;
        const auto token = byte(3, 255);
        const auto type = byte(4, 2);
        // Signed, so it does not go through the helper above. Index 5 exists because this branch
        // has at least seven words.
        const auto start = SignedNumber(w[5]);
        const auto duration = byte(6, 0xFFFF);
        // 0 stands for no channel given and skips the channel test; written out as 0 it has the
        // same effect.
        const auto channel = w.size() == 8 ? byte(7, 165) : std::optional<uint64_t>(0);
        if (!token || !type || !start || !duration || !channel || (*channel != 0 && !ValidChannel(*channel)))
          return bad(wants);
        r.measurementToken = uint8_t(*token);
        r.measurementType = uint8_t(*type);
        r.startOffsetUs = *start;
        r.durationTu = uint16_t(*duration);
        r.measurementChannel = unsigned(*channel);
      } else {
        return bad(wants);
      }
      requests.push_back(r);
    }
    // The parser passes no empty value, but a direct caller could, and the loop would then not run
    // at all.
    if (requests.empty()) return bad(wants);
    s.spectrumRequests = requests;
  } else {
    // The caller must look at this flag before the returned text, which is empty here too.
    known = false;
  }
  return "";
}

DescriptionResult ParseMachineDescription(std::string_view text,
                                          const std::filesystem::path& file) {
  // The file is not opened here: its path only names the source in errors and gives the folder for
  // relative paths.
  return Parser(file).Run(text);
}

DescriptionResult ReadMachineDescription(const std::filesystem::path& file) {
  // Binary mode hands over the bytes unchanged; the parser's trimming deals with CRLF line ends.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {{}, file.string() + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMachineDescription(text.str(), file);
}

std::string ClassKeyIndex(unsigned index) {
  char buffer[8];
  // Pads to four digits: 3 gives "0003". The remainder keeps it at four, so the text fits the
  // buffer, and 10000 starts again at "0000".
  std::snprintf(buffer, sizeof buffer, "%04u", index % 10000);
  return buffer;
}

std::optional<uint8_t> ParseRfChip(std::string_view text) {
  // Type numbers start at 1 and follow the order of the table, so RfZpx6B01 at position 8 is type
  // 9. Reordering the table would change the numbers. Names must match exactly, including case.
  for (size_t i = 0; i < kRfChipNames.size(); ++i)
    if (text == kRfChipNames[i]) return uint8_t(i + 1);
  const auto n = ParseNumber(text);
  if (n && *n >= 1 && *n <= kRfChipTypes) return uint8_t(*n);
  return std::nullopt;
}

std::string_view RfChipName(uint8_t type) {
  // The lower bound matters as much as the upper: type 0 would index before the table.
  return type >= 1 && type <= kRfChipTypes ? kRfChipNames[type - 1] : "unknown";
}

}  // namespace machine
