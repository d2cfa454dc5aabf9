// Named semaphores and mutexes as the machine's processes share them: a
// second process opens the same object and sees the units the first took;
// the object goes with its last handle, also when a holder died without
// closing; a wait ends when another process releases; a release past the
// maximum fails. A mutex is one thread's at a time, owned again by its
// owner, refused to others' releases and abandoned when its owner ends.
// Waits on several objects take machine objects and local ones together.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/win32/objects/kernel_objects.h"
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

class MachineObjectTest : public RegistryFixture {};

TEST_F(MachineObjectTest, ProcessesShareOneCountUntilTheLastHandleGoes) {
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

TEST_F(MachineObjectTest, AWaitEndsWhenAnotherProcessReleases) {
  HANDLE h = CreateSemaphoreA(nullptr, 0, 2, kName);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE other = CreateSemaphoreA(nullptr, 0, 2, kName);
    usleep(50 * 1000);
    _exit(other && ReleaseSemaphore(other, 1, nullptr) ? 0 : 1);
  }
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  CloseHandle(h);
}

TEST_F(MachineObjectTest, WithoutAMachineRootANamedSemaphoreStaysInTheProcess) {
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

constexpr const char* kMutexName = "Local\\TAMSOGUARD";

TEST_F(MachineObjectTest, ANamedMutexIsOneThreadsAcrossProcesses) {
  HANDLE mine = CreateMutexA(nullptr, TRUE, kMutexName);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // The owner takes it again; each take needs its release.
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
  // Another process opens it (its wish to own it ignored), cannot take it
  // nor release it.
  EXPECT_EQ(InChild([] {
              HANDLE h = CreateMutexA(nullptr, TRUE, kMutexName);
              if (!h || GetLastError() != DWORD(ERROR_ALREADY_EXISTS)) return 1;
              if (WaitForSingleObject(h, 0) != WAIT_TIMEOUT) return 2;
              if (ReleaseMutex(h) || GetLastError() != DWORD(ERROR_NOT_OWNER)) return 3;
              return 0;
            }),
            0);
  // Another thread of this process cannot take it either.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT); }).join();
  ASSERT_TRUE(ReleaseMutex(mine));
  EXPECT_EQ(InChild([] {
              HANDLE h = CreateMutexA(nullptr, FALSE, kMutexName);
              return h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(ReleaseMutex(mine));
  EXPECT_FALSE(ReleaseMutex(mine));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));

  // Free now: a process waits for it, takes it and ends without releasing
  // it; the next wait takes the abandoned mutex and says so, then it is
  // this thread's as any other.
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE h = CreateMutexA(nullptr, FALSE, kMutexName);
    _exit(h && WaitForSingleObject(h, 5000) == WAIT_OBJECT_0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_ABANDONED_0);
  EXPECT_EQ(InChild([] {
              HANDLE h = CreateMutexA(nullptr, FALSE, kMutexName);
              return h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(ReleaseMutex(mine));
  // A name of one kind is no object of the other.
  EXPECT_EQ(CreateSemaphoreA(nullptr, 1, 1, kMutexName), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(CloseHandle(mine));
  EXPECT_EQ(win32::OpenHandleCount(), 0u);
}

TEST_F(MachineObjectTest, AMutexOfTheProcessWithoutAMachineRoot) {
  win32::SetRegistryDatabase("");
  HANDLE a = CreateMutexA(nullptr, FALSE, kMutexName);
  ASSERT_NE(a, nullptr);
  HANDLE b = CreateMutexA(nullptr, FALSE, kMutexName);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // A thread takes it through one handle and ends holding it: abandoned.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_ABANDONED_0);
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(b));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  }).join();
  EXPECT_TRUE(ReleaseMutex(a));
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(MachineObjectTest, AWaitOnSeveralObjectsTakesMachineAndLocalOnes) {
  HANDLE first = CreateSemaphoreA(nullptr, 0, 2, "Global\\First");
  HANDLE second = CreateSemaphoreA(nullptr, 0, 2, "Global\\Second");
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(first && second && event);
  const HANDLE all[] = {first, second, event};
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 10), WAIT_TIMEOUT);
  // Another process's release of the second ends a wait for any.
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE other = CreateSemaphoreA(nullptr, 0, 2, "Global\\Second");
    usleep(50 * 1000);
    _exit(other && ReleaseSemaphore(other, 1, nullptr) ? 0 : 1);
  }
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The unit was taken: the count is back at 0.
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(first, 1, &previous));
  EXPECT_EQ(previous, 0);
  // A wait for all takes nothing until every object is there.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(InChild([] {
              HANDLE h = CreateSemaphoreA(nullptr, 0, 2, "Global\\First");
              LONG before = -1;
              // still 1: the wait for all did not take it
              return h && ReleaseSemaphore(h, 1, &before) && before == 1 ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(ReleaseSemaphore(second, 1, nullptr));
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 10), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseSemaphore(first, 1, &previous));
  EXPECT_EQ(previous, 1);  // one of the two taken
  ASSERT_TRUE(ReleaseSemaphore(second, 1, &previous));
  EXPECT_EQ(previous, 0);
  // The local event is first in order when it is set too.
  ASSERT_TRUE(SetEvent(event));
  const HANDLE eventFirst[] = {event, first};
  EXPECT_EQ(WaitForMultipleObjects(2, eventFirst, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, eventFirst, FALSE, 0), WAIT_OBJECT_0 + 1);
  // One object twice in a wait for all is refused.
  const HANDLE twice[] = {first, first};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  for (HANDLE h : all) CloseHandle(h);
  EXPECT_EQ(win32::OpenHandleCount(), 0u);
}

}  // namespace
