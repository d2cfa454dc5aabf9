// A named semaphore as the machine's processes share it: a second process
// opens the same object and sees the units the first took; the object goes
// with its last handle, also when a holder died without closing; a wait
// ends when another process releases; a release past the maximum fails.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/win32/kernel_objects.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

constexpr const char* kName = "Global\\ZpxLib";

// Runs `body` in a child process; its exit code.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class MachineSemaphoreTest : public RegistryFixture {};

TEST_F(MachineSemaphoreTest, ProcessesShareOneCountUntilTheLastHandleGoes) {
  HANDLE first = CreateSemaphoreA(nullptr, 1000, 1000, kName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

  // Another process opens the same object, takes two units and dies
  // holding its handle: the units stay taken, its handle is gone.
  EXPECT_EQ(InChild([] {
              HANDLE h = CreateSemaphoreA(nullptr, 1000, 1000, kName);
              if (!h || GetLastError() != DWORD(ERROR_ALREADY_EXISTS)) return 1;
              if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0 || WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return 2;
              return 0;
            }),
            0);
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(first, 1, &previous));
  EXPECT_EQ(previous, 998);
  ASSERT_TRUE(ReleaseSemaphore(first, 1, &previous));
  EXPECT_EQ(previous, 999);
  // At its maximum a release fails and the count stays.
  EXPECT_FALSE(ReleaseSemaphore(first, 1, &previous));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, 999);

  // A second handle of this process keeps the object after the first goes.
  HANDLE second = CreateSemaphoreA(nullptr, 5, 5, kName);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(CloseHandle(first));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseSemaphore(second, 1, &previous));
  EXPECT_EQ(previous, 999);
  ASSERT_TRUE(CloseHandle(second));

  // With no handle left the next creation makes the object anew, with its
  // own counts; names compare without regard to case.
  EXPECT_EQ(InChild([] {
              HANDLE h = CreateSemaphoreA(nullptr, 3, 7, "global\\zpxlib");
              if (!h || GetLastError() != DWORD(ERROR_SUCCESS)) return 1;
              LONG before = -1;
              if (!ReleaseSemaphore(h, 4, &before) || before != 3) return 2;
              if (ReleaseSemaphore(h, 1, &before)) return 3;
              return 0;
            }),
            0);
}

TEST_F(MachineSemaphoreTest, AWaitEndsWhenAnotherProcessReleases) {
  HANDLE h = CreateSemaphoreA(nullptr, 0, 2, kName);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE other = CreateSemaphoreA(nullptr, 0, 2, kName);
    usleep(50 * 1000);
    _exit(other && ReleaseSemaphore(other, 1, nullptr) ? 0 : 1);
  }
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  CloseHandle(h);
}

TEST_F(MachineSemaphoreTest, WithoutAMachineRootANamedSemaphoreStaysInTheProcess) {
  win32::SetRegistryDatabase("");
  HANDLE a = CreateSemaphoreA(nullptr, 1, 1, kName);
  ASSERT_NE(a, nullptr);
  HANDLE b = CreateSemaphoreA(nullptr, 1, 1, kName);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
