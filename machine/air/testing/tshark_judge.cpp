/*
 * Runs outside programs on captures and turns what they print into values a test can compare. Each
 * run goes through one helper that flushes the open captures, forks, and collects the child's
 * standard output and exit status. The tshark queries build on each other: the problem list is a
 * field query with a fixed filter, whose tab-separated output is cut into rows. A program that
 * fails is reported as a non-fatal test failure, and whatever it printed is still returned, so
 * callers may get empty or partial results.
 */
#include "machine/air/testing/tshark_judge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <sstream>

#include "machine/air/capture/air_capture.h"
#include "platform/kernel/tests/run_folder.h"

#ifndef TAMSO_CAPTURE_DIR
#define TAMSO_CAPTURE_DIR "captures"
#endif

namespace machine::air::testing {

namespace {

// Runs the program with the arguments and returns its standard output.
// The captures this process writes are flushed first, so that a judge of
// one finds every frame put on the air so far.
std::string Run(const std::vector<std::string>& args, int& status) {
  FlushOpenCaptures();
  int pipeFds[2];
  // The status stays -1 when the pipe or the fork fails or the child is ended by a signal, so
  // callers can tell these from an exit code.
  status = -1;
  // Everything the child needs is made before the fork (no allocation after it).
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the call; execvp doesn't write to
  // them.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    const int devNull = ::open("/dev/null", 0);
    if (devNull >= 0) dup2(devNull, 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. A program that can't
    // be started thus shows up as status 127, which TsharkAvailable reads as not available.
    _exit(127);
  }
  // The parent has to close its copy of the write end, or the read loop would never see the end of
  // the output.
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int wstatus = 0;
  // Waiting comes after reading to the end: a child with more output than the pipe holds would
  // block on writing while the parent waited for it.
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
  return out;
}

std::vector<std::string> BaseArgs(const std::string& pcap, const std::vector<std::string>& prefs) {
  std::vector<std::string> args = {"tshark", "-n", "-r", pcap, "-o", "wlan.check_fcs:TRUE",
                                   "-o", "wlan.check_checksum:TRUE",
                                   "-o", "wlan_radio.tsf_at_end:FALSE"};
  for (const std::string& p : prefs) {
    args.push_back("-o");
    args.push_back(p);
  }
  return args;
}

std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> row;
    size_t start = 0;
    // Empty cells are kept so that a cell's index matches its field: two tabs in a row give an
    // empty string between them, and an empty line gives one empty cell.
    while (true) {
      const size_t tab = line.find('\t', start);
      row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

bool TsharkAvailable() {
  int status = 0;
  Run({"tshark", "--version"}, status);
  return status == 0;
}

std::vector<std::vector<std::string>> TsharkFields(const std::string& pcap,
                                                   const std::vector<std::string>& fields,
                                                   const std::string& filter,
                                                   const std::vector<std::string>& prefs) {
  std::vector<std::string> args = BaseArgs(pcap, prefs);
  // The tab separator is what Rows splits on, so the two must change together.
  args.insert(args.end(), {"-T", "fields", "-E", "separator=/t", "-E", "occurrence=a",
                           "-E", "aggregator=,"});
  for (const std::string& f : fields) {
    args.push_back("-e");
    args.push_back(f);
  }
  if (!filter.empty()) {
    args.push_back("-Y");
    args.push_back(filter);
  }
  int status = 0;
  const std::string out = Run(args, status);
  EXPECT_EQ(status, 0) << "tshark failed on " << pcap;
  return Rows(out);
}

std::vector<std::string> TsharkProblems(const std::string& pcap,
                                        const std::vector<std::string>& prefs) {
  // Error severity is 0x00800000 in Wireshark's expert levels.
  const auto rows = TsharkFields(pcap, {"frame.number", "_ws.expert.message"},
                                 "_ws.malformed || _ws.expert.severity >= 0x00800000", prefs);
  std::vector<std::string> problems;
  for (const auto& row : rows) {
    problems.push_back(row[0] + ": " + (row.size() > 1 ? row[1] : std::string("malformed")));
  }
  return problems;
}

std::vector<std::string> PythonJudgeLines(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"/usr/bin/python3", script};
  command.insert(command.end(), args.begin(), args.end());
  int status = 0;
  const std::string out = Run(command, status);
  std::string joined;
  for (const std::string& a : command) joined += a + " ";
  EXPECT_EQ(status, 0) << joined;
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // A carriage return before the line feed is dropped, so lines compare equal whichever ending
    // the script prints.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string CapturePathForTest() {
  const std::string folder = tamso_testing::RunFolder(TAMSO_CAPTURE_DIR);
  // GoogleTest has a current test only while one is running, so this must be called from within a
  // test.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    // Parameterised tests have slashes in their names, which would act as folders in the path:
    // A/B.C/0 becomes A_B.C_0.
    if (c == '/') c = '_';
  }
  return folder + "/" + name + ".pcap";
}

}  // namespace machine::air::testing
