// The per-user runtime folder: its place follows XDG_RUNTIME_DIR only when
// that names an absolute folder; it is made private, or a folder that is
// there is used only when it is a real folder of this user's that nobody
// else can reach, and a refusal says what is wrong and what to do.
#include "platform/win32/files/user_runtime_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class UserRuntimeFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) saved_ = runtime;
  }
  void TearDown() override {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(base_);
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  fs::path base_;
  std::optional<std::string> saved_;
};

TEST_F(UserRuntimeFolderTest, ItsPlaceFollowsAnAbsoluteXdgRuntimeDirOnly) {
  const std::string inTmp = "/tmp/tamso-" + std::to_string(geteuid());
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {"/run/user/4242", "/run/user/4242/tamso"},
      {nullptr, inTmp},
      {"", inTmp},
      {"relative/folder", inTmp},
  };
  for (const Case& c : cases) {
    if (c.value) setenv("XDG_RUNTIME_DIR", c.value, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(win32::UserRuntimeFolderPath(), c.expected) << (c.value ? c.value : "unset");
  }
}

TEST_F(UserRuntimeFolderTest, OnlyARealPrivateFolderOfThisUsersIsUsed) {
  // Each case makes what is at the folder's place before it is prepared.
  unsetenv("XDG_RUNTIME_DIR");  // the refusals then name the variable as the way out
  struct Case {
    const char* why;
    std::function<bool(const fs::path&)> make;  // false: cannot be made here (skipped)
    std::vector<std::string> said;              // empty: used
  } cases[] = {
      {"nothing there: made 0700", [](const fs::path&) { return true; }, {}},
      {"a private folder of this user's", [](const fs::path& p) { return mkdir(p.c_str(), 0700) == 0; }, {}},
      {"others may list it",
       [](const fs::path& p) { return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), 0755) == 0; },
       {"group or others can reach it", "0755", "chmod 700", "XDG_RUNTIME_DIR"}},
      {"others may write into it",
       [](const fs::path& p) { return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), 01777) == 0; },
       {"group or others can reach it", "1777"}},
      {"another user made it first",
       [](const fs::path& p) {
         return geteuid() == 0 && mkdir(p.c_str(), 0700) == 0 && chown(p.c_str(), kNobody, kNobody) == 0;
       },
       {"belongs to user 65534", "not to this user (" + std::to_string(geteuid()) + ")", "XDG_RUNTIME_DIR"}},
      {"a symbolic link to a private folder of this user's",
       [this](const fs::path& p) {
         return mkdir((base_ / "target").c_str(), 0700) == 0 && symlink((base_ / "target").c_str(), p.c_str()) == 0;
       },
       {"symbolic link or not a folder", "XDG_RUNTIME_DIR"}},
      {"a file", [](const fs::path& p) { return std::ofstream(p).good(); }, {"symbolic link or not a folder"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::remove_all(base_ / "target");
    const fs::path folder = base_ / ("tamso-" + std::to_string(n++));
    if (!c.make(folder)) {
      std::printf("skipped (needs root): %s\n", c.why);
      continue;
    }
    const std::string said = win32::PrepareUserRuntimeFolder(folder.string());
    if (c.said.empty()) {
      EXPECT_EQ(said, "") << c.why;
      EXPECT_EQ(Mode(folder), 0700u) << c.why;
      continue;
    }
    EXPECT_EQ(said.rfind(folder.string() + ": ", 0), 0u) << c.why << ": " << said;
    for (const std::string& words : c.said) EXPECT_NE(said.find(words), std::string::npos) << c.why << ": " << said;
  }
  // A folder that was refused is left as it was: never taken over.
  EXPECT_EQ(Mode(base_ / "tamso-2"), 0755u);
}

}  // namespace
