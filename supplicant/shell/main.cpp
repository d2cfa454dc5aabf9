// Tamsoguard, the 802.1X supplicant of the brand card's adapters.
#include "outside/deriro/deriro.h"
#include "platform/afx/application/win_app.h"
#include "supplicant/shell/zpxwake_app.h"

CZpxWakeApp theApp;

int main(int argc, char** argv) {
  // The packet protocol driver's devices of the machine's cards.
  deriro::UseSimulatedCards(true);
  return AfxWinMain(argc, argv);
}
