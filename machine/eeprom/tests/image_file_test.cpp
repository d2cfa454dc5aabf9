// EEPROM image files: little-endian words, exact sizes, clear refusals.
#include "machine/eeprom/image_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace machine {
namespace {

// Checks reading and writing EEPROM image files on disk, including the refusals. Each fixture test
// gets its own directory, made before the test and deleted with its contents afterwards. Tests
// either lay down raw bytes with WriteBytes and read them as words, or write words and read them
// back. Success shows as an empty error string, so tests assert on it before they look at the
// words.
class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs of the binary apart, and the test name keeps tests within
    // one run apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("tamso-eeprom-image-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path WriteBytes(const char* name, const std::vector<unsigned char>& bytes) {
    std::filesystem::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    // The stream is flushed and closed when it goes out of scope at the return, so the caller can
    // read the whole file straight away.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(ImageFileTest, WordsAreStoredLowByteFirst) {
  std::vector<unsigned char> bytes(128, 0);
  // Only the first and last words are set. Bytes 0 and 1, 0x11 then 0x5E, must give 0x5E11; bytes
  // 126 and 127 must give 0x1234 in word 63.
  bytes[0] = 0x11;
  bytes[1] = 0x5E;
  bytes[126] = 0x34;
  bytes[127] = 0x12;
  EepromImageRead read = ReadEepromImageFile(WriteBytes("le.bin", bytes), EepromPart::k93C46);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.words.size(), 64u);
  EXPECT_EQ(read.words[0], 0x5E11);
  EXPECT_EQ(read.words[63], 0x1234);
}

TEST_F(ImageFileTest, WrittenImagesReadBackForEveryPart) {
  for (EepromPart part : {EepromPart::k93C46, EepromPart::k93C56, EepromPart::k93C66}) {
    std::vector<uint16_t> words(GeometryOf(part).words);
    // Neighbouring words differ by 7, so a shifted or repeated word shows up: word 0 is 0xF00D,
    // word 1 is 0xF014. A round trip alone would miss a byte swap made in both directions, which
    // is why the byte order has its own test.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0xF00D + i * 7);
    std::filesystem::path path = dir_ / (std::string(GeometryOf(part).name) + ".bin");
    ASSERT_EQ(WriteEepromImageFile(path, words), "");
    EXPECT_EQ(std::filesystem::file_size(path), words.size() * 2);
    EepromImageRead read = ReadEepromImageFile(path, part);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.words, words);
  }
}

TEST_F(ImageFileTest, AFileOfTheWrongSizeIsRefused) {
  struct Case {
    EepromPart part;
    size_t bytes;
  };
  // A 93C46 image is 64 words, so 128 bytes: 127 is one byte short and 130 one word long. The
  // other sizes are whole images of a different part, or half of the one asked for.
  const Case cases[] = {
      {EepromPart::k93C46, 0},   {EepromPart::k93C46, 127}, {EepromPart::k93C46, 130},
      {EepromPart::k93C46, 256}, {EepromPart::k93C56, 128}, {EepromPart::k93C66, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(GeometryOf(c.part).name) + " from " + std::to_string(c.bytes) + " bytes");
    std::filesystem::path path = WriteBytes("wrong.bin", std::vector<unsigned char>(c.bytes, 0xFF));
    EepromImageRead read = ReadEepromImageFile(path, c.part);
    EXPECT_TRUE(read.words.empty());
    EXPECT_NE(read.error.find(path.string()), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(std::to_string(c.bytes) + " bytes"), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(GeometryOf(c.part).name), std::string::npos) << read.error;
  }
}

TEST_F(ImageFileTest, AMissingFileIsRefused) {
  EepromImageRead read = ReadEepromImageFile(dir_ / "none.bin", EepromPart::k93C46);
  EXPECT_TRUE(read.words.empty());
  EXPECT_NE(read.error.find("none.bin"), std::string::npos) << read.error;
}

TEST_F(ImageFileTest, AnUnwritablePathIsReported) {
  std::vector<uint16_t> words(64, 0);
  // The parent folder is never created, so opening the file fails although the 64 words are a
  // valid image.
  EXPECT_NE(WriteEepromImageFile(dir_ / "no-such-folder" / "x.bin", words), "");
}

TEST(EepromPartNames, ParseAsPrintedInEitherCase) {
  EXPECT_EQ(ParseEepromPart("93C46"), EepromPart::k93C46);
  EXPECT_EQ(ParseEepromPart("93c56"), EepromPart::k93C56);
  EXPECT_EQ(ParseEepromPart("93C66"), EepromPart::k93C66);
  EXPECT_EQ(ParseEepromPart("93C86"), std::nullopt);
  EXPECT_EQ(ParseEepromPart(""), std::nullopt);
}

}  // namespace
}  // namespace machine
