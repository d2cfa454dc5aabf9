// tamsoview-demo: a machine with the brand card and three access points
// (open, WEP, WPA2) on real time, and Tamsoview on it. The program writes
// the machine's description into a folder of its own, starts `tamsohost run`
// on it, waits until the machine serves its requests, and runs Tamsoview's
// application object in this process on the user's display (offscreen
// without one). Once the networks are listed (or after 60 s) it writes a
// picture of the main window and says where. Offscreen the program then
// ends; on a display it runs until Tamsoview ends (Escape, the tray's exit)
// or its window is closed. Ctrl-C ends it too. The machine is stopped
// cleanly (SIGINT, as `tamsohost run` expects) before the program ends.
//
//   tamsoview-demo [--screenshot <file.png>] [--pictures <folder>] [--machine <description>] [--keep]
//
// --pictures writes the README's pictures into the folder once the networks
// are listed (the four pages, the connect prompt, the tray menu) and then
// ends as offscreen.
//
// --keep keeps the machine's folder (the registry, the air capture, the
// host's report) and says where it is.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/messages/device_watch.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/windows/wnd.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/system/command_line.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "utility/shell/app/utility_app.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"
#include "tools/tamsoview_demo/demo_pictures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The networks the picture waits for, and how long it waits at most.
constexpr size_t kNetworksExpected = 3;
constexpr int kListWaitMs = 60000;
constexpr int kHostStartWaitMs = 30000;

volatile sig_atomic_t g_stopAsked = 0;
void AskStop(int) { g_stopAsked = 1; }

std::string DemoMachine(const fs::path& root) {
  std::ostringstream text;
  text << "# Tamsoview's demonstration machine: Windows XP, the brand card in\n"
          "# slot 3, and three access points in range.\n"
          "os-version 5.1\n"
          "root "
       << root.string()
       << "\n"
          "[card]\n"
          "slot 3\n"
          "vendor-id 0x7B5D\n"
          "device-id 0x6A11\n"
          "subsystem-vendor-id 0x7B5D\n"
          "subsystem-id 0x6A11\n"
          "[peer]\n"
          "name cafe\n"
          "role access-point\n"
          "ssid Corner Cafe\n"
          "channel 1\n"
          "security open\n"
          "[peer]\n"
          "name library\n"
          "role access-point\n"
          "ssid City Library\n"
          "channel 6\n"
          "security wep\n"
          "key 0123456789\n"
          "[peer]\n"
          "name home\n"
          "role access-point\n"
          "ssid Home Network\n"
          "channel 11\n"
          "security wpa2-psk\n"
          "key correct horse battery\n"
          // ESS and privacy; RSN with CCMP for both ciphers and the pre-shared key.
          "capability 0x0011\n"
          "rsn-element 01 00 00 0F AC 04 01 00 00 0F AC 04 01 00 00 0F AC 02 00 00\n";
  return text.str();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The machine root a description names; empty when it names none.
std::string RootOf(const fs::path& description) {
  std::istringstream lines(ReadAll(description));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("[", 0) == 0) break;
    if (line.rfind("root ", 0) == 0) return line.substr(5);
  }
  return {};
}

// Whether a host serves the socket: it accepts a connection. A socket file
// alone is no sign: a host that was killed leaves its file behind.
bool Serving(const fs::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

class Host {
 public:
  Host(const fs::path& program, const fs::path& description, const fs::path& report) {
    const std::string reportPath = report.string(), descriptionPath = description.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {program.string(), "run", descriptionPath};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Host() { Stop(); }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  // SIGINT, then the host's own clean stop.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

void Usage() {
  std::fprintf(stderr,
               "usage: tamsoview-demo [--screenshot <file.png>] [--pictures <folder>] [--machine <description>] "
               "[--keep]\n");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path screenshot = fs::absolute("tamsoview.png");
  fs::path description;
  fs::path pictures;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--screenshot" && i + 1 < argc) screenshot = fs::absolute(argv[++i]);
    else if (arg == "--machine" && i + 1 < argc) description = fs::absolute(argv[++i]);
    else if (arg == "--pictures" && i + 1 < argc) pictures = fs::absolute(argv[++i]);
    else if (arg == "--keep") keep = true;
    else {
      Usage();
      return 2;
    }
  }
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  char pattern[] = "/tmp/tamsoview-demo-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("tamsoview-demo: machine folder");
    return 1;
  }
  const fs::path folder = pattern;
  fs::path root = folder / "root";
  if (description.empty()) {
    description = folder / "demo.machine";
    std::ofstream(description) << DemoMachine(root);
  } else {
    const std::string named = RootOf(description);
    if (named.empty()) {
      std::fprintf(stderr, "tamsoview-demo: %s names no machine root (\"root <folder>\")\n", description.c_str());
      return 2;
    }
    root = fs::absolute(description.parent_path() / named);
  }

  struct sigaction stop {};
  stop.sa_handler = AskStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  const fs::path report = folder / "host.txt";
  std::printf("tamsoview-demo: starting the machine (%s)\n", description.c_str());
  std::fflush(stdout);
  Host host(bin / "tamsohost", description, report);
  const fs::path socket = root / "sockets" / "ndis-requests";
  for (int waited = 0; !Serving(socket) && waited < kHostStartWaitMs && !g_stopAsked; waited += 50) {
    if (!host.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!host.Running() || !Serving(socket)) {
    std::fprintf(stderr, "tamsoview-demo: the machine did not start:\n%s", ReadAll(report).c_str());
    host.Stop();
    if (!keep) fs::remove_all(folder);
    return 1;
  }

  std::printf("tamsoview-demo: the machine runs; look inside its card from another terminal with\n"
              "  %s query %s <oid>\n",
              (bin / "tamsohost").c_str(), description.c_str());
  std::fflush(stdout);

  setenv("TAMSO_MACHINE_ROOT", root.c_str(), 1);
  win32::SetRegistryMachineRoot(root.string());
  const bool offscreen = getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr;
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::printf("tamsoview-demo: starting Tamsoview%s\n", offscreen ? " (offscreen: no display)" : "");
  std::fflush(stdout);

  kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  // Tamsoview is started in its program folder, as its shortcut starts it:
  // it looks for its files, tips and order file in the current directory.
  std::error_code moved;
  fs::current_path(bin, moved);
  char program[] = "Tamsoview";
  char* appArgv[] = {program, nullptr};
  win32::SetCommandLine(1, appArgv);
  int qtArgc = 1;
  QApplication application(qtArgc, appArgv);
  CUtilityApp app;
  bool pictured = false, shown = false, managing = false;
  QElapsedTimer since;
  since.start();
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CUtilityDlg*>(app.m_pMainWnd);
    if (dialog == nullptr || dialog->m_hWnd == nullptr) return;
    if (g_stopAsked) {
      probe.stop();
      dialog->SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
      return;
    }
    // The user of this machine has chosen Tamsoview to manage the card (as
    // on the options page): the library takes it from the system's
    // wireless service, and the status page lists the networks.
    if (!managing && g_hAdapterLibrary != nullptr) {
      managing = true;
      if (auto manage = win32::ProcAddress<SetManagementAppFn>(g_hAdapterLibrary, "SetManagementApp")) {
        int utility = 1;
        manage(g_hClientApi, &utility);
        dialog->SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
      }
    }
    if (!pictured) {
      const size_t listed = dialog->StatusPage().NetworkRows().size();
      if (listed < kNetworksExpected && since.elapsed() < kListWaitMs) return;
      pictured = true;
      const QImage image = dialog->GetWidget()->grab().toImage();
      if (image.save(QString::fromStdString(screenshot.string())))
        std::printf("tamsoview-demo: %zu network%s listed; the main window's picture is %s\n", listed,
                    listed == 1 ? "" : "s", screenshot.c_str());
      else
        std::fprintf(stderr, "tamsoview-demo: could not write %s\n", screenshot.c_str());
      std::fflush(stdout);
      if (!pictures.empty()) {
        probe.stop();
        fs::create_directories(pictures);
        TakeDemoPictures(*dialog, pictures.string(), [dialog, pictures](int written) {
          std::printf("tamsoview-demo: %d pictures in %s\n", written, pictures.c_str());
          std::fflush(stdout);
          dialog->SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
        });
        return;
      }
      if (offscreen) {
        probe.stop();
        dialog->SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
        return;
      }
      std::printf("tamsoview-demo: close the window (or press Escape or Ctrl-C) to stop\n");
      std::fflush(stdout);
    }
    // Closing the window only hides Tamsoview's main window: here it ends the demonstration.
    const bool visible = dialog->IsWindowVisible();
    if (visible) shown = true;
    else if (shown) {
      probe.stop();
      dialog->SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
    }
  });
  probe.start(250);
  afx::StartDeviceWatch();
  const int result = afx::RunApplication(app);
  afx::StopDeviceWatch();
  probe.stop();

  std::printf("tamsoview-demo: stopping the machine\n");
  std::fflush(stdout);
  host.Stop();
  if (keep) std::printf("tamsoview-demo: the machine's folder is %s\n", folder.c_str());
  else fs::remove_all(folder);
  std::fflush(stdout);
  // The adapter library leaves the 802.1X SDK's event thread running after
  // it is closed: end here, without running the destructors of the
  // libraries' static state.
  _exit(result);
}
