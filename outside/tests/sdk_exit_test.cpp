// The SDK stand-in's event thread does not outlive the SDK: a program that
// started the SDK and returns from main without acExit ends normally,
// rather than being aborted by a thread destroyed while it still runs.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "outside/tests/running_host.h"

namespace {

constexpr char kMachine[] =
    "[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n";

TEST(SdkExitTest, AProgramEndingWithoutAcExitEndsNormally) {
  outside::testing::RunningHost host;
  std::string why;
  ASSERT_TRUE(host.Start(kMachine, why)) << why;
  const std::string root = "TAMSO_MACHINE_ROOT=" + host.Root().string();
  char* argv[] = {const_cast<char*>(TAMSO_SDK_EXIT_PROGRAM), nullptr};
  char* envp[] = {const_cast<char*>(root.c_str()), nullptr};
  for (int run = 0; run < 3; ++run) {
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TAMSO_SDK_EXIT_PROGRAM, nullptr, nullptr, argv, envp), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
