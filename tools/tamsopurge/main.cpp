// Tamsopurge: no command line; runs its dialog modally and ends.
#include "platform/afx/application/win_app.h"
#include "platform/kernel/clock/clock.h"
#include "tools/tamsopurge/tamsopurge_dlg.h"

namespace {

class CTamsopurgeApp : public CWinApp {
 public:
  CTamsopurgeApp() : CWinApp("Tamsopurge") {}
  BOOL InitInstance() override {
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    tamsopurge::RegisterResources();
    tamsopurge::CTamsopurgeDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of its own: the dialog was the program.
    return FALSE;
  }
};

CTamsopurgeApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
