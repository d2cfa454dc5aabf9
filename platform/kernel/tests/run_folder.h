// Test helper: a scratch folder of the running test program's own, under a
// folder of the build (captures, pictures, judges' input files), so that two
// runs of one build folder at once (a retry, a second terminal, an editor's
// test runner) never write or read each other's files.
//
// RunFolder(base) makes <base>/run-XXXXXX (mkdtemp) on first use and gives
// the same folder for the rest of the program. At the program's end the
// folder is removed when every test passed, unless TAMSO_KEEP is set in the
// environment; when a test failed it stays, and its name is printed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace tamso_testing {

namespace run_folder_detail {

class Cleanup : public ::testing::EmptyTestEventListener {
 public:
  explicit Cleanup(std::string folder) : folder_(std::move(folder)) {}
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (unit.Passed() && getenv("TAMSO_KEEP") == nullptr) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    } else {
      std::fprintf(stderr, "this run's files are kept in %s\n", folder_.c_str());
    }
  }

 private:
  std::string folder_;
};

}  // namespace run_folder_detail

inline std::string RunFolder(const std::string& base) {
  static std::mutex lock;
  static std::map<std::string, std::string> folders;
  std::lock_guard<std::mutex> hold(lock);
  auto found = folders.find(base);
  if (found != folders.end()) return found->second;
  std::error_code error;
  std::filesystem::create_directories(base, error);
  std::string pattern = base + "/run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder of this run under " << base;
    return base;
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new run_folder_detail::Cleanup(pattern));
  folders.emplace(base, pattern);
  return pattern;
}

}  // namespace tamso_testing
