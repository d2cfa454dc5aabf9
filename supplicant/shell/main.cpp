// Tamsoguard, the 802.1X supplicant of the brand card's adapters.
#include "platform/afx/win_app.h"
#include "supplicant/shell/zpxwake_app.h"

CZpxWakeApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
