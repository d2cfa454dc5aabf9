// The INF parser and the SetupAPI INF calls: the INF syntax Windows reads
// (sections, keys, fields, quotes, comments, continuations, %strkey%
// substitution, UTF-16), the files it refuses, the handles and buffers of
// the calls, the INF file list of a folder, the drives inside the machine
// root and the 8.3 short names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/files/drives.h"
#include "platform/win32/files/file_changes.h"
#include "platform/win32/files/files.h"
#include "platform/win32/inf/inf_file.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/inf/setupapi_inf.h"
#include "platform/win32/files/short_names.h"

namespace fs = std::filesystem;

namespace {

// The fields of the first line of a section: the key first ("" when none).
std::vector<std::string> FirstLine(const std::string& text, const std::string& section) {
  const std::optional<win32::InfFile> inf = win32::InfFile::Parse(text);
  if (!inf) return {"<refused>"};
  const win32::InfSection* s = inf->FindSection(section);
  if (s == nullptr || s->lines.empty()) return {"<no line>"};
  // A line without a key starts with "<no key>", so it cannot be mistaken for one whose key is
  // empty. The other two markers show up in a failed comparison and tell a refused file from a
  // missing or empty section.
  std::vector<std::string> out{s->lines[0].hasKey ? s->lines[0].key : "<no key>"};
  out.insert(out.end(), s->lines[0].fields.begin(), s->lines[0].fields.end());
  return out;
}

TEST(InfParserTest, LinesAsWindowsReadsThem) {
  const struct {
    const char* what;
    const char* text;
    std::vector<std::string> expected;  // key, then the fields
  } rows[] = {
      {"key and fields, blanks dropped", "[S]\r\n  Key =  a , b  ,c\r\n", {"Key", "a", "b", "c"}},
      {"no key", "[S]\r\na, b\r\n", {"<no key>", "a", "b"}},
      {"empty fields kept", "[S]\r\nk = a,,c,\r\n", {"k", "a", "", "c", ""}},
      {"quotes keep blanks and specials", "[S]\r\nk = \" a;b,c=d \"\r\n", {"k", " a;b,c=d "}},
      {"doubled quote inside quotes", "[S]\r\nk = \"say \"\"hi\"\"\"\r\n", {"k", "say \"hi\""}},
      {"quoted and plain parts joined", "[S]\r\nk = ab\"c d\"ef\r\n", {"k", "abc def"}},
      {"comment after values", "[S]\r\nk = v ; note, more\r\n", {"k", "v"}},
      {"second equals sign is text", "[S]\r\nk = a=b\r\n", {"k", "a=b"}},
      {"continuation joins lines", "[S]\r\nk = a, \\\r\n    b\r\n", {"k", "a", "b"}},
      {"continuation before a comment", "[S]\r\nk = a, \\ ; more\r\n b\r\n", {"k", "a", "b"}},
      {"backslash inside text", "[S]\r\nk = PCI\\VEN_1\r\n", {"k", "PCI\\VEN_1"}},
      {"string substituted", "[S]\r\n%Mfg% = %Desc%, x%Mfg%y\r\n[Strings]\r\nMfg = \"Orvane\"\r\ndesc=Card\r\n",
       {"Orvane", "Card", "xOrvaney"}},
      {"double percent and unknown key", "[S]\r\nk = 50%%, %Nobody%\r\n[Strings]\r\nA=b\r\n", {"k", "50%", "%Nobody%"}},
      {"LF only and no final newline", "[S]\nk=v", {"k", "v"}},
      {"Ctrl-Z ends the text", "[S]\r\nk=v\r\n\x1A[T]\r\n", {"k", "v"}},
      {"UTF-8 mark skipped", "\xEF\xBB\xBF[S]\r\nk=v\r\n", {"k", "v"}},
  };
  // Rows are independent files, and EXPECT_EQ lets the loop go on after a failure, with the row's
  // description in the message. In the substitution row %Mfg% stands where the key goes and
  // becomes "Orvane", %Desc% finds the lower-case desc, and x%Mfg%y is replaced inside other text.
  for (const auto& row : rows) EXPECT_EQ(FirstLine(row.text, "S"), row.expected) << row.what;
}

TEST(InfParserTest, SubstitutionStaysWithinTheLineLength) {
  // With 4000 characters the [Strings] line itself is 4004 long and stays under the limit of 4096.
  // Three substitutions would make 12000, so the first field must be cut at 4096, while the
  // second, at 4000, comes through whole.
  const std::string text = "[S]\r\nk = %L%%L%%L%, %L%\r\n[Strings]\r\nL = " + std::string(4000, 'x') + "\r\n";
  const std::vector<std::string> line = FirstLine(text, "S");
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[1], std::string(4096, 'x'));
  EXPECT_EQ(line[2], std::string(4000, 'x'));
}

TEST(InfParserTest, SectionsJoinByNameWithoutRegardToCase) {
  const std::optional<win32::InfFile> inf = win32::InfFile::Parse(
      "; head comment\r\n\r\n[Models.NTx86]\r\na=1\r\n[Other]\r\nb=2\r\n[models.ntX86]\r\nc=3\r\n");
  ASSERT_TRUE(inf);
  const win32::InfSection* s = inf->FindSection("MODELS.NTX86");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->lines.size(), 2u);
  EXPECT_EQ(s->lines[1].key, "c");
  EXPECT_EQ(s->lines[1].lineNumber, 8u);
  // A name must match in full; "Models" does not find "Models.NTx86".
  EXPECT_EQ(inf->FindSection("Models"), nullptr);
}

TEST(InfParserTest, Utf16WithItsMark) {
  const std::string ascii = "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nk = \"caf\xE9\"\r\n";
  std::string utf16 = "\xFF\xFE";
  // Low byte first, then a zero: the byte E9 becomes E9 00, which is U+00E9, inside Latin-1, and
  // must read back as the single byte E9.
  for (char c : ascii) {
    utf16 += c;
    utf16 += '\0';
  }
  utf16 += std::string("\x42\x26", 2);  // U+2642, beyond Latin-1
  // The length is given because the literal holds NUL bytes and would otherwise end after the
  // first character.
  utf16 += std::string("\x0D\x00\x0A\x00", 4);
  const std::optional<win32::InfFile> inf = win32::InfFile::Parse(utf16);
  ASSERT_TRUE(inf);
  EXPECT_TRUE(inf->IsWin4Style());
  EXPECT_EQ(inf->FindSection("S")->lines[0].fields[0], "caf\xE9");
  // The character beyond Latin-1 stands alone on the second line, so the line has no key and its
  // one field is "?".
  EXPECT_EQ(inf->FindSection("S")->lines[1].fields[0], "?");
}

TEST(InfParserTest, MalformedFilesRefusedAtTheirLine) {
  const struct {
    const char* what;
    // A std::string, because two rows hold NUL bytes and need an explicit length: "[S]" with its
    // line end is 5 bytes, "k=v", NUL and "w" are 5, and the last line end is 2, which makes 12.
    std::string text;
    // The line Parse must report. It is 0 for the NUL byte and the odd UTF-16 length, which are
    // not tied to a line.
    unsigned line;
  } rows[] = {
      {"text before the first section", "k=v\r\n[S]\r\n", 1},
      {"header without its bracket", "[S]\r\nk=v\r\n[T\r\n", 3},
      {"quote left open", "[S]\r\nk=\"v\r\n", 2},
      {"NUL in ANSI text", std::string("[S]\r\nk=v\0w\r\n", 12), 0},
      {"line beyond the limit", "[S]\r\nk=" + std::string(5000, 'x') + "\r\n", 2},
      {"section name beyond the limit", "[" + std::string(300, 's') + "]\r\n", 1},
      {"odd UTF-16 length", std::string("\xFF\xFE[\0S", 5), 0},
  };
  for (const auto& row : rows) {
    // No row expects 99, so a refusal that leaves the line unwritten fails the test, also in the
    // rows that expect 0.
    unsigned line = 99;
    EXPECT_FALSE(win32::InfFile::Parse(row.text, &line)) << row.what;
    EXPECT_EQ(line, row.line) << row.what;
  }
}

TEST(InfParserTest, SignaturesOfTheWin4Style) {
  const struct {
    // Pasted after "Signature=" as it stands, so the rows cover quoted and bare values, another
    // letter case and an empty value.
    const char* signature;
    bool win4;
  } rows[] = {{"\"$Windows NT$\"", true}, {"$CHICAGO$", true}, {"\"$Windows 95$\"", true},
              {"$Windows 3.1$", false}, {"", false}};
  for (const auto& row : rows) {
    const std::optional<win32::InfFile> inf =
        win32::InfFile::Parse(std::string("[Version]\r\nSignature=") + row.signature + "\r\n");
    ASSERT_TRUE(inf) << row.signature;
    EXPECT_EQ(inf->IsWin4Style(), row.win4) << row.signature;
  }
  // A file without a [Version] section still parses; it just is not of the Win4 style.
  EXPECT_FALSE(win32::InfFile::Parse("[Strings]\r\nk=v\r\n")->IsWin4Style());
}

// A machine root with drive C: and its INF folder.
class InfFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test runs that share the temporary folder apart.
    root_ = fs::temp_directory_path() / ("tamso-inf-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, so the listings start
    // from an empty folder.
    fs::remove_all(root_);
    win32::SetRegistryMachineRoot(root_.string());
    // The folders are lower-case on disk while the tests mostly ask for C:\WINDOWS\INF, so a
    // look-up has to ignore case to find them.
    inf_ = root_ / "drive_c" / "windows" / "inf";
    fs::create_directories(inf_);
  }
  // GoogleTest calls this even when an ASSERT ends the test early, so the folder is removed then
  // too.
  void TearDown() override {
    win32::SetRegistryDatabase("");
    fs::remove_all(root_);
  }
  void Write(const fs::path& path, const std::string& text) {
    // Binary mode writes the line ends as given. The temporary stream closes at the end of the
    // statement, so the text is on disk before the next call reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Puts two lines in front, so line n of rest is line n + 2 of the file.
  static std::string Win4(const std::string& rest) { return "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + rest; }

  fs::path root_;
  fs::path inf_;
};

TEST_F(InfFolderTest, DrivePathsStayInsideTheirDrive) {
  Write(inf_ / "Oem12.inf", "x");
  char windows[MAX_PATH] = {};
  EXPECT_EQ(GetWindowsDirectoryA(windows, sizeof windows), 10u);
  EXPECT_STREQ(windows, "C:\\WINDOWS");
  // With enough room the call returns the length without the NUL, 10; with too little it returns
  // the size needed with it, 11.
  EXPECT_EQ(GetWindowsDirectoryA(windows, 5), 11u);
  const std::string c = (root_ / "drive_c").string();
  // An existing file comes back in its spelling on disk, Oem12.inf, whatever the case asked for.
  // The next check shows that a name not on disk keeps the spelling given.
  EXPECT_EQ(win32::LocalPath("C:\\WINDOWS\\INF\\OEM12.INF"), c + "/windows/inf/Oem12.inf");
  EXPECT_EQ(win32::LocalPath("c:/windows/inf/new.inf"), c + "/windows/inf/new.inf");
  EXPECT_EQ(win32::LocalPath("C:\\WINDOWS\\INF\\"), c + "/windows/inf/");
  // An empty result means refused. Both ".." and "." parts are turned away, so no path can reach
  // registry.db above the drive's folder.
  EXPECT_EQ(win32::LocalPath("C:\\WINDOWS\\INF\\..\\..\\..\\registry.db"), "");
  EXPECT_EQ(win32::LocalPath("C:\\.\\x"), "");
  // The path is mapped by its drive letter even though the test makes no drive_d folder.
  EXPECT_EQ(win32::LocalPath("D:\\x"), root_.string() + "/drive_d/x");
  // Setting a database moves the drives as well: C: is then drive_c in the folder that holds the
  // database.
  win32::SetRegistryDatabase("/nonexistent-folder-for-test/registry.db");
  EXPECT_EQ(win32::LocalPath("C:\\x"), "/nonexistent-folder-for-test/drive_c/x");
}

TEST_F(InfFolderTest, ShortNamesOfLongNames) {
  for (const char* name : {"OEM1.INF", "network adapter.inf", "networkcard.inf", "netw.info.inf", "a+b.inf"})
    Write(inf_ / name, "x");
  std::map<std::string, std::string> aliases;
  // A long name that fits 8.3 has an empty shortName, as OEM1.INF does below.
  for (const win32::ShortNameEntry& e : win32::FolderShortNames(inf_.string())) aliases[e.longName] = e.shortName;
  // The aliases Windows gives these names in a folder that holds them all.
  EXPECT_EQ(aliases["OEM1.INF"], "");
  // Without its blank "network adapter" shortens to NETWOR, as "networkcard" does, so the two need
  // the numbers 1 and 2.
  EXPECT_EQ(aliases["network adapter.inf"], "NETWOR~1.INF");
  EXPECT_EQ(aliases["networkcard.inf"], "NETWOR~2.INF");
  // The dot within the name is dropped and the last one starts the extension: "netw.info" becomes
  // NETWINFO, cut to NETWIN.
  EXPECT_EQ(aliases["netw.info.inf"], "NETWIN~1.INF");
  // "a+b" is short enough, but '+' is not allowed in a short name; it turns into '_' and the name
  // gets a number.
  EXPECT_EQ(aliases["a+b.inf"], "A_B~1.INF");
  // An alias works as a path too, in either case, and leads to the long name on disk.
  EXPECT_EQ(win32::LocalPath("C:\\WINDOWS\\INF\\networ~2.inf"), (inf_ / "networkcard.inf").string());

  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA("C:\\WINDOWS\\INF\\networkcard.*", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "networkcard.inf");
  EXPECT_STREQ(found.cAlternateFileName, "NETWOR~2.INF");
  FindClose(find);
}

TEST_F(InfFolderTest, OpenFindAndReadFields) {
  Write(inf_ / "oem1.inf", Win4("[Manufacturer]\r\n%Mfg% = Models, NTx86\r\n[Models]\r\n"
                                "%Desc% = Card.ndi, PCI\\VEN_7B5D&DEV_6A11\r\nOther = X\r\n"
                                "[Strings]\r\nMfg = \"Orvane Networks\"\r\nDesc = \"Card\"\r\n"));
  // Starts at 7 so that the 0 checked below shows the call wrote it.
  UINT errorLine = 7;
  HINF inf = SetupOpenInfFileA("C:\\WINDOWS\\INF\\OEM1.INF", nullptr, INF_STYLE_WIN4, &errorLine);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(errorLine, 0u);

  INFCONTEXT context{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "manufacturer", nullptr, &context));
  char text[64];
  DWORD required = 0;
  ASSERT_TRUE(SetupGetStringFieldA(&context, 0, text, sizeof text, &required));
  EXPECT_STREQ(text, "Orvane Networks");
  // "Orvane Networks" has 15 characters, and the NUL makes 16.
  EXPECT_EQ(required, 16u);
  ASSERT_TRUE(SetupGetStringFieldA(&context, 1, text, sizeof text, nullptr));
  EXPECT_STREQ(text, "Models");
  ASSERT_TRUE(SetupGetStringFieldA(&context, 2, text, sizeof text, nullptr));
  EXPECT_STREQ(text, "NTx86");
  EXPECT_EQ(SetupGetFieldCount(&context), 2u);
  // The line has two values, so field 3 is the first index out of range; it fails as a bad
  // parameter, not as a missing line.
  EXPECT_FALSE(SetupGetStringFieldA(&context, 3, text, sizeof text, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Sizes: a query without a buffer, a buffer one short.
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Models", nullptr, &context));
  required = 0;
  EXPECT_TRUE(SetupGetStringFieldA(&context, 2, nullptr, 0, &required));
  // The hardware id has 21 characters, and with its NUL 22. A buffer of 21 must therefore fail and
  // one of 22 succeed.
  EXPECT_EQ(required, 22u);
  EXPECT_FALSE(SetupGetStringFieldA(&context, 2, text, 21, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(SetupGetStringFieldA(&context, 2, text, 22, nullptr));
  EXPECT_STREQ(text, "PCI\\VEN_7B5D&DEV_6A11");

  // Lines by key, the next line, the end of a section.
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Models", "other", &context));
  ASSERT_TRUE(SetupGetStringFieldA(&context, 1, text, sizeof text, nullptr));
  EXPECT_STREQ(text, "X");
  // "Other" is the second and last line of [Models], so the next index, 2, is the end of the
  // section.
  EXPECT_FALSE(SetupFindNextLine(&context, &context));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  EXPECT_FALSE(SetupFindFirstLineA(inf, "Missing", nullptr, &context));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  // [Strings] can be read like other sections; its second line, Desc, gives "Card" without the
  // quotes.
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Strings", nullptr, &context));
  ASSERT_TRUE(SetupFindNextLine(&context, &context));
  ASSERT_TRUE(SetupGetStringFieldA(&context, 1, text, sizeof text, nullptr));
  EXPECT_STREQ(text, "Card");

  SetupCloseInfFile(inf);
  // A closed handle's contexts and the handle itself are refused.
  EXPECT_FALSE(SetupGetStringFieldA(&context, 1, text, sizeof text, nullptr));
  EXPECT_FALSE(SetupFindFirstLineA(inf, "Models", nullptr, &context));
  // A second close finds the handle gone from the set and does nothing.
  SetupCloseInfFile(inf);
}

TEST_F(InfFolderTest, OpenFailures) {
  // Without a [Version] section the file is old style: refused with INF_STYLE_WIN4, accepted with
  // INF_STYLE_OLDNT at the end of the test.
  Write(inf_ / "old.inf", "[Identification]\r\nOptionType=NetAdapter\r\n");
  Write(inf_ / "bad.inf", Win4("[S]\r\nk=\"open\r\n"));
  const struct {
    const char* path;
    DWORD style;
    DWORD error;
    UINT line;
  } rows[] = {
      {"C:\\WINDOWS\\INF\\none.inf", INF_STYLE_WIN4, static_cast<DWORD>(ERROR_FILE_NOT_FOUND), 0},
      {"C:\\WINDOWS\\INF", INF_STYLE_WIN4, static_cast<DWORD>(ERROR_FILE_NOT_FOUND), 0},
      {"C:\\WINDOWS\\INF\\old.inf", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
      {"C:\\WINDOWS\\INF\\bad.inf", INF_STYLE_WIN4, ERROR_GENERAL_SYNTAX, 4},
  };
  // The row that asks for the folder itself expects ERROR_FILE_NOT_FOUND, since ReadInf takes
  // regular files only.
  for (const auto& row : rows) {
    UINT line = 99;
    EXPECT_EQ(SetupOpenInfFileA(row.path, nullptr, row.style, &line), INVALID_HANDLE_VALUE) << row.path;
    EXPECT_EQ(GetLastError(), row.error) << row.path;
    EXPECT_EQ(line, row.line) << row.path;
  }
  // errorLine may be null.
  HINF old = SetupOpenInfFileA("C:\\WINDOWS\\INF\\old.inf", nullptr, INF_STYLE_OLDNT, nullptr);
  EXPECT_NE(old, INVALID_HANDLE_VALUE);
  SetupCloseInfFile(old);
}

TEST_F(InfFolderTest, InfFileListOfAFolder) {
  Write(inf_ / "oem2.inf", Win4(""));
  Write(inf_ / "NET1.INF", Win4(""));
  Write(inf_ / "oem2.pnf", "binary");
  Write(inf_ / "old.inf", "[Identification]\r\nOptionType=NetAdapter\r\n");
  Write(inf_ / "broken.inf", Win4("[S]\r\nk=\"open\r\n"));
  // One file name with backslashes in it on the local file system; listed as it is, it would read
  // as a path that climbs out of the folder.
  Write(inf_ / "oem3\\..\\..\\escape.inf", Win4(""));
  // Matches *.inf by name but is a folder, so it must be left out when it comes to reading it.
  fs::create_directories(inf_ / "sub.inf");

  DWORD required = 0;
  ASSERT_TRUE(SetupGetInfFileListA("C:\\WINDOWS\\INF\\", INF_STYLE_WIN4, nullptr, 0, &required));
  // The length keeps the inner NULs: 8 + 1, 8 + 1 and the closing NUL make 19.
  const std::string expected("NET1.INF\0oem2.inf\0\0", 19);
  EXPECT_EQ(required, expected.size());
  // Filled with 'x' so that the comparison below also shows that the last NUL was written.
  std::vector<char> list(required, 'x');
  EXPECT_FALSE(SetupGetInfFileListA("C:\\WINDOWS\\INF\\", INF_STYLE_WIN4, list.data(), required - 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A null folder must give the same list, as it stands for the INF folder under C:\WINDOWS.
  ASSERT_TRUE(SetupGetInfFileListA(nullptr, INF_STYLE_WIN4, list.data(), required, nullptr));
  EXPECT_EQ(std::string(list.data(), list.size()), expected);

  // broken.inf is absent under this style too, since a file that does not parse is passed over
  // before its style is looked at.
  ASSERT_TRUE(SetupGetInfFileListA("C:\\WINDOWS\\INF", INF_STYLE_OLDNT, nullptr, 0, &required));
  EXPECT_EQ(required, 9u);  // "old.inf" and the list's end
  EXPECT_FALSE(SetupGetInfFileListA("C:\\WINDOWS\\NOFOLDER\\", INF_STYLE_WIN4, nullptr, 0, &required));
}

TEST_F(InfFolderTest, DeleteAndAttributes) {
  Write(inf_ / "oem4.inf", "x");
  // Owner read alone makes the file read-only; setting FILE_ATTRIBUTE_NORMAL must bring the write
  // permission back.
  fs::permissions(inf_ / "oem4.inf", fs::perms::owner_read);
  EXPECT_TRUE(SetFileAttributesA("C:\\WINDOWS\\INF\\OEM4.INF", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE((fs::status(inf_ / "oem4.inf").permissions() & fs::perms::owner_write) != fs::perms::none);
  EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\INF\\OEM4.INF"));
  EXPECT_FALSE(fs::exists(inf_ / "oem4.inf"));
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\INF\\OEM4.INF"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // DeleteFileA refuses a folder, and the check after it makes sure the folder is still there.
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\INF"));
  EXPECT_TRUE(fs::exists(inf_));
  // A path that climbs out of its drive must fail here as it does in LocalPath.
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\INF\\..\\..\\..\\registry.db"));
}

}  // namespace
