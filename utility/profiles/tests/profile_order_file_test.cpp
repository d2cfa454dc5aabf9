// The order file: its contents read as names (a table of stored contents,
// built byte by byte from the file's layout), the bytes written for a list
// of names, the placing of rows by a file, the refusal of files that are
// not ours, and a write that is killed midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "utility/profiles/profile_order_file.h"

namespace {

using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// The size travels with the pointer, so a NUL byte inside the contents doesn't end them early.
std::vector<std::string> Parse(const std::string& bytes) {
  return profile_order::ParseOrderText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// CR LF pairs as stored.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new folder of its own, and order.txt doesn't exist in it until the test stores
// or writes it.
class OrderFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/profile-order-XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = folder_ + "/order.txt";
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Replaces earlier contents. The temporary stream closes at the end of the statement, so the
  // bytes are in the file before the next call reads it.
  void Store(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string folder_, path_;
};

TEST(OrderTextTest, StoredContentsGiveNames) {
  const std::string longest(32, 'N');
  // Literals are split where a letter from A to F follows \xFF, since the hex escape would
  // otherwise swallow it. The NUL case passes its length, 6, because a plain literal would stop at
  // the NUL.
  const struct {
    const char* why;
    std::string bytes;
    Names names;
  } cases[] = {
      {"marker, then each name with CR LF", std::string("\xFF") + "Home\r\nCafe\r\n", {"Home", "Cafe"}},
      {"marker alone: an empty list", "\xFF", {}},
      {"an empty file", "", {}},
      {"no marker: the first name is read from the first byte", "Home\r\nCafe\r\n", {"Home", "Cafe"}},
      {"truncated inside the last name: the part that is there", std::string("\xFF") + "Home\r\nCa", {"Home", "Ca"}},
      {"truncated between CR and LF", std::string("\xFF") + "Home\r", {"Home"}},
      {"lone LF, lone CR and blank lines", std::string("\xFF") + "A\nB\rC\r\n\r\n\nD", {"A", "B", "C", "D"}},
      {"a marker byte inside is part of a name", std::string("\xFF") + "A\xFF" + "B\r\n", {"A\xFF" "B"}},
      {"a name longer than any profile's is read as it stands", "\xFF" + longest + "X\r\n", {longest + "X"}},
      {"names with path characters are plain names", std::string("\xFF") + "..\\..\\x\r\n/etc/passwd\r\nC:\\a:b\r\n",
       {"..\\..\\x", "/etc/passwd", "C:\\a:b"}},
      {"markup is plain bytes", std::string("\xFF") + "<b>&amp;</b>\r\n", {"<b>&amp;</b>"}},
      {"a NUL byte stays inside its name", std::string("\xFF" "A\0B\r\n", 6), {std::string("A\0B", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Parse(c.bytes), c.names);
  }
}

// An empty list still gives the marker byte, the last name also ends in CR LF, and the two UTF-8
// bytes of é pass through unchanged.
TEST(OrderTextTest, NamesGiveTheFilesBytes) {
  const struct {
    Names names;
    std::string bytes;
  } cases[] = {
      {{}, "\xFF"},
      {{"A"}, std::string("\xFF\x41\x0D\x0A")},
      {{"Home", "Caf\xC3\xA9"}, std::string("\xFF" "Home\x0D\x0A" "Caf\xC3\xA9\x0D\x0A")},
  };
  for (const auto& c : cases) EXPECT_EQ(profile_order::FormatOrderText(c.names), c.bytes);
}

// Row names and the file's names give the rows' new order.
TEST(OrderTextTest, TheFilePlacesTheRows) {
  // The expected rows fit placing by swaps, not insertion: with rows A B C and file X C, X is
  // skipped and C changes places with A, giving C B A. A non-empty top reserves row 0 even when no
  // row has that name, so with Z on top, B is placed at row 1, where it already is.
  const struct {
    const char* why;
    Names rows;
    Names file;
    std::string top;
    Names placed;
  } cases[] = {
      {"the file's order", {"A", "B", "C"}, {"C", "A", "B"}, "", {"C", "A", "B"}},
      {"a profile added since comes after the named ones", {"A", "B", "C", "D"}, {"C", "A", "B"}, "", {"C", "A", "B", "D"}},
      {"an unknown name changes nothing", {"A", "B", "C"}, {"X", "C"}, "", {"C", "B", "A"}},
      {"only unknown names: the library's order", {"A", "B"}, {"X", "Y"}, "", {"A", "B"}},
      {"the pending top profile stays first", {"B", "A", "C"}, {"A", "B", "C"}, "B", {"B", "A", "C"}},
      {"a repeated name moves nothing again", {"A", "B", "C"}, {"C", "C", "A", "C", "B"}, "", {"C", "A", "B"}},
      {"more names than rows never places past the last row", {"A", "B"}, {"B", "A", "B", "A", "Q"}, "", {"B", "A"}},
      {"names differing only in case are different profiles", {"home", "Home"}, {"Home", "home"}, "", {"Home", "home"}},
      {"no rows", {}, {"A"}, "A", {}},
      {"a top profile with no row leaves row 0 in place", {"A", "B"}, {"B", "A"}, "Z", {"A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Names placed;
    // ApplyOrder returns indexes into the rows as passed in; at() throws on one out of range
    // instead of reading past the end.
    for (size_t index : profile_order::ApplyOrder(c.rows, c.file, c.top)) placed.push_back(c.rows.at(index));
    EXPECT_EQ(placed, c.placed);
  }
}

TEST_F(OrderFileTest, ReadsOnlyAWholeFileOfOurSize) {
  Names names = {"stale"};
  EXPECT_FALSE(profile_order::ReadOrderFile(path_, &names));  // none there
  // A failed read leaves the caller's list untouched.
  EXPECT_EQ(names, Names{"stale"});
  fs::create_directory(path_);
  EXPECT_FALSE(profile_order::ReadOrderFile(path_, &names));  // a folder of that name
  fs::remove(path_);
  // Exactly the limit is still accepted. With no marker or line break, the whole file is one name.
  Store(std::string(profile_order::kMaxFileBytes, 'A'));
  EXPECT_TRUE(profile_order::ReadOrderFile(path_, &names));
  EXPECT_EQ(names.size(), 1u);
  Store(std::string(profile_order::kMaxFileBytes + 1, 'A'));
  EXPECT_FALSE(profile_order::ReadOrderFile(path_, &names));
  // Still the one name from the read before; the refusal didn't clear it.
  EXPECT_EQ(names.size(), 1u);
}

TEST_F(OrderFileTest, WriteReplacesTheFileWhole) {
  Store("old");
  ASSERT_TRUE(profile_order::WriteOrderFile(path_, {"A", "B"}));
  EXPECT_EQ(FileBytes(path_), std::string("\xFF" "A\r\nB\r\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);  // no temporary left
  // A folder that cannot be written: nothing is written and the file stays.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  // Root can write despite the mode bits, so the refusal is checked just where the folder really
  // denies writing.
  if (access(folder_.c_str(), W_OK) != 0) {
    EXPECT_FALSE(profile_order::WriteOrderFile(path_, {"C"}));
    EXPECT_EQ(FileBytes(path_), std::string("\xFF" "A\r\nB\r\n"));
  }
  // TearDown needs write permission on the folder to delete the file in it.
  fs::permissions(folder_, fs::perms::owner_all);
}

// A writer whose process dies in the middle of its write (the file-size
// limit kills it with SIGXFSZ once 100 bytes are out) leaves the previous
// order file as it was.
TEST_F(OrderFileTest, AWriteKilledMidwayLosesNothing) {
  const std::string previous = std::string("\xFF") + "Home\r\nCafe\r\n";
  Store(previous);
  Names many;
  // These names take 1191 bytes in the file: the marker, 10 lines of 11 bytes and 90 of 12. That
  // is well past the 100-byte limit.
  for (int i = 0; i < 100; ++i) many.push_back("Profile " + std::to_string(i));
  // The signal setting and the size limit apply to the child process and leave the test runner as
  // it was.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If the signal were ignored, the write would fail with an error instead of killing the
    // process.
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    profile_order::WriteOrderFile(path_, many);
    // Reached if the write returns; the parent then sees a normal exit and fails the test. _exit
    // keeps the child from running TearDown, which would delete the parent's folder.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was meant to die midway";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(FileBytes(path_), previous);
  Names names;
  ASSERT_TRUE(profile_order::ReadOrderFile(path_, &names));
  // The extra parentheses keep the macro from splitting its argument at the comma in the braces.
  EXPECT_EQ(names, (Names{"Home", "Cafe"}));
  // The same write in full afterwards replaces it.
  ASSERT_TRUE(profile_order::WriteOrderFile(path_, many));
  ASSERT_TRUE(profile_order::ReadOrderFile(path_, &names));
  // Whatever the killed writer left behind doesn't block a later write, and reading replaces the
  // two old names instead of adding to them.
  EXPECT_EQ(names, many);
}

}  // namespace
