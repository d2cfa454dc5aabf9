// GetThreadLocale from the POSIX locale, the file look-ups and the command
// line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/win32/system/command_line.h"
#include "platform/win32/files/files.h"
#include "platform/win32/system/locale.h"

namespace fs = std::filesystem;

namespace {

TEST(LocaleTest, PosixNamesGiveWindowsLocaleIdentifiers) {
  // Identifiers as Microsoft publishes them.
  const struct {
    const char* name;
    LCID id;
  } rows[] = {
      {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},       {"fr_FR.UTF-8", 0x040C}, {"fr_CA", 0x0C0C},
      {"de_DE@euro", 0x0407},  {"ja_JP.eucJP", 0x0411}, {"ko_KR", 0x0412},       {"es_ES", 0x0C0A},
      {"nl_NL", 0x0413},       {"it_IT", 0x0410},       {"zh_TW.Big5", 0x0404},  {"zh_CN.GB2312", 0x0804},
      {"zh_HK", 0x0C04},       {"zh_SG", 0x1004},       {"pt_BR", 0x0416},       {"C", 0x0409},
      {"POSIX", 0x0409},       {"xx_YY", 0x0409},
  };
  for (const auto& row : rows) EXPECT_EQ(win32::LocaleIdFromPosixName(row.name), row.id) << row.name;
  // 0x0C04 is 3 * 1024 + 4: the low ten bits give language 4, the bits above them sublanguage 3.
  EXPECT_EQ(PRIMARYLANGID(0x0C04), 4);
  EXPECT_EQ(SUBLANGID(0x0C04), 3);
}

TEST(LocaleTest, LcAllThenLcMessagesThenLang) {
  const struct {
    // In these three fields nullptr means that the variable is unset, which differs from an empty
    // string.
    const char* all;
    const char* messages;
    const char* lang;
    LCID id;
  } rows[] = {
      {"ja_JP", "fr_FR", "de_DE", 0x0411},
      {"", "fr_FR", "de_DE", 0x040C},  // an empty variable does not count
      {nullptr, nullptr, "de_DE", 0x0407},
      {nullptr, nullptr, nullptr, 0x0409},
  };
  for (const auto& row : rows) {
    // Every row sets or unsets all three variables, so neither the row before nor the environment
    // the test was started in can decide the result.
    for (auto [name, value] : {std::pair{"LC_ALL", row.all}, {"LC_MESSAGES", row.messages}, {"LANG", row.lang}}) {
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    }
    EXPECT_EQ(GetThreadLocale(), row.id);
  }
}

// Gives each test a fresh folder with three files and a subfolder, and makes it the current
// directory so that bare names are looked up there.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-files-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a string literal.
    folder_ = mkdtemp(pattern);
    for (const char* name : {"Tamsostat.dll", "TamsoviewDLL.dll", "order.txt"}) std::ofstream(folder_ / name) << "x";
    fs::create_directory(folder_ / "lang");
    original_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    // The process leaves the folder before it is removed; otherwise its current directory would no
    // longer exist for the tests that follow.
    fs::current_path(original_);
    fs::remove_all(folder_);
  }
  // The names FindFirstFile and FindNextFile report for a pattern, as a set because the order is
  // not part of the test. No match gives an empty set.
  std::set<std::string> Find(const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFile has already filled in the first match, so the name is stored before the next
    // one is asked for.
    do names.insert(data.cFileName);
    while (FindNextFile(find, &data));
    // Tells a finished listing from one cut short by another error; read before FindClose, which
    // might change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(find);
    return names;
  }
  fs::path folder_, original_;
};

TEST_F(FilesTest, FindFirstFileMatchesWildcardsWithoutCase) {
  using Names = std::set<std::string>;
  EXPECT_EQ(Find("Tamsostat.dll"), Names{"Tamsostat.dll"});  // a bare name: the current directory
  EXPECT_EQ(Find("tamsostat.DLL"), Names{"Tamsostat.dll"});
  EXPECT_EQ(Find("*.dll"), (Names{"Tamsostat.dll", "TamsoviewDLL.dll"}));
  // Four question marks cover "stat" but not the seven characters of "viewDLL".
  EXPECT_EQ(Find("Tamso????.dll"), Names{"Tamsostat.dll"});
  EXPECT_EQ(Find(folder_.string() + "\\order.*"), Names{"order.txt"});
  // The subfolder is listed like a file, while "." and ".." are expected to be absent.
  EXPECT_EQ(Find("*"), (Names{"Tamsostat.dll", "TamsoviewDLL.dll", "order.txt", "lang"}));
  WIN32_FIND_DATA data;
  EXPECT_EQ(FindFirstFile("missing.dll", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing folder is reported differently from a missing file in an existing folder.
  EXPECT_EQ(FindFirstFile("nofolder\\x.dll", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, AttributesAndCurrentDirectory) {
  EXPECT_EQ(GetFileAttributes("lang"), FILE_ATTRIBUTE_DIRECTORY);
  // Only the directory bit is tested, so a file may carry other attributes.
  EXPECT_EQ(GetFileAttributes("order.txt") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributes("missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  const std::string cwd = fs::current_path().string();
  // A size of 0 asks for the room needed.
  const DWORD needed = GetCurrentDirectory(0, nullptr);
  EXPECT_EQ(needed, cwd.size() + 1);  // with the NUL
  std::string buffer(needed, 'x');
  EXPECT_EQ(GetCurrentDirectory(needed, buffer.data()), cwd.size());  // without it
  EXPECT_EQ(std::string(buffer.c_str()), cwd);
  // When the buffer is too small the result counts the NUL, so a result not below the size passed
  // means failure.
  EXPECT_EQ(GetCurrentDirectory(needed - 1, buffer.data()), needed);  // one short
}

TEST(CommandLineTest, JoinsArgumentsAsWindowsQuotesThem) {
  // The arguments with a space are quoted and their inner quotes escaped; the plain "-C" stays
  // bare.
  win32::SetCommandLine({"/opt/Tamso view/Tamsoview", "-C", "say \"hi\""});
  EXPECT_STREQ(GetCommandLine(), "\"/opt/Tamso view/Tamsoview\" -C \"say \\\"hi\\\"\"");
  EXPECT_EQ(win32::CommandLineArguments().size(), 3u);
}

}  // namespace
