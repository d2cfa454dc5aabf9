// LoadLibrary, GetProcAddress and LoadString: modules come from the
// program's folder only, never from the current directory; names with a
// path are refused; names match without regard to case; strings are
// truncated and terminated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/resources/string_resources.h"

namespace fs = std::filesystem;

namespace {

constexpr char kModule[] = "Win32TestModule.dll";

class ModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-modules-XXXXXX";
    scratch_ = mkdtemp(pattern);
    original_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(original_);
    win32::SetProgramFolder("");
    fs::remove_all(scratch_);
  }
  fs::path scratch_, original_;
};

TEST_F(ModulesTest, LoadsFromTheProgramFolderAndCallsExports) {
  HMODULE module = LoadLibraryA(kModule);
  ASSERT_NE(module, nullptr);
  auto answer = win32::ProcAddress<int (*)()>(module, "TestModuleAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NotExported"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(module, path, sizeof path), 0u);
  EXPECT_EQ(fs::path(path), fs::path(win32::ProgramFolder()) / kModule);
  EXPECT_TRUE(FreeLibrary(module));
  // Windows file names are case-blind.
  HMODULE again = LoadLibraryA("win32testmodule.DLL");
  EXPECT_NE(again, nullptr);
  if (again != nullptr) FreeLibrary(again);
}

TEST_F(ModulesTest, NamesWithAPathAreRefused) {
  const std::string inProgramFolder = win32::ProgramFolder() + "/" + kModule;
  for (const std::string& name : {std::string("../bin/") + kModule, std::string("sub/") + kModule,
                                  std::string("sub\\") + kModule, inProgramFolder, std::string(".."),
                                  std::string("C:") + kModule, std::string("")}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
  }
}

TEST_F(ModulesTest, TheCurrentDirectoryIsNeverSearched) {
  // A module planted in the current directory under a name the program
  // folder does not have is not loaded, and one the program folder has is
  // taken from the program folder.
  fs::copy_file(fs::path(win32::ProgramFolder()) / kModule, scratch_ / "Planted.dll");
  fs::current_path(scratch_);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("Planted.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // With the folder set as the program folder it is found there.
  win32::SetProgramFolder(scratch_.string());
  HMODULE module = LoadLibraryA("Planted.dll");
  EXPECT_NE(module, nullptr);
  if (module != nullptr) FreeLibrary(module);
}

TEST_F(ModulesTest, LoadStringTruncatesAndTerminates) {
  HMODULE module = LoadLibraryA(kModule);
  ASSERT_NE(module, nullptr);
  const struct {
    UINT id;
    int size;
    int length;
    const char* text;
  } rows[] = {
      {100, 64, 5, "short"},
      {101, 8, 7, "a longe"},  // size - 1 characters and a NUL
      {100, 1, 0, ""},
      {999, 64, 0, ""},  // an id the module does not carry
  };
  for (const auto& row : rows) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(module, row.id, buffer, row.size), row.length) << row.id;
    EXPECT_STREQ(buffer, row.text) << row.id;
  }
  char buffer[8] = "stale";
  EXPECT_EQ(LoadStringA(nullptr, 100, buffer, sizeof buffer), 0);  // no module: empty
  EXPECT_STREQ(buffer, "");
  FreeLibrary(module);
}

}  // namespace
