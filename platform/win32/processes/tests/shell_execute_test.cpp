// ShellExecuteA starts a program of the program folder with its parameters
// as one argument, untouched by any shell, and refuses what is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/processes/shell_execute.h"

namespace fs = std::filesystem;

namespace {

class ShellExecuteTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-shell-XXXXXX";
    scratch_ = mkdtemp(pattern);
    win32::SetProgramFolder(scratch_.string());
    // The program writes its arguments, one a line, and its folder.
    std::ofstream(scratch_ / "Recorder.exe") << "#!/bin/sh\n"
                                             << "out=" << (scratch_ / "called").string() << "\n"
                                             << "pwd > \"$out.tmp\"\n"
                                             << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                                             << "mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(scratch_ / "Recorder.exe", fs::perms::owner_all);
    std::ofstream(scratch_ / "plain.txt") << "not a program\n";
  }
  void TearDown() override {
    win32::SetProgramFolder("");
    fs::remove_all(scratch_);
  }
  // What the program recorded, once it has (the file comes whole, by a
  // rename), however long a busy machine takes to run it.
  std::string Called() {
    while (!fs::exists(scratch_ / "called")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(scratch_ / "called");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static intptr_t Code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }
  fs::path scratch_;
};

TEST_F(ShellExecuteTest, StartsTheProgramWithItsParametersAsOneArgumentUntouched) {
  const char* parameters = "devmgr.dll X /DeviceID PCI\\VEN_1&DEV_2\\3&1 ; echo hacked > $HOME `id` \"q\"";
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "recorder.EXE", parameters, scratch_.c_str(), 5)), 32);
  EXPECT_EQ(Called(), scratch_.string() + "\n" + parameters + "\n");
}

TEST_F(ShellExecuteTest, RefusesWhatIsNoProgramOfTheFolderAndOtherVerbs) {
  const struct {
    const char* verb;
    const char* file;
    intptr_t result;
  } cases[] = {
      {"open", "missing.exe", SE_ERR_FNF},      {"open", "plain.txt", SE_ERR_FNF},
      {"open", "../Recorder.exe", SE_ERR_FNF},  {"open", "/bin/sh", SE_ERR_FNF},
      {"open", nullptr, SE_ERR_FNF},            {"print", "Recorder.exe", SE_ERR_NOASSOC},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file, "x", nullptr, 5)), c.result) << (c.file ? c.file : "null");
  EXPECT_FALSE(fs::exists(scratch_ / "called"));
  // A null verb opens, and without parameters the program gets none.
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, "Recorder.exe", nullptr, nullptr, 5)), 32);
  EXPECT_EQ(Called(), fs::current_path().string() + "\n");
}

}  // namespace
