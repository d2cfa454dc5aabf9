// Tamsoview's entry: the application object and the framework's start.
#include "platform/afx/application/win_app.h"
#include "utility/shell/app/utility_app.h"

CUtilityApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
