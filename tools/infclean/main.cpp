// infclean: no command line, nothing shown, exit code 0.
#include "platform/kernel/clock/clock.h"
#include "tools/infclean/infclean.h"

int main() {
  kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  return infclean::Run();
}
