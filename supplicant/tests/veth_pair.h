// A private network namespace with one veth pair for a test: the test
// process moves into a namespace of its own (so nothing it makes is seen
// outside, and the namespace goes with the process even when the test
// fails), joins the two ends "vS" (the supplicant's, under DERIro) and "vA"
// (the authenticator's), and runs peer programs there, each killed at the
// end of the test or when the test process dies.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tamsoguard_test {

class VethPair {
 public:
  // Empty when the pair is up; otherwise why it cannot be made (the test skips).
  std::string Create();
  ~VethPair();

  static constexpr const char* kSupplicantEnd = "vS";
  static constexpr const char* kAuthenticatorEnd = "vA";
  static bool MacOf(const char* interfaceName, uint8_t mac[6]);

  // A scratch folder of the test, removed at the end.
  const std::string& Folder() const { return folder_; }
  std::string WriteFile(const std::string& name, const std::string& text) const;

  // Starts a program with its output in a log file of the folder. Returns its pid.
  int Spawn(const std::vector<std::string>& argv, const std::string& logName);
  // Reads a log file of the folder.
  std::string Log(const std::string& logName) const;
  // Waits until the log holds the text (true), or the program writing it has
  // ended without it (false): however long a busy machine takes, never for
  // a fixed time.
  bool WaitForLog(const std::string& logName, const std::string& text) const;
  // Ends a spawned program (SIGTERM, then SIGKILL) and reaps it.
  void Stop(int pid);

 private:
  std::string folder_;
  std::vector<int> children_;
  std::map<std::string, int> writers_;  // log name -> the program writing it
};

// Runs a shell command inside the test's namespace; true when it exits 0.
bool RunCommand(const std::string& command);
// The standard output of a shell command.
std::string CommandOutput(const std::string& command);
// True when the program is on PATH.
bool HaveProgram(const char* name);

}  // namespace tamsoguard_test
