// GetPrivateProfileSectionA over files: the section's lines (name matched
// in any case, blanks around lines dropped, comments and empty lines left
// out, CR LF ends), the first section of a name, the cut of a section that
// does not fit, and a missing file or section.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/files/profile_files.h"

namespace {

class ProfileFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/profile-files-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& text) {
    const std::string path = folder_ + "/tips.ini";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string folder_;
};

TEST_F(ProfileFilesTest, SectionLines) {
  const std::string file =
      "[one]\r\na=1\r\n  b = 2  \r\n\r\n; note\r\nplain\r\n[Two]\nx=9\n[ONE]\nc=3\n[three]\n";
  const struct {
    const char* section;
    std::string lines;  // as written: each line and its NUL, one NUL more
    DWORD result;
  } cases[] = {
      {"one", std::string("a=1\0b = 2\0plain\0\0", 17), 16},
      {"two", std::string("x=9\0\0", 5), 4},
      {" TWO ", std::string("x=9\0\0", 5), 4},
      {"three", std::string("\0\0", 2), 0},  // there, but empty
      {"four", std::string("\0\0", 2), 0},
  };
  const std::string path = Write(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileSectionA(c.section, buffer, sizeof buffer, path.c_str()), c.result);
    EXPECT_EQ(std::string(buffer, c.lines.size()), c.lines);
  }
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(GetPrivateProfileSectionA("one", buffer, sizeof buffer, (folder_ + "/none.ini").c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

// A section longer than the buffer: cut, two NULs at the end, size - 2.
TEST_F(ProfileFilesTest, ASectionThatDoesNotFitIsCut) {
  const std::string path = Write("[s]\nkey=abcdefgh\nnext=1\n");
  for (DWORD size : {6u, 12u, 14u}) {
    SCOPED_TRACE(size);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileSectionA("s", buffer, size, path.c_str()), size - 2);
    EXPECT_EQ(buffer[size - 2], '\0');
    EXPECT_EQ(buffer[size - 1], '\0');
    EXPECT_EQ(buffer[size], 'x');  // nothing written past the buffer
    EXPECT_EQ(std::string(buffer, 3), "key");
  }
  char whole[32];
  // Exactly enough room: the whole section.
  EXPECT_EQ(GetPrivateProfileSectionA("s", whole, 21, path.c_str()), 20u);
  EXPECT_EQ(std::string(whole, 21), std::string("key=abcdefgh\0next=1\0\0", 21));
}

}  // namespace
