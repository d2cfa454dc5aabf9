// The machine description: a small text file that names what the machine
// is made of. It is line-oriented:
//
//   # a comment (only whole lines are comments)
//   os-version 5.1          the Windows version the machine reports
//   refuse-ndis51 no        yes: the kernel refuses NDIS 5.1 registration
//   root <folder>           the machine root (default: per-user, below)
//   driver-module tamsonic.so  the driver module in the host's folder
//                           (default: the one for the host's width)
//
//   [card]                  one adapter card per section
//   slot 3                  PCI slot 0-31 (required, each slot once)
//   vendor-id 0x7A5C        PCI identity (defaults: the chip's own)
//   device-id 0x6A01
//   subsystem-vendor-id 0x7A5C
//   subsystem-id 0x6A01
//   revision 0x20
//   rf-chip RfZpx6B01       RF chip on the board: 1-11 or its name
//   eeprom-part 93C46       93C46, 93C56 or 93C66
//   eeprom <file>           EEPROM image (default: the board image for rf-chip)
//   board-type 0            board straps: 0, 1 or 2
//   chip-revision 4         chip revision code of TX configuration bits 25-27
//   thermal-meter 40        the thermal meter's reading with no TX gain, 0-255
//   noise -100              interference on the card's channel, dBm, -100 (quiet) to 0;
//                           the baseband counts false alarms from it
//   radio-switch on         the board has the hardware radio switch, in that
//                           position (on or off) at power-on; the switch's
//                           pin and polarity are those the board's EEPROM gives
//   short-config-read 32    fault: every configuration read stops after N bytes
//   protocol-tap tamso0     the host binds the card's protocol side to that
//                           TAP interface (802.3 frames both ways)
//
//   [peer]                  a station or access point on the air
//   name home               (required, unique)
//   role access-point       access-point, station or ibss (required)
//   ssid Home Net           the rest of the line, up to 32 bytes
//   channel 6               1-14 or a 5 GHz channel 34-165
//   address 02:00:00:00:01:01
//   security open           open, shared, wep, wpa-psk or wpa2-psk
//   key <text>              the peer's WEP key, or its pass phrase (8-63
//                           characters or 64 hex digits) under wpa-psk and
//                           wpa2-psk, where an access point is the
//                           authenticator of the key handshakes
//   (and the keys of an access point or IBSS station: see
//   ParsePeerScriptKey)
//
// A line is a key, white space and a value; values are taken as they
// stand to the end of the line (trailing blanks dropped). Numbers are
// decimal or 0x-hexadecimal. Relative paths are resolved against the
// description file's folder. An unknown key, a key outside its section,
// a key given twice or a bad value is an error naming file and line;
// nothing is ignored.
//
// Each card gets the index NNNN of its registry class key (0000, 0001, ...
// in slot order).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/air/peers/peer_script.h"
#include "machine/eeprom/eeprom_part.h"
#include "machine/bus/pci_config_space.h"

namespace machine {

// The chip's own PCI identity: the chip maker's vendor id, the chip's
// default device id, and the revision the driver requires.
constexpr PciIdentity kDefaultCardIdentity = {
    .vendorId = 0x7A5C,
    .deviceId = 0x6A01,
    .subsystemVendorId = 0x7A5C,
    .subsystemId = 0x6A01,
    .revision = 0x20,
};
constexpr uint8_t kDefaultRfChip = 9;        // RfZpx6B01, the single-band RF chip
constexpr unsigned kDefaultChipRevision = 4;
constexpr unsigned kRfChipTypes = 11;

struct OsVersion {
  unsigned major = 5;
  unsigned minor = 1;
  bool operator==(const OsVersion&) const = default;
};

// The board's hardware radio switch: none, or there and in that position.
enum class RadioSwitch : uint8_t { kNone, kOn, kOff };

struct CardDescription {
  unsigned line = 0;  // of the [card] header
  unsigned slot = 0;
  PciIdentity identity = kDefaultCardIdentity;
  uint8_t rfChip = kDefaultRfChip;
  EepromPart eepromPart = EepromPart::k93C46;
  std::filesystem::path eepromImage;  // empty: the board image for rfChip
  unsigned boardType = 0;
  unsigned chipRevision = kDefaultChipRevision;
  unsigned thermalMeter = 40;  // thermal meter reading with no TX gain
  int noiseDbm = -100;         // interference the baseband's false alarms follow
  RadioSwitch radioSwitch = RadioSwitch::kNone;
  std::optional<uint32_t> shortConfigRead;
  bool ownStaysSet = false;  // the oldest revision's transmit engine leaves OWN set
  std::string protocolTap;   // the TAP interface the host binds its protocol side to; empty: none
  unsigned classIndex = 0;    // the card's class key instance: 0, 1, ... in slot order
  std::string classKeyIndex;  // the same as the key name: "0000", "0001", ...
};

enum class PeerRole : uint8_t { kAccessPoint, kStation, kIbss };
enum class PeerSecurity : uint8_t { kOpen, kShared, kWep, kWpaPsk, kWpa2Psk };

struct PeerDescription {
  unsigned line = 0;
  std::string name;
  PeerRole role = PeerRole::kAccessPoint;
  std::string ssid;
  unsigned channel = 0;  // 0: not given
  std::optional<std::array<uint8_t, 6>> address;
  PeerSecurity security = PeerSecurity::kOpen;
  std::string key;
  // What an access point or IBSS station does on the air: the keys above
  // (ssid, channel, address, a WEP key for open or shared) and those the
  // peer-script keys give.
  air::PeerScript script;
};

struct MachineDescription {
  std::filesystem::path file;  // the description read, absolute
  OsVersion osVersion;
  bool refuseNdis51 = false;
  std::filesystem::path root;  // absolute; the per-user default when not given
  // The capture of the air; a relative path is taken in the machine root.
  std::filesystem::path capture = "air.pcap";
  // The driver module's file name in the host's folder; empty: the one for
  // the host's width (tamsonic64.so or tamsonic.so).
  std::string driverModule;
  std::vector<CardDescription> cards;  // in slot order
  std::vector<PeerDescription> peers;  // in file order
};

struct DescriptionResult {
  MachineDescription description;
  std::string error;  // "<file>:<line>: <what>" when the description is refused
};

// Parses the text of a description; `file` names it in messages, and its
// folder anchors relative paths.
[[nodiscard]] DescriptionResult ParseMachineDescription(std::string_view text,
                                                        const std::filesystem::path& file);
[[nodiscard]] DescriptionResult ReadMachineDescription(const std::filesystem::path& file);

// One key of an access point's or IBSS station's script:
//
//   hide-ssid no|empty|zeros     beacons carry the SSID, an empty one or zeros
//   answer-wildcard yes|no       probe requests for any SSID answered (default: unless hidden)
//   bssid 02:..                  IBSS: the BSSID it starts (default: a random one)
//   beacon-interval 100          TU, 1-65535
//   capability 0x0431            the capability field (default: ESS or IBSS, privacy with WEP)
//   rates 1* 2* 5.5* 11* 6 9 ... Mb/s, * marks a basic rate (beyond 8: extended rates)
//   dtim-period 1                1-255
//   erp none|0x04                the ERP element (default: 0 at 2.4 GHz with OFDM rates)
//   country DE 1 13 20           country string, then first channel, count, max dBm triplets
//   wpa-element 00 50 f2 01 ..   the WPA vendor element's body, hex bytes
//   rsn-element 01 00 ..         the RSN element's body, hex bytes
//   elements dd 04 02 7a 5c 02   whole elements added to beacons and probe responses
//   atim-window 0                IBSS: TU
//   tsf-offset -5000             its TSF less the machine clock, microseconds
//   path-loss 60                 dB to and from every card (default: the air's)
//   tx-power 15                  dBm
//   key-index 0                  the WEP key's index, 0-3
//   auth accept|silent|refuse <status>
//   assoc accept|silent|refuse <status>
//   first-aid 1                  the first association id, 1-2007
//   deauth-after <ms> [reason]   deauthenticate a station that long after its association
//   disassoc-after <ms> [reason] disassociate it instead
//   leave-at <ms>                leave the air at that machine time
//   distribution-tap tamsods0    the distribution system on that TAP interface
//   distribution-echo yes        the wired side sends each unicast frame from a station back to it
//
// Sets `known` false for a key that is none of these; else the error text
// (empty when the value is good).
std::string ParsePeerScriptKey(air::PeerScript& script, std::string_view key,
                               std::string_view value, bool& known);

// "0000" for index 0, and so on.
std::string ClassKeyIndex(unsigned index);

// The RF chip type for "9" or "RfZpx6B01"; nullopt when unknown.
std::optional<uint8_t> ParseRfChip(std::string_view text);
std::string_view RfChipName(uint8_t type);

}  // namespace machine
