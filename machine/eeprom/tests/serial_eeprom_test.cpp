// The serial EEPROM model driven through the lines of the chip's EEPROM
// command register, the way a driver bit-bangs a 93Cx6: every word read
// back for each part, the dummy bit, sequential reads, deselection in the
// middle of a command, and commands other than READ leaving the part alone.
#include "machine/eeprom/serial_eeprom.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine {
namespace {

// Bits of the EEPROM command register and its bit-banging mode.
constexpr uint8_t kDo = 1u << 0;
constexpr uint8_t kDi = 1u << 1;
constexpr uint8_t kSk = 1u << 2;
constexpr uint8_t kCs = 1u << 3;
constexpr uint8_t kProgramMode = 0x80;

// The command register as far as the EEPROM lines go: writes drive CS, SK
// and DI; reads return DO in bit 0.
class CommandRegister {
 public:
  explicit CommandRegister(SerialEeprom& part) : part_(part) {}
  void Write(uint8_t value) {
    value_ = value;
    part_.SetPins(value & kCs, value & kSk, value & kDi);
  }
  uint8_t Read() const { return static_cast<uint8_t>((value_ & ~kDo) | (part_.DataOut() ? kDo : 0)); }

 private:
  SerialEeprom& part_;
  uint8_t value_ = 0;
};

// A 93Cx6 read as the data sheet gives it: CS high; start bit 1 and opcode
// 10, then the address, most significant bit first, each bit put on DI with
// SK low and taken on the rising edge; then 16 rising edges, DO holding the
// next data bit (D15 first) after each; CS low; one more clock.
class BitBangReader {
 public:
  BitBangReader(SerialEeprom& part, unsigned addressBits) : reg_(part), addressBits_(addressBits) {}

  void Select() { reg_.Write(kProgramMode | kCs); }
  void Deselect() {
    reg_.Write(kProgramMode);
    reg_.Write(kProgramMode | kSk);
    reg_.Write(kProgramMode);
  }
  void ClockIn(bool bit) {
    uint8_t v = kProgramMode | kCs | (bit ? kDi : 0);
    reg_.Write(v);
    reg_.Write(v | kSk);
    reg_.Write(v);
  }
  void SendReadCommand(unsigned address) {
    ClockIn(true);   // start bit
    ClockIn(true);   // opcode 10
    ClockIn(false);
    for (int i = static_cast<int>(addressBits_) - 1; i >= 0; --i) ClockIn((address >> i) & 1);
    reg_.Write(kProgramMode | kCs);
  }
  bool ClockOut() {
    reg_.Write(kProgramMode | kCs | kSk);
    bool bit = reg_.Read() & kDo;
    reg_.Write(kProgramMode | kCs);
    return bit;
  }
  uint16_t ShiftInWord() {
    uint16_t word = 0;
    for (int i = 0; i < 16; ++i) word = static_cast<uint16_t>((word << 1) | ClockOut());
    return word;
  }
  uint16_t ReadWord(unsigned address) {
    Select();
    SendReadCommand(address);
    uint16_t word = ShiftInWord();
    Deselect();
    return word;
  }
  bool DataLine() const { return reg_.Read() & kDo; }
  CommandRegister& Register() { return reg_; }

 private:
  CommandRegister reg_;
  unsigned addressBits_;
};

// Every word different, with ones and zeros at both ends of the word.
std::vector<uint16_t> PatternImage(unsigned words) {
  std::vector<uint16_t> image(words);
  for (unsigned i = 0; i < words; ++i) image[i] = static_cast<uint16_t>((i * 0x0101u) ^ 0xA55Au);
  return image;
}

struct PartCase {
  EepromPart part;
  unsigned addressBits;  // from the parts' data sheets (16-bit organisation)
  unsigned words;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << GeometryOf(c.part).name; }

class EveryPart : public ::testing::TestWithParam<PartCase> {};

TEST_P(EveryPart, GeometryMatchesTheDataSheet) {
  SerialEeprom part(GetParam().part);
  EXPECT_EQ(part.AddressBits(), GetParam().addressBits);
  EXPECT_EQ(part.WordCount(), GetParam().words);
}

TEST_P(EveryPart, EveryWordReadsBack) {
  SerialEeprom part(GetParam().part);
  std::vector<uint16_t> image = PatternImage(GetParam().words);
  ASSERT_EQ(part.LoadImage(image), "");
  BitBangReader reader(part, GetParam().addressBits);
  for (unsigned address = 0; address < GetParam().words; ++address) {
    EXPECT_EQ(reader.ReadWord(address), image[address]) << "word " << address;
  }
}

TEST_P(EveryPart, DummyZeroBitFollowsTheAddress) {
  SerialEeprom part(GetParam().part);
  ASSERT_EQ(part.LoadImage(std::vector<uint16_t>(GetParam().words, 0xFFFF)), "");
  BitBangReader reader(part, GetParam().addressBits);
  reader.Select();
  reader.ClockIn(true);
  reader.ClockIn(true);
  reader.ClockIn(false);
  for (unsigned i = 0; i < GetParam().addressBits; ++i) {
    EXPECT_TRUE(reader.DataLine()) << "DO must float (pulled up) during the address, bit " << i;
    reader.ClockIn(false);
  }
  EXPECT_FALSE(reader.DataLine()) << "dummy bit";
  EXPECT_EQ(reader.ShiftInWord(), 0xFFFF);
}

TEST_P(EveryPart, ClockingOnReadsTheNextWordAndWraps) {
  SerialEeprom part(GetParam().part);
  std::vector<uint16_t> image = PatternImage(GetParam().words);
  ASSERT_EQ(part.LoadImage(image), "");
  BitBangReader reader(part, GetParam().addressBits);
  const unsigned last = GetParam().words - 1;
  reader.Select();
  reader.SendReadCommand(last - 1);
  EXPECT_EQ(reader.ShiftInWord(), image[last - 1]);
  EXPECT_EQ(reader.ShiftInWord(), image[last]);
  EXPECT_EQ(reader.ShiftInWord(), image[0]);
  reader.Deselect();
}

INSTANTIATE_TEST_SUITE_P(Parts, EveryPart,
                         ::testing::Values(PartCase{EepromPart::k93C46, 6, 64},
                                           PartCase{EepromPart::k93C56, 8, 128},
                                           PartCase{EepromPart::k93C66, 8, 256}),
                         [](const ::testing::TestParamInfo<PartCase>& info) {
                           return "Part" + std::string(GeometryOf(info.param.part).name);
                         });

TEST(SerialEeprom, The93C56IgnoresItsTopAddressBit) {
  SerialEeprom part(EepromPart::k93C56);
  std::vector<uint16_t> image = PatternImage(128);
  ASSERT_EQ(part.LoadImage(image), "");
  BitBangReader reader(part, 8);
  EXPECT_EQ(reader.ReadWord(0x80 | 0x05), image[0x05]);
  EXPECT_EQ(reader.ReadWord(0xFF), image[0x7F]);
}

// A read of word 0x2A cut off by deselection after a number of clock
// edges; the next full read must come out whole.
TEST(SerialEeprom, DeselectingInTheMiddleOfACommandStartsAfresh) {
  struct Cut {
    const char* where;
    unsigned edges;  // rising edges before CS goes low
  };
  const Cut cuts[] = {
      {"after the start bit", 1},
      {"inside the opcode", 2},
      {"after the opcode", 3},
      {"inside the address", 3 + 3},
      {"at the dummy bit", 3 + 6},
      {"inside the data", 3 + 6 + 5},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.where);
    SerialEeprom part(EepromPart::k93C46);
    std::vector<uint16_t> image = PatternImage(64);
    ASSERT_EQ(part.LoadImage(image), "");
    BitBangReader reader(part, 6);
    const bool commandBits[] = {1, 1, 0, 1, 0, 1, 0, 1, 0};  // READ 0x2A
    reader.Select();
    for (unsigned edge = 0; edge < cut.edges; ++edge) {
      if (edge < std::size(commandBits)) {
        reader.ClockIn(commandBits[edge]);
      } else {
        reader.ClockOut();
      }
    }
    reader.Deselect();
    EXPECT_TRUE(reader.DataLine()) << "DO floats once deselected";
    EXPECT_EQ(reader.ReadWord(0x15), image[0x15]);
  }
}

TEST(SerialEeprom, ZerosBeforeTheStartBitAreIgnored) {
  SerialEeprom part(EepromPart::k93C46);
  std::vector<uint16_t> image = PatternImage(64);
  ASSERT_EQ(part.LoadImage(image), "");
  BitBangReader reader(part, 6);
  reader.Select();
  for (int i = 0; i < 4; ++i) reader.ClockIn(false);
  reader.SendReadCommand(0x33);
  EXPECT_EQ(reader.ShiftInWord(), image[0x33]);
  reader.Deselect();
}

TEST(SerialEeprom, DataInIsTakenOnTheRisingEdgeOnly) {
  SerialEeprom part(EepromPart::k93C46);
  std::vector<uint16_t> image = PatternImage(64);
  ASSERT_EQ(part.LoadImage(image), "");
  BitBangReader reader(part, 6);
  CommandRegister& reg = reader.Register();
  // Each bit is put on DI, clocked in, then DI flips while SK is still
  // high and SK falls: the flipped level must not count.
  auto clockInThenFlip = [&](bool bit) {
    uint8_t v = kProgramMode | kCs | (bit ? kDi : 0);
    reg.Write(v);
    reg.Write(v | kSk);
    reg.Write(static_cast<uint8_t>((v ^ kDi) | kSk));
    reg.Write(static_cast<uint8_t>(v ^ kDi));
  };
  reader.Select();
  for (bool bit : {true, true, false, false, true, true, false, false, true}) clockInThenFlip(bit);
  EXPECT_EQ(reader.ShiftInWord(), image[0x19]);
  reader.Deselect();
}

TEST(SerialEeprom, ClocksWhileDeselectedAreIgnored) {
  SerialEeprom part(EepromPart::k93C46);
  std::vector<uint16_t> image = PatternImage(64);
  ASSERT_EQ(part.LoadImage(image), "");
  BitBangReader reader(part, 6);
  CommandRegister& reg = reader.Register();
  for (bool bit : {true, true, false, true, true, true, true, true, true}) {
    uint8_t v = kProgramMode | (bit ? kDi : 0);
    reg.Write(v);
    reg.Write(v | kSk);
    reg.Write(v);
  }
  EXPECT_TRUE(reader.DataLine());
  EXPECT_EQ(reader.ReadWord(0x01), image[0x01]);
}

// Write, erase and their enables are decoded (the data sheet's encodings)
// but leave the contents as they are.
TEST(SerialEeprom, CommandsOtherThanReadChangeNothing) {
  struct Case {
    const char* name;
    std::vector<bool> bits;  // after the start bit: opcode, 6 address bits, data
    EepromCommand decoded;
  };
  const std::vector<bool> data16(16, false);
  auto with = [](std::vector<bool> head, const std::vector<bool>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {"EWEN", {0, 0, 1, 1, 0, 0, 0, 0}, EepromCommand::kEraseWriteEnable},
      {"WRITE word 5", with({0, 1, 0, 0, 0, 1, 0, 1}, data16), EepromCommand::kWrite},
      {"ERASE word 5", {1, 1, 0, 0, 0, 1, 0, 1}, EepromCommand::kErase},
      {"ERAL", {0, 0, 1, 0, 0, 0, 0, 0}, EepromCommand::kEraseAll},
      {"WRAL", with({0, 0, 0, 1, 0, 0, 0, 0}, data16), EepromCommand::kWriteAll},
      {"EWDS", {0, 0, 0, 0, 0, 0, 0, 0}, EepromCommand::kEraseWriteDisable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialEeprom part(EepromPart::k93C46);
    std::vector<uint16_t> image = PatternImage(64);
    ASSERT_EQ(part.LoadImage(image), "");
    std::vector<EepromTraceEvent> events;
    part.SetTrace([&](const EepromTraceEvent& e) { events.push_back(e); });
    BitBangReader reader(part, 6);
    reader.Select();
    reader.ClockIn(true);
    for (bool bit : c.bits) reader.ClockIn(bit);
    reader.Deselect();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EepromTraceEvent::Kind::kIgnoredCommand);
    EXPECT_EQ(events[0].command, c.decoded);
    EXPECT_EQ(reader.ReadWord(0x05), image[0x05]);
    EXPECT_EQ(std::vector<uint16_t>(part.Contents().begin(), part.Contents().end()), image);
  }
}

TEST(SerialEeprom, ReadsAndAbortsAreTraced) {
  SerialEeprom part(EepromPart::k93C46);
  std::vector<uint16_t> image = PatternImage(64);
  ASSERT_EQ(part.LoadImage(image), "");
  std::vector<EepromTraceEvent> events;
  part.SetTrace([&](const EepromTraceEvent& e) { events.push_back(e); });
  BitBangReader reader(part, 6);
  reader.ReadWord(0x1E);
  reader.Select();
  reader.ClockIn(true);
  reader.ClockIn(true);
  reader.Deselect();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, EepromTraceEvent::Kind::kRead);
  EXPECT_EQ(events[0].address, 0x1E);
  EXPECT_EQ(events[0].word, image[0x1E]);
  EXPECT_EQ(events[1].kind, EepromTraceEvent::Kind::kAborted);
}

TEST(SerialEeprom, AnImageOfTheWrongSizeIsRefused) {
  SerialEeprom part(EepromPart::k93C46);
  std::vector<uint16_t> image = PatternImage(64);
  ASSERT_EQ(part.LoadImage(image), "");
  for (unsigned words : {0u, 63u, 65u, 128u}) {
    EXPECT_NE(part.LoadImage(PatternImage(words)), "") << words << " words";
  }
  EXPECT_EQ(part.Word(0x3F), image[0x3F]) << "contents kept";
}

TEST(SerialEeprom, ANewPartIsBlank) {
  SerialEeprom part(EepromPart::k93C46);
  BitBangReader reader(part, 6);
  EXPECT_EQ(reader.ReadWord(0), 0xFFFF);
}

}  // namespace
}  // namespace machine
