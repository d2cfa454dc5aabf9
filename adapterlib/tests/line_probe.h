// Test helper: a probe program in a process of its own, driven line by
// line: a command written to its standard input, its one answer line read
// back from its standard output. "exit" ends it when the probe goes.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tamsolib_test {

class LineProbe {
 public:
  // `program` runs with `environment` ("NAME=value" lines) as its whole
  // environment.
  LineProbe(const char* program, const std::vector<std::string>& environment) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~LineProbe() {
    if (in_) {
      std::fputs("exit\n", in_);
      std::fclose(in_);
    }
    if (out_) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  LineProbe(const LineProbe&) = delete;
  LineProbe& operator=(const LineProbe&) = delete;

  // The answer line to `command`, of any length, without its newline.
  std::string Ask(const std::string& command) {
    if (!in_ || !out_) return "no probe";
    std::fprintf(in_, "%s\n", command.c_str());
    std::fflush(in_);
    std::string answer;
    char chunk[8192];
    while (std::fgets(chunk, sizeof chunk, out_)) {
      answer += chunk;
      if (!answer.empty() && answer.back() == '\n') break;
    }
    if (answer.empty()) return "probe ended";
    if (answer.back() == '\n') answer.pop_back();
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace tamsolib_test
