// Fixtures of the update tests: the diagnostics fixture (a machine
// registry, the language module, the virtual clock) with Tamsoview's
// version resource, a folder for the test's files, the Python helpers that
// write the test files and judge them, the scripted update server, and the
// message boxes the code shows, answered by the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "utility/support/tests/support_fixture.h"

class UpdateTest : public SupportTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test's own folder (removed afterwards).
  const std::string& Files() const { return files_; }
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& bytes);
  // Runs /usr/bin/python3 with a script of this folder and the arguments;
  // its exit status.
  static int Python(const std::string& scriptAndArguments);

  // One connection's steps of the update server (update_server.py).
  static std::string Send(const std::string& bytes);
  static std::string SendFile(const std::string& path);
  static std::string Stall();
  static std::string Steps(const std::vector<std::string>& steps);
  // Starts the server with one step list per connection, on the address
  // and port (0: any free one); false when it cannot listen there.
  bool StartServer(const std::vector<std::string>& connections, const std::string& address = "127.0.0.1", int port = 0);
  int ServerPort() const { return port_; }
  // The requests received so far, one per connection.
  std::vector<std::string> Requests() const;
  void StopServer();

  struct Box {
    std::string text, caption;
    UINT type;
  };
  // The message boxes shown; each answered with `answer`.
  std::vector<Box> boxes;
  int answer = 6;  // IDYES

 private:
  std::string files_;
  pid_t server_ = -1;
  int port_ = 0;
};
