// devrescan: no command line, no window of its own but the prompt, exit
// code 0. The Qt application's thread shows the prompt; the run is on a
// thread of its own.
#include <QApplication>
#include <atomic>
#include <thread>

#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "tools/devrescan/devrescan.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  std::atomic<bool> done{false};
  std::thread run([&] {
    devrescan::Run();
    done = true;
  });
  while (!afx::PumpUntil([&] { return done.load(); }, 1000)) {
  }
  run.join();
  return 0;
}
