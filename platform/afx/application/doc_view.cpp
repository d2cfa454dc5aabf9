// The single-document frame; see doc_view.h.
#include "platform/afx/application/doc_view.h"

#include <QWidget>
#include <algorithm>

#include "platform/afx/application/control_bars.h"
#include "platform/afx/dialogs/menu_templates.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/resources/string_resources.h"

namespace {

// The one owner of the template, and through it of the document, frame and view. Adding another
// template deletes this one.
std::unique_ptr<CSingleDocTemplate> g_template;

// The frame's default size when the program gives none.
constexpr RECT kDefaultFrameRect = {40, 40, 40 + 480, 40 + 320};

}  // namespace

// ---- document ----

const CRuntimeClass CDocument::classCDocument = {"CDocument", nullptr};
const CRuntimeClass* CDocument::GetRuntimeClass() const { return &classCDocument; }

BOOL CDocument::OnNewDocument() {
  // Only the stored title changes here; OpenDocumentFile updates the frame's title afterwards.
  title_.clear();
  return TRUE;
}

void CDocument::SetTitle(const char* title) {
  title_ = title != nullptr ? title : "";
  UpdateFrameTitles();
}

void CDocument::UpdateFrameTitles() {
  // frame_ is cleared when the frame's window is destroyed, and the window test covers the time
  // before LoadFrame has created it.
  if (frame_ != nullptr && frame_->GetSafeHwnd() != nullptr) frame_->OnUpdateFrameTitle(TRUE);
}

// ---- view and frame ----

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

CFrameWnd::CFrameWnd() = default;
// Defined here, where CMenuBar is complete, as menuBar_ deletes it.
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
  resourceId_ = resourceId;
  char title[256];
  LoadStringA(AfxGetResourceHandle(), resourceId, title, sizeof title);
  const std::string text = title;
  // "Editor\nText" gives "Editor"; a string without a newline is taken whole.
  appTitle_ = text.substr(0, text.find('\n'));
  // WS_VISIBLE is taken out so that the frame does not appear before its view and title are ready;
  // OpenDocumentFile shows it.
  if (!CreateEx(0, appTitle_.c_str(), style & ~WS_VISIBLE, kDefaultFrameRect, parent, 0)) return FALSE;
  // A frame without a menu is no failure; it just has no menu bar.
  if (HMENU menu = LoadMenu(AfxGetResourceHandle(), resourceId)) {
    auto bar = std::make_unique<CMenuBar>();
    // From a successful Create on, the bar's destructor destroys the menu. If Create fails, the
    // menu is still the frame's to destroy.
    if (bar->Create(this, menu)) menuBar_ = std::move(bar);
    else DestroyMenu(menu);
  }
  RecalcLayout();
  return TRUE;
}

HMENU CFrameWnd::GetMenu() const { return menuBar_ != nullptr ? menuBar_->GetMenu() : nullptr; }

void CFrameWnd::RecalcLayout() {
  if (GetSafeHwnd() == nullptr) return;
  RECT client;
  GetClientRect(&client);
  // The area still free, narrowed by each bar placed. With a client height of 300, a menu bar and
  // toolbar of 23 each and a status bar of 21, the view gets 46 to 279, so 233.
  int top = client.top, bottom = client.bottom;
  auto place = [&](CControlBar* bar, bool atTop) {
    // A bar counts unless it was hidden (the frame itself may not show yet).
    if (bar == nullptr || bar->GetWidget() == nullptr || bar->GetWidget()->isHidden()) return;
    const int height = bar->CalcHeight();
    if (atTop) {
      bar->MoveWindow(client.left, top, client.right - client.left, height);
      top += height;
    } else {
      bottom -= height;
      bar->MoveWindow(client.left, bottom, client.right - client.left, height);
    }
    // Comes after MoveWindow, because the status bar lays its panes out from its current width.
    bar->Arrange();
  };
  // The order of the calls is the order on the screen: the menu bar above the toolbar. The toolbar
  // and status bar are looked up by child id, and a child with that id that is no CControlBar is
  // passed over.
  place(menuBar_.get(), true);
  place(dynamic_cast<CControlBar*>(GetDlgItem(AFX_IDW_TOOLBAR)), true);
  place(dynamic_cast<CControlBar*>(GetDlgItem(AFX_IDW_STATUS_BAR)), false);
  if (view_ != nullptr && view_->GetSafeHwnd() != nullptr)
    view_->MoveWindow(client.left, top, client.right - client.left, std::max(0, bottom - top));
}

BOOL CFrameWnd::IsCommandEnabled(UINT id) const {
  // These command ids equal the window ids of the bars, so the lookup finds the bar itself. The
  // command is enabled while the bar exists, hidden or not, as it must be able to show it again.
  if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) return GetDlgItem(static_cast<int>(id)) != nullptr;
  if (HandlesCommand(id)) return TRUE;
  if (view_ != nullptr && view_->GetSafeHwnd() != nullptr && view_->HandlesCommand(id)) return TRUE;
  const CWinApp* app = AfxGetApp();
  return app != nullptr && app->HandlesCommand(id);
}

void CFrameWnd::ToggleBar(UINT id) {
  CWnd* bar = GetDlgItem(static_cast<int>(id));
  if (bar == nullptr) return;
  // isHidden tells whether the bar itself was hidden, even while the frame is not on the screen;
  // RecalcLayout uses the same test to give its room to the view.
  bar->ShowWindow(bar->GetWidget()->isHidden() ? SW_SHOW : SW_HIDE);
  RecalcLayout();
}

// Called on WM_INITMENUPOPUP, so the states are worked out afresh each time a sub-menu opens.
void CFrameWnd::UpdateMenuItems(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(menu, i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // a separator or a sub-menu
    EnableMenuItem(menu, id, MF_BYCOMMAND | (IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
    if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) {
      CWnd* bar = GetDlgItem(static_cast<int>(id));
      const bool shown = bar != nullptr && bar->GetWidget() != nullptr && !bar->GetWidget()->isHidden();
      CheckMenuItem(menu, id, MF_BYCOMMAND | (shown ? MF_CHECKED : 0));
    }
  }
}

void CFrameWnd::UpdateBars() {
  // The menu bar is left out, since its items are updated when their sub-menu opens.
  for (UINT id : {AFX_IDW_TOOLBAR, AFX_IDW_STATUS_BAR})
    if (auto* bar = dynamic_cast<CControlBar*>(GetDlgItem(static_cast<int>(id)))) bar->UpdateItems(this);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!addToTitle || !(GetStyle() & FWS_ADDTOTITLE)) return;
  const std::string documentTitle = document_ != nullptr ? document_->GetTitle() : "";
  // "Letter" in "Editor" gives "Letter - Editor"; with no document title it is just "Editor".
  SetWindowText(documentTitle.empty() ? appTitle_.c_str() : (documentTitle + " - " + appTitle_).c_str());
}

BOOL CFrameWnd::CreateView(CView* view) {
  RECT client;
  GetClientRect(&client);
  // Set before the window is created, so that GetActiveView already answers while the view handles
  // its creation messages. Other uses of view_ therefore test its window as well.
  view_ = view;
  // Made hidden and shown with the frame, so that the view's first
  // WM_SHOWWINDOW comes when the frame is up with its title.
  if (!view->CreateEx(0, nullptr, WS_CHILD, client, this, 0xE900 /* AFX_IDW_PANE_FIRST */)) return FALSE;
  view->ShowWindow(SW_HIDE);  // stays hidden when the frame is shown
  RecalcLayout();
  UpdateBars();
  return TRUE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  // A menu or accelerator command: the frame's own map, the view's, then
  // the application.
  if (lParam != 0 || HIWORD(wParam) != 0) return FALSE;
  const UINT id = LOWORD(wParam);
  // Tested before the bar commands, so a frame class can handle ID_VIEW_TOOLBAR in its own map.
  if (HandlesCommand(id)) return FALSE;  // the frame's own map takes it
  if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) {
    ToggleBar(id);
    return TRUE;
  }
  if (view_ != nullptr && view_->GetSafeHwnd() != nullptr && view_->HandlesCommand(id)) {
    view_->SendMessage(WM_COMMAND, wParam, 0);
    return TRUE;
  }
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) RecalcLayout();
  if (message == WM_INITMENUPOPUP) UpdateMenuItems(reinterpret_cast<HMENU>(wParam));
  // The menu must be updated before this call and the bars after it, as a command may change what
  // is enabled. The command may also have destroyed the frame, hence the window test that follows.
  const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
  if (message == WM_COMMAND && GetSafeHwnd() != nullptr) UpdateBars();
  if (message == WM_DESTROY) {
    CWinApp* app = AfxGetApp();
    // Worked out before m_pMainWnd is cleared, as it is needed again for PostQuitMessage.
    // Destroying any other frame leaves the message loop running.
    const bool mainWindow = app != nullptr && app->m_pMainWnd == this;
    if (mainWindow) app->m_pMainWnd = nullptr;
    if (CSingleDocTemplate* docTemplate = afx::ApplicationTemplate()) docTemplate->FrameDestroyed(this);
    if (mainWindow) PostQuitMessage(0);
  }
  return result;
}

// ---- template ----

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, const CRuntimeClass* documentClass,
                                       const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : resourceId_(resourceId), documentClass_(documentClass), frameClass_(frameClass), viewClass_(viewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  // The window goes first, while document, frame and view objects all still exist to handle its
  // last messages. The members are then deleted in reverse order: view, frame, document.
  if (frame_ != nullptr && frame_->GetSafeHwnd() != nullptr) frame_->DestroyWindow();
}

void CSingleDocTemplate::FrameDestroyed(CFrameWnd* frame) {
  if (frame != frame_.get()) return;
  // The view's window went with the frame's; the objects stay until the
  // template goes, as the frame is still running its own destroy.
  if (document_ != nullptr) document_->frame_ = nullptr;
}

// The first call makes document, frame and view; later calls skip that and renew the same document
// in the same frame. The path is not used.
CDocument* CSingleDocTemplate::OpenDocumentFile(const char*) {
  if (document_ == nullptr) {
    // The classes are made by their run-time classes; each is derived in
    // single inheritance from the framework class it stands for.
    std::unique_ptr<CDocument> document(static_cast<CDocument*>(documentClass_->CreateObject()));
    // Until LoadFrame succeeds, all three belong to local pointers, so an early return deletes
    // them and the next call starts from nothing.
    std::unique_ptr<CFrameWnd> frame(static_cast<CFrameWnd*>(frameClass_->CreateObject()));
    std::unique_ptr<CView> view(static_cast<CView*>(viewClass_->CreateObject()));
    if (document == nullptr || frame == nullptr || view == nullptr) return nullptr;
    // Linked before LoadFrame, so that handlers running during window creation can already reach
    // the document.
    document->template_ = this;
    document->frame_ = frame.get();
    frame->document_ = document.get();
    view->document_ = document.get();
    if (!frame->LoadFrame(resourceId_)) return nullptr;
    // Handed to the members before CreateView, because FrameDestroyed recognizes the frame by
    // frame_.
    document_ = std::move(document);
    frame_ = std::move(frame);
    view_ = std::move(view);
    if (!frame_->CreateView(view_.get())) {
      frame_->DestroyWindow();
      return nullptr;
    }
  }
  if (!document_->OnNewDocument()) return nullptr;
  document_->UpdateFrameTitles();
  // The view prepares itself while the frame is still hidden, with the document new and the title
  // set.
  view_->OnInitialUpdate();
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = frame_.get();
  frame_->ShowWindow(SW_SHOW);
  // The window is tested again, since handlers run by the calls above may have closed the frame.
  if (view_->GetSafeHwnd() != nullptr) view_->ShowWindow(SW_SHOW);
  if (frame_->GetSafeHwnd() != nullptr) frame_->UpdateWindow();
  return document_.get();
}

namespace afx {

CSingleDocTemplate* ApplicationTemplate() { return g_template.get(); }

// reset clears g_template before it deletes the object, so ApplicationTemplate gives nullptr while
// the frame's window is being destroyed and FrameDestroyed is not called on a template half gone.
void ReleaseDocTemplates() { g_template.reset(); }

}  // namespace afx

// ---- the application's side ----

void CWinApp::AddDocTemplate(CSingleDocTemplate* docTemplate) { g_template.reset(docTemplate); }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  // A first argument that is no switch names a file to open.
  info.m_nShellCommand = CCommandLineInfo::FileNew;
  info.m_strFileName.clear();
  const size_t start = m_lpCmdLine.find_first_not_of(' ');
  if (start == std::string::npos) return;
  const char first = m_lpCmdLine[start];
  if (first == '-' || first == '/') return;
  info.m_nShellCommand = CCommandLineInfo::FileOpen;
  // "  a.txt /p" starts at 2 and has its next space at 7, which gives the 5 characters "a.txt".
  // Without a further space the count is larger than what remains, and substr takes the rest.
  info.m_strFileName = m_lpCmdLine.substr(start, m_lpCmdLine.find(' ', start) - start);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      // OnFileNew returns nothing, so success is read from the main window that OpenDocumentFile
      // sets.
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      // This program's documents hold nothing to read; opening one is a new one.
      return g_template != nullptr && g_template->OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    default:
      return TRUE;
  }
}

void CWinApp::OnFileNew() {
  if (g_template != nullptr) g_template->OpenDocumentFile(nullptr);
}

// Must name the same ids as OnCmdMsg: IsCommandEnabled enables menu items and buttons by this
// answer.
BOOL CWinApp::HandlesCommand(UINT id) const { return id == ID_FILE_NEW || id == ID_APP_EXIT; }

BOOL CWinApp::OnCmdMsg(UINT id) {
  if (id == ID_FILE_NEW) {
    OnFileNew();
    return TRUE;
  }
  if (id == ID_APP_EXIT) {
    // WM_CLOSE and not a direct destroy, so that the frame's own close handling decides. Without a
    // main window the command still counts as handled.
    if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
    return TRUE;
  }
  return FALSE;
}
