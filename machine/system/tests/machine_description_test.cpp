// Reading machine descriptions: a full file, the defaults, each kind of
// error with its line, and the machine root's creation and checks.
#include "machine/system/machine_description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "machine/system/machine.h"
#include "machine/system/machine_root.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// The parser takes text, so this file need not exist. Its folder, /descriptions/lab, is the anchor
// the tests expect for relative paths, and the whole path is the prefix they expect on error
// messages.
const fs::path kFile = "/descriptions/lab/two-cards.machine";

// The cards are written out of slot order, 7 before 3, so the checks on d.cards also prove the
// sorting. Changing the number of lines in the text shifts the header line checked below.
TEST(MachineDescriptionTest, ReadsAFullDescription) {
  const char* text =
      "# two cards and an access point\n"
      "os-version 4.10\n"
      "refuse-ndis51 yes\n"
      "root state\n"
      "capture lab/air.pcap\n"
      "driver-module tamsonic.so\n"
      "[card]\n"
      "slot 7\n"
      "vendor-id 0x1186\n"
      "device-id 0x3300\n"
      "subsystem-vendor-id 0x1186\n"
      "subsystem-id 0x3A12\n"
      "revision 0x21\n"
      "rf-chip RfZpx6B02\n"
      "eeprom-part 93c56\n"
      "eeprom images/board.bin\n"
      "board-type 2\n"
      "chip-revision 5\n"
      "short-config-read 16\n"
      "own-stays-set yes\n"
      "noise -70\n"
      "protocol-tap tamso%d\n"
      "radio-switch off\n"
      "[card]\n"
      "  slot   3  \n"
      "rf-chip 8\n"
      "[peer]\n"
      "name home\n"
      "role access-point\n"
      "ssid  Home # Net  \n"
      "channel 36\n"
      "address 02:00:00:00:01:0a\n"
      "security wpa2-psk\n"
      "key correct horse\n";
  const DescriptionResult r = ParseMachineDescription(text, kFile);
  ASSERT_EQ(r.error, "");
  const MachineDescription& d = r.description;
  // The minor part is a whole number, so 4.10 gives ten, not one. The parentheses keep the
  // preprocessor from splitting the braced value at its comma.
  EXPECT_EQ(d.osVersion, (OsVersion{4, 10}));
  EXPECT_TRUE(d.refuseNdis51);
  EXPECT_EQ(d.root, fs::path("/descriptions/lab/state"));
  ASSERT_EQ(d.cards.size(), 2u);
  // Slot order, with the class key indexes in that order.
  EXPECT_EQ(d.cards[0].slot, 3u);
  EXPECT_EQ(d.cards[0].classKeyIndex, "0000");
  EXPECT_EQ(d.cards[0].rfChip, 8);
  EXPECT_EQ(d.cards[0].radioSwitch, RadioSwitch::kNone);
  EXPECT_EQ(d.cards[0].line, 24u);
  const CardDescription& c = d.cards[1];
  EXPECT_EQ(c.slot, 7u);
  EXPECT_EQ(c.classKeyIndex, "0001");
  EXPECT_EQ(c.classIndex, 1u);
  EXPECT_EQ(c.radioSwitch, RadioSwitch::kOff);
  EXPECT_EQ(c.identity.vendorId, 0x1186);
  EXPECT_EQ(c.identity.deviceId, 0x3300);
  EXPECT_EQ(c.identity.subsystemVendorId, 0x1186);
  EXPECT_EQ(c.identity.subsystemId, 0x3A12);
  EXPECT_EQ(c.identity.revision, 0x21);
  // RfZpx6B02 is given by name and comes out as type 10, while the other card gives its type as
  // the number 8. Both forms end in the same field.
  EXPECT_EQ(c.rfChip, 10);
  EXPECT_EQ(c.eepromPart, EepromPart::k93C56);
  EXPECT_EQ(c.eepromImage, fs::path("/descriptions/lab/images/board.bin"));
  EXPECT_EQ(c.boardType, 2u);
  EXPECT_EQ(c.chipRevision, 5u);
  // An empty optional never equals a value, so this checks both that the key was seen and that it
  // holds 16.
  EXPECT_EQ(c.shortConfigRead, 16u);
  EXPECT_TRUE(c.ownStaysSet);
  EXPECT_FALSE(d.cards[0].ownStaysSet);
  EXPECT_EQ(c.noiseDbm, -70);
  EXPECT_EQ(d.cards[0].noiseDbm, -100);
  // The %d must come through as written. In Linux TAP names it marks where the kernel puts a free
  // number, so it is neither expanded nor refused here.
  EXPECT_EQ(c.protocolTap, "tamso%d");
  EXPECT_EQ(d.cards[0].protocolTap, "");
  // Unlike root and eeprom, this path is not joined to the description's folder. It stays relative
  // because it is taken in the machine root later.
  EXPECT_EQ(d.capture, fs::path("lab/air.pcap"));
  EXPECT_EQ(d.driverModule, "tamsonic.so");
  ASSERT_EQ(d.peers.size(), 1u);
  const PeerDescription& p = d.peers[0];
  EXPECT_EQ(p.name, "home");
  EXPECT_EQ(p.role, PeerRole::kAccessPoint);
  // Blanks around the value go, those inside stay, and the # is part of the name because only
  // whole lines are comments.
  EXPECT_EQ(p.ssid, "Home # Net");
  EXPECT_EQ(p.channel, 36u);
  EXPECT_EQ(p.address, (std::array<uint8_t, 6>{0x02, 0, 0, 0, 0x01, 0x0A}));
  EXPECT_EQ(p.security, PeerSecurity::kWpa2Psk);
  EXPECT_EQ(p.key, "correct horse");
}

TEST(MachineDescriptionTest, DefaultsAreTheChipsIdentityAndXp) {
  // Set before parsing, because the default root filled in for a description without a root key
  // depends on this variable.
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  const DescriptionResult r = ParseMachineDescription("[card]\nslot 0\n", kFile);
  ASSERT_EQ(r.error, "");
  const MachineDescription& d = r.description;
  EXPECT_EQ(d.osVersion, (OsVersion{5, 1}));
  EXPECT_FALSE(d.refuseNdis51);
  EXPECT_EQ(d.driverModule, "");
  EXPECT_EQ(d.root, fs::path("/run/user/4242/tamso"));
  const CardDescription& c = d.cards.at(0);
  EXPECT_EQ(c.identity.vendorId, 0x7A5C);
  EXPECT_EQ(c.identity.revision, 0x20);
  EXPECT_EQ(c.rfChip, 9);
  EXPECT_EQ(c.eepromPart, EepromPart::k93C46);
  EXPECT_TRUE(c.eepromImage.empty());
  EXPECT_EQ(c.boardType, 0u);
  EXPECT_FALSE(c.shortConfigRead.has_value());

  unsetenv("XDG_RUNTIME_DIR");
  // The uid is read at run time, so the expected fallback path holds for whichever user runs the
  // test.
  EXPECT_EQ(DefaultMachineRoot(), fs::path("/tmp/tamso-" + std::to_string(getuid())));
}

TEST(MachineDescriptionTest, ErrorsNameFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"os-version 5\n", "two-cards.machine:1: \"os-version\" wants major.minor"},
      {"# c\nos-version five.one\n", ":2: \"os-version\" wants major.minor"},
      {"refuse-ndis51 maybe\n", ":1: \"refuse-ndis51\" wants yes or no"},
      {"[card]\nslot 3\nown-stays-set 1\n", ":3: \"own-stays-set\" wants yes or no"},
      {"[card]\nslot 3\nradio-switch yes\n", ":3: \"radio-switch\" wants on or off"},
      {"slot 3\n", ":1: unknown key \"slot\" (before any section"},
      // The module comes from the host's folder: a plain file name only.
      {"driver-module ../lib/evil.so\n", ":1: \"driver-module\" wants a module file name"},
      {"driver-module /tmp/evil.so\n", ":1: \"driver-module\" wants a module file name"},
      {"driver-module tamsonic\n", ":1: \"driver-module\" wants a module file name"},
      {"driver-module .so\n", ":1: \"driver-module\" wants a module file name"},
      {"[card]\nslot 3\nslot 4\n", ":3: \"slot\" given twice"},
      {"[card]\nslot 32\n", ":2: \"slot\" wants a number up to 31"},
      {"[card]\nslot 3\nrevision 0x100\n", ":3: \"revision\" wants a number up to 255"},
      {"[card]\nslot 3\nvendor-id 0x7A5Cg\n", ":3: \"vendor-id\" wants a number"},
      {"[card]\nslot 3\nrf-chip 12\n", ":3: \"rf-chip\" wants 1-11"},
      {"[card]\nslot 3\neeprom-part 24C02\n", ":3: \"eeprom-part\" wants 93C46"},
      {"[card]\nslot 3\nboard-type 3\n", ":3: \"board-type\" wants a number up to 2"},
      {"[card]\nslot 3\nnoise -101\n", ":3: \"noise\" wants a level in dBm from -100 to 0"},
      {"[card]\nslot 3\nnoise 20\n", ":3: \"noise\" wants a level in dBm from -100 to 0"},
      {"[card]\nslot 3\ncolour blue\n", ":3: unknown key \"colour\" in [card]"},
      // Names Linux refuses for an interface.
      {"[card]\nslot 3\nprotocol-tap tamso:0\n", ":3: \"protocol-tap\" wants an interface name"},
      {"[card]\nslot 3\nprotocol-tap tamsoprotocol012\n", ":3: \"protocol-tap\" wants an interface name"},
      {"[card]\nslot 3\nprotocol-tap ..\n", ":3: \"protocol-tap\" wants an interface name"},
      {"[card]\nslot\n", ":2: \"slot\" has no value"},
      {"\n[card]\nrf-chip 9\n[card]\nslot 1\n", ":2: [card] without a slot"},
      {"[card]\nslot 1\n\n[card]\nslot 1\n", ":4: slot 1 holds a card already"},
      {"[cards]\n", ":1: unknown section [cards]"},
      {"[peer]\nname a\n", ":1: [peer] without a role"},
      {"[peer]\nrole station\n", ":1: [peer] without a name"},
      {"[peer]\nname a\nrole station\n[peer]\nname a\n", ":5: a peer named \"a\" exists already"},
      {"[peer]\nname a\nrole router\n", ":3: \"role\" wants access-point, station or ibss"},
      {"[peer]\nname a\nrole station\nchannel 15\n", ":4: \"channel\" wants 1-14 or 34-165"},
      {"[peer]\nname a\nrole station\nssid 123456789012345678901234567890123\n",
       ":4: \"ssid\" is longer than 32 bytes"},
      {"[peer]\nname a\nrole station\naddress 02:00:00:00:01\n", ":4: \"address\" wants six"},
      {"[peer]\nname a\nrole station\nsecurity wpa3\n", ":4: \"security\" wants open"},
  };
  for (const auto& c : cases) {
    // All cases share the checks below, so the trace is what tells which text failed.
    SCOPED_TRACE(c.text);
    const DescriptionResult r = ParseMachineDescription(c.text, kFile);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // Searching backwards from position 0 can match only at the start, so this requires the
    // message to begin with the full path.
    EXPECT_EQ(r.error.rfind(kFile.string(), 0), 0u) << r.error;
    // A refused description hands out no cards, even when an earlier section was good, as with the
    // first card in the repeated slot case.
    EXPECT_TRUE(r.description.cards.empty());
  }
}

// Gives each test its own scratch folder and puts XDG_RUNTIME_DIR back afterwards. The variable
// belongs to the whole process, so a changed value would otherwise reach later tests.
class MachineRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tamso-root-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) runtime_ = runtime;
  }
  void TearDown() override {
    if (runtime_) setenv("XDG_RUNTIME_DIR", runtime_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(base_);
  }
  // Returns the permission bits with setuid, setgid and sticky but without the file type, so
  // comparing with 0700 also rules those three out. lstat reads a link itself, not its target.
  static mode_t Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  fs::path base_;
  // Empty when the variable was not set, which TearDown must tell apart from a variable set to an
  // empty string.
  std::optional<std::string> runtime_;
};

TEST_F(MachineRootTest, IsCreatedPrivateAndRefusedWhenOthersCanWrite) {
  const fs::path root = base_ / "deep" / "root";
  EXPECT_EQ(PrepareMachineRoot(root), "");
  EXPECT_EQ(Mode(root), 0700u);
  EXPECT_EQ(PrepareMachineRoot(root), "");  // there already: fine

  const fs::path shared = base_ / "shared";
  fs::create_directory(shared);
  // A separate chmod is needed because the umask usually strips the write bits when a folder is
  // created.
  chmod(shared.c_str(), 0777);
  EXPECT_NE(PrepareMachineRoot(shared).find("writable by group or others"), std::string::npos);

  const fs::path link = base_ / "link";
  // The target has just passed the checks as a root, so the refusal can come only from the link
  // itself.
  fs::create_directory_symlink(root, link);
  EXPECT_NE(PrepareMachineRoot(link).find("symbolic link"), std::string::npos);

  const fs::path file = base_ / "file";
  std::ofstream(file) << "x";
  // mkdir fails with EEXIST on a plain file, which is let through just as for an existing folder.
  // The later folder check is what refuses it, with the same message as for a link.
  EXPECT_NE(PrepareMachineRoot(file).find("not a folder"), std::string::npos);

  // The default root is the user's runtime folder, which the window
  // sockets share: nobody else may even list it, and a refusal says how out.
  const fs::path runtime = base_ / "runtime";
  fs::create_directory(runtime);
  // PrepareMachineRoot compares its argument with DefaultMachineRoot(), which follows this
  // variable. It must be set first for the path to take the stricter default branch.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ASSERT_EQ(DefaultMachineRoot(), runtime / "tamso");
  EXPECT_EQ(PrepareMachineRoot(DefaultMachineRoot()), "");
  EXPECT_EQ(Mode(runtime / "tamso"), 0700u);
  // Mode 0755 gives others no write access, so the ordinary root check would accept it. Only the
  // runtime folder's stricter rule refuses it.
  chmod((runtime / "tamso").c_str(), 0755);
  const std::string said = PrepareMachineRoot(DefaultMachineRoot());
  EXPECT_NE(said.find("group or others can reach it (mode 0755)"), std::string::npos) << said;
  EXPECT_NE(said.find("chmod 700"), std::string::npos) << said;
}

TEST_F(MachineRootTest, MachineIsBuiltFromTheDescription) {
  // The text ends inside the section for slot 1, so a line appended to it later belongs to that
  // card.
  const std::string text = "root " + (base_ / "root").string() +
                           "\n[card]\nslot 4\nshort-config-read 8\nnoise -60\n[card]\nslot 1\n"
                           "eeprom-part 93C56\n";
  DescriptionResult r = ParseMachineDescription(text, base_ / "m.machine");
  ASSERT_EQ(r.error, "");
  std::string error;
  auto m = Machine::Build(std::move(r.description), error);
  ASSERT_NE(m, nullptr) << error;
  const auto cards = m->Cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].description->slot, 1u);
  // Cards come in slot order, so index 1 is the card in slot 4, and its I/O window lies four
  // strides above the base.
  EXPECT_EQ(cards[1].card->Resources().IoBase, PciBus::kIoBase + 4 * PciBus::kIoStride);
  uint8_t header[64];
  // The fault set by short-config-read 8 cuts a 64-byte read to 8 bytes; the other card returns
  // the full 64.
  EXPECT_EQ(cards[1].card->ReadConfig(0, header, sizeof header), 8u);
  EXPECT_EQ(cards[0].card->ReadConfig(0, header, sizeof header), 64u);
  // The board image for the default RF chip, signature first.
  EXPECT_EQ(cards[0].card->Eeprom().Word(0), 0x5E11);
  // The low four bits of word 6 carry the RF chip type, here the default 9, as this card names
  // none.
  EXPECT_EQ(cards[0].card->Eeprom().Word(6) & 0x0F, 9);
  // A 93C56 holds 128 words of 16 bits, twice the default 93C46, so this shows the eeprom-part key
  // took effect.
  EXPECT_EQ(cards[0].card->Eeprom().WordCount(), 128u);
  // The noisy card's baseband counts false alarms, the quiet one's none.
  EXPECT_NE(cards[1].card->BasebandPart().TakeFalseAlarms(1000000), 0u);
  EXPECT_EQ(cards[0].card->BasebandPart().TakeFalseAlarms(1000000), 0u);

  // An EEPROM image that is not there stops the build with its name.
  r = ParseMachineDescription(text + "eeprom missing.bin\n", base_ / "m.machine");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(Machine::Build(std::move(r.description), error), nullptr);
  EXPECT_NE(error.find("card in slot 1"), std::string::npos) << error;
  EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
}

}  // namespace
}  // namespace machine
