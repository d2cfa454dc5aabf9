// The registry database as processes of the machine share it: two writers
// at once lose nothing, a writer killed in the middle of a stream of writes
// leaves every committed value readable (checked with SQLite's own integrity
// check), and the files are readable and writable by their owner only.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/win32/tests/registry_fixture.h"

namespace {

constexpr const char* kKeyPath = "Software\\Writers";

std::string ValueName(int writer, int i) {
  return "w" + std::to_string(writer) + "_" + std::to_string(i);
}

// In a child: writes `count` values (data = i); exits 0 when every call
// succeeded. With a pipe, reports each committed index on it.
[[noreturn]] void WriteValues(int writer, int count, int reportFd) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    _exit(2);
  for (int i = 0; i < count; ++i) {
    DWORD data = static_cast<DWORD>(i);
    if (RegSetValueExA(key, ValueName(writer, i).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&data), sizeof data) != ERROR_SUCCESS)
      _exit(3);
    if (reportFd >= 0 && write(reportFd, &i, sizeof i) != sizeof i) _exit(4);
  }
  _exit(0);
}

pid_t Spawn(int writer, int count, int reportFd = -1) {
  pid_t pid = fork();
  if (pid == 0) WriteValues(writer, count, reportFd);
  return pid;
}

// Every value 0..count-1 of the writer reads back with its data.
void ExpectValues(HKEY key, int writer, int count) {
  for (int i = 0; i < count; ++i) {
    DWORD data = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, ValueName(writer, i).c_str(), nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&data), &size),
              ERROR_SUCCESS)
        << ValueName(writer, i);
    ASSERT_EQ(data, static_cast<DWORD>(i));
  }
}

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

class RegistryProcesses : public RegistryFixture {};

TEST_F(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
  constexpr int kCount = 400;
  // The parent has a connection open before the fork; the children must not
  // use it.
  HKEY key = Create(HKEY_LOCAL_MACHINE, kKeyPath);
  pid_t a = Spawn(1, kCount);
  pid_t b = Spawn(2, kCount);
  for (pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ExpectValues(key, 1, kCount);
  ExpectValues(key, 2, kCount);
  DWORD total = 0;
  char name[32];
  for (DWORD cch = sizeof name; RegEnumValueA(key, total, name, &cch, nullptr, nullptr, nullptr,
                                              nullptr) == ERROR_SUCCESS;
       cch = sizeof name)
    ++total;
  EXPECT_EQ(total, 2u * kCount);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryProcesses, AWriterKilledMidStreamLeavesEveryCommittedValue) {
  constexpr int kEnough = 300;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = Spawn(7, 1000000, fds[1]);
  close(fds[1]);
  int committed = -1, index = 0;
  while (committed + 1 < kEnough && read(fds[0], &index, sizeof index) == sizeof index)
    committed = index;
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Indexes the child reported after the ones we read were committed too.
  while (read(fds[0], &index, sizeof index) == sizeof index) committed = index;
  close(fds[0]);
  ASSERT_GE(committed + 1, kEnough);

  EXPECT_EQ(IntegrityCheck(win32::RegistryDatabasePath()), "ok");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ExpectValues(key, 7, committed + 1);
  // And the database still takes writes.
  const BYTE after = 1;
  EXPECT_EQ(RegSetValueExA(key, "after", 0, REG_BINARY, &after, 1), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryProcesses, FilesAreOwnerOnly) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Secret");
  const BYTE data[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExA(key, "k", 0, REG_BINARY, data, 3), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(stat(root_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "machine root created by the registry";
  std::string db = win32::RegistryDatabasePath();
  EXPECT_EQ(db, root_ + "/registry.db");
  for (const std::string& file : {db, db + "-wal", db + "-shm"}) {
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryProcesses, TheEnvironmentNamesTheMachineRoot) {
  win32::SetRegistryDatabase("");
  ASSERT_EQ(setenv("TAMSO_MACHINE_ROOT", base_.c_str(), 1), 0);
  EXPECT_EQ(win32::RegistryDatabasePath(), base_ + "/registry.db");
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\FromEnvironment");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  struct stat st {};
  EXPECT_EQ(stat((base_ + "/registry.db").c_str(), &st), 0);
  ASSERT_EQ(unsetenv("TAMSO_MACHINE_ROOT"), 0);
  EXPECT_EQ(win32::RegistryDatabasePath(), "");
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Nowhere", &key),
            ERROR_REGISTRY_IO_FAILED);
}

}  // namespace
