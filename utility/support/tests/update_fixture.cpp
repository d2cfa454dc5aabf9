// Fixtures of the update tests; see update_fixture.h.
#include "utility/support/tests/update_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/afx/dialogs/message_box.h"
#include "platform/kernel/clock/clock.h"

// Runs the update tests against a scripted Python server in a child process and records the
// message boxes shown. The step helpers build JSON text, StartServer writes it to script.json,
// spawns the server and waits for its port file, and Requests decodes the log afterwards. SetUp
// has to come first, because it creates the folder that holds all of these files.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Only the message box handler takes this lock, so a test should read boxes once no other thread
// can still show one.
std::mutex g_boxes;

std::string JsonText(const std::string& text) {
  std::string json = "\"";
  // Unsigned, because a negative char would pass the test for control characters and print as
  // ffffffe9.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

}  // namespace

void UpdateTest::SetUp() {
  SupportTest::SetUp();
  files_ = base_ + "/files";
  fs::create_directories(files_);
  boxes.clear();
  // The handler keeps a pointer to this fixture, so TearDown has to remove it. It reads answer at
  // each call, which lets a test change the reply between boxes.
  afx::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT type) {
    std::lock_guard<std::mutex> hold(g_boxes);
    boxes.push_back({text, caption, type});
    return answer;
  });
}

void UpdateTest::TearDown() {
  StopServer();
  afx::SetMessageBoxHandler(nullptr);
  SupportTest::TearDown();
}

std::string UpdateTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void UpdateTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int UpdateTest::Python(const std::string& scriptAndArguments) {
  const std::string command =
      "/usr/bin/python3 " + std::string(TAMSO_SOURCE_DIR) + "/utility/support/tests/" + scriptAndArguments;
  kernel::Clock::IdleScope outside;
  const int status = std::system(command.c_str());
  // A script killed by a signal gives -1, and so does a failed system(), whose own -1 does not
  // count as a normal exit.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string UpdateTest::Send(const std::string& bytes) { return "[\"send\", " + JsonText(bytes) + "]"; }
std::string UpdateTest::SendFile(const std::string& path) { return "[\"file\", " + JsonText(path) + "]"; }
std::string UpdateTest::Stall() { return "[\"stall\"]"; }
std::string UpdateTest::Steps(const std::vector<std::string>& steps) {
  std::string json = "[";
  for (size_t i = 0; i < steps.size(); ++i) json += (i ? ", " : "") + steps[i];
  return json + "]";
}

bool UpdateTest::StartServer(const std::vector<std::string>& connections, const std::string& address, int port) {
  StopServer();
  std::string script = "[";
  for (size_t i = 0; i < connections.size(); ++i) script += (i ? ", " : "") + connections[i];
  WriteFile(files_ + "/script.json", script + "]");
  const std::string portFile = files_ + "/port", log = files_ + "/requests.log";
  // A port file left by an earlier server would end the wait below at once with the old port.
  fs::remove(portFile);
  WriteFile(log, "");
  const std::string program = std::string(TAMSO_SOURCE_DIR) + "/utility/support/tests/update_server.py";
  std::vector<std::string> words = {"/usr/bin/python3", program, files_ + "/script.json", portFile, log, address,
                                    std::to_string(port)};
  // These pointers lead into the strings of words, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (posix_spawn(&server_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Until the server says where it listens, or ends for want of the place.
  kernel::Clock::IdleScope outside;
  for (;;) {
    if (fs::exists(portFile)) {
      port_ = std::stoi(ReadFile(portFile));
      return true;
    }
    // WNOHANG gives 0 while the server runs. Its pid means it has ended and been reaped, so
    // server_ is cleared to keep StopServer from signalling a pid that may be reused.
    if (waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> UpdateTest::Requests() const {
  std::vector<std::string> requests;
  std::istringstream lines(ReadFile(files_ + "/requests.log"));
  for (std::string line; std::getline(lines, line);) {
    std::string bytes;
    // Two hex digits make one byte, so 474554 gives GET, and line breaks inside a request cannot
    // split its log line.
    for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    requests.push_back(bytes);
  }
  return requests;
}

void UpdateTest::StopServer() {
  // kill with -1 would signal every process the test may reach, and with 0 its own process group.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  kernel::Clock::IdleScope outside;
  waitpid(server_, nullptr, 0);
  server_ = -1;
}
