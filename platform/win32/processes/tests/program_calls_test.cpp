// The program's own calls of the update code: its version resource, the
// machine's temporary folder, wide strings, and processes of the program
// folder (arguments split, no search path, the handle signalled at the
// end).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/processes/processes.h"
#include "platform/win32/files/temp_folder.h"
#include "platform/win32/tests/registry_fixture.h"
#include "platform/win32/resources/version_info.h"
#include "platform/win32/base/wide_strings.h"

namespace {

namespace fs = std::filesystem;

// Checks the calls an update program makes for itself, on top of the state that RegistryFixture
// provides, such as the root_ and base_ paths. The version resource and the program folder are set
// through win32 functions outside the Win32 calls under test, so a test sets them first, makes its
// calls and then resets them. The process test goes through a real script and a log file, because
// the arguments a child received can only be seen from what it wrote.
class ProgramCallsTest : public RegistryFixture {};

TEST_F(ProgramCallsTest, AnswersTheProgramsVersionResourceOnly) {
  char program[4096] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  // Starts nonzero so that the later check for 0 shows the size call wrote it.
  DWORD handle = 7;
  win32::ClearProgramVersionResource();
  EXPECT_EQ(GetFileVersionInfoSizeA(program, &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  win32::VersionResource resource;
  // MAKELONG takes the low word first: (1, 2) gives 0x00020001 and (300, 3) gives 0x0003012C, as
  // 300 is 0x12C.
  resource.fileVersionMS = MAKELONG(1, 2);
  resource.fileVersionLS = MAKELONG(300, 3);
  resource.strings = {{"040904E4\\ProductVersion", "2, 1, 3, 300"}};
  win32::SetProgramVersionResource(resource);
  const DWORD size = GetFileVersionInfoSizeA(program, &handle);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(program, 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  // The returned pointers lead into block, so it has to outlive every use of value and fixed.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x0003012Cu);
  // The resource was stored under 040904E4; asking with a small e shows that the lookup ignores
  // case.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\ProductVersion", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "2, 1, 3, 300");
  // Twelve characters and the NUL.
  EXPECT_EQ(length, 13u);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\Comments", &value, &length));
  // Another file gets no answer even while a resource is set.
  EXPECT_EQ(GetFileVersionInfoSizeA("/bin/sh", &handle), 0u);
  win32::ClearProgramVersionResource();
}

TEST_F(ProgramCallsTest, TheTemporaryFolderIsTheMachinesOwn) {
  char folder[MAX_PATH] = {};
  // A buffer that is too small yields the size needed with the NUL, 17; a call that fits yields
  // the length without it, 16.
  EXPECT_EQ(GetTempPathA(4, folder), 17u);
  ASSERT_EQ(GetTempPathA(sizeof folder, folder), 16u);
  EXPECT_STREQ(folder, "C:\\WINDOWS\\TEMP\\");
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/drive_c/WINDOWS/TEMP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProgramCallsTest, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    const char* text;
    std::u16string wide;
  };
  const Case cases[] = {{"C:\\TEMP\\a.exe", u"C:\\TEMP\\a.exe"}, {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
                        {"\xf0\x9f\x93\xb6", u"\U0001F4F6"}};
  for (const Case& c : cases) {
    WCHAR wide[32] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, c.text, -1, wide, 32);
    EXPECT_EQ(std::u16string(wide), c.wide);
    // The count is in UTF-16 units with the NUL: the last case is one character but a surrogate
    // pair, so n is 3.
    EXPECT_EQ(n, static_cast<int>(c.wide.size() + 1));
    EXPECT_EQ(win32::Narrow(c.wide), c.text);
  }
  WCHAR small[2];
  // "abc" needs four units with its NUL, so two are too few.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // 0xC3 opens a two-byte sequence and "(" cannot continue it.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xc3(", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(ProgramCallsTest, StartsProgramsOfTheProgramFolderWithTheirArguments) {
  const std::string folder = base_ + "/programs";
  fs::create_directories(folder);
  const std::string log = base_ + "/arguments";
  // Each run appends one line, with every argument in brackets, so the splitting stays visible.
  std::ofstream(folder + "/recorder") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> " << log
                                      << "\necho >> " << log << "\n";
  fs::permissions(folder + "/recorder", fs::perms::owner_all);
  // A program of the current folder is not found by its name.
  win32::SetProgramFolder(folder);
  struct Case {
    const char* line;
    bool starts;
  };
  // The star must arrive as it is, with no shell expanding it; the path case names a script that
  // exists and is still refused.
  const Case cases[] = {{"recorder -d *", true}, {"recorder \"two words\" x", true}, {"nothere -R", false},
                        {"../programs/recorder", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                        &process);
    EXPECT_EQ(started != FALSE, c.starts);
    if (!started) continue;
    // Waiting before the next case keeps the log lines in the order of the cases.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  win32::SetProgramFolder("");
  std::ifstream in(log);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "[-d][*]");
  EXPECT_EQ(second, "[two words][x]");
}

}  // namespace
