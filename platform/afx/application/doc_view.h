// The single-document frame of a program: a document, the frame window that
// shows it and the view inside the frame, made by a document template from
// their run-time classes (DECLARE_DYNCREATE).
//
// The application registers one CSingleDocTemplate; ProcessShellCommand with
// a new-document command (the default of an empty command line) makes the
// document, the frame (LoadFrame: a top-level window, WM_CREATE) and the
// view (a child filling the frame's client area), calls OnNewDocument and
// OnInitialUpdate, and shows the frame and then the view, which hears its
// first WM_SHOWWINDOW with the frame up and titled. The frame's title is the document's title, " - ", and the
// application title: the template's string up to its first '\n'.
//
// Commands reach the frame as WM_COMMAND; the frame offers one its own map
// first, then the view's, then the application's OnCmdMsg. When the main
// frame is destroyed the message loop ends.
//
// The frame shows the menu of its resource id as a menu bar when one is
// registered (LoadFrame), and places its bars (control_bars.h): the menu
// bar and the toolbar at the top, the status bar at the bottom, the view in
// the rest. Before a sub-menu opens, each command item is enabled only when
// some window or the application carries the command out, and the
// ID_VIEW_TOOLBAR and ID_VIEW_STATUS_BAR items are checked while their bar
// shows; these two commands show and hide the bars.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/application/win_app.h"
#include "platform/afx/dialogs/menus.h"
#include "platform/afx/windows/wnd.h"

// The framework's own command ids.
inline constexpr UINT ID_FILE_NEW = 0xE100;
inline constexpr UINT ID_FILE_OPEN = 0xE101;
inline constexpr UINT ID_FILE_SAVE = 0xE103;
inline constexpr UINT ID_FILE_SAVE_AS = 0xE104;
inline constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
inline constexpr UINT ID_FILE_PRINT = 0xE107;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
inline constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
inline constexpr UINT ID_EDIT_COPY = 0xE122;
inline constexpr UINT ID_EDIT_CUT = 0xE123;
inline constexpr UINT ID_EDIT_PASTE = 0xE125;
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;
inline constexpr UINT ID_APP_ABOUT = 0xE140;
inline constexpr UINT ID_APP_EXIT = 0xE141;
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
inline constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;

inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

class CFrameWnd;
class CMenuBar;
class CSingleDocTemplate;
class CView;

class CDocument {
 public:
  static const CRuntimeClass classCDocument;
  virtual const CRuntimeClass* GetRuntimeClass() const;

  CDocument() = default;
  virtual ~CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // A new document: TRUE to go on. The default clears the title.
  virtual BOOL OnNewDocument();

  virtual void SetTitle(const char* title);
  const std::string& GetTitle() const { return title_; }
  CSingleDocTemplate* GetDocTemplate() const { return template_; }
  // The frames showing the document take its title again.
  void UpdateFrameTitles();

 private:
  friend class CSingleDocTemplate;
  std::string title_;
  CSingleDocTemplate* template_ = nullptr;
  CFrameWnd* frame_ = nullptr;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CDocument* GetDocument() const { return document_; }
  // After the document is new, before the frame is shown.
  virtual void OnInitialUpdate() {}

 private:
  friend class CSingleDocTemplate;
  CDocument* document_ = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;
  // Creates the frame as a top-level window of the given style (the
  // resource id names its title string).
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr);
  CView* GetActiveView() const { return view_; }
  CDocument* GetActiveDocument() const { return document_; }
  // Sets the title from the document's and the application's.
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  // Places the bars and the view in the frame's client area.
  virtual void RecalcLayout();
  // Whether the frame, its view or the application carries out the command.
  virtual BOOL IsCommandEnabled(UINT id) const;
  // The menu bar's menu; nullptr without one.
  HMENU GetMenu() const;
  // The menu bar window; nullptr without one.
  CMenuBar* GetMenuBar() const { return menuBar_.get(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The frame's view is created at the client area's size.
  virtual BOOL CreateView(CView* view);

 private:
  friend class CSingleDocTemplate;
  // Shows and hides a bar, and the items of a sub-menu about to open.
  void ToggleBar(UINT id);
  void UpdateMenuItems(HMENU menu);
  void UpdateBars();
  std::unique_ptr<CMenuBar> menuBar_;
  UINT resourceId_ = 0;
  CView* view_ = nullptr;
  CDocument* document_ = nullptr;
  std::string appTitle_;
};

class CSingleDocTemplate {
 public:
  CSingleDocTemplate(UINT resourceId, const CRuntimeClass* documentClass, const CRuntimeClass* frameClass,
                     const CRuntimeClass* viewClass);
  ~CSingleDocTemplate();
  CSingleDocTemplate(const CSingleDocTemplate&) = delete;
  CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

  // Makes (the first time) or renews the document and shows its frame.
  // Nullptr when a class cannot be made or the frame or document refuses.
  CDocument* OpenDocumentFile(const char* pathName);
  CDocument* GetDocument() const { return document_.get(); }
  CFrameWnd* GetFrame() const { return frame_.get(); }
  UINT GetResourceId() const { return resourceId_; }

 private:
  friend class CFrameWnd;
  void FrameDestroyed(CFrameWnd* frame);

  UINT resourceId_;
  const CRuntimeClass* documentClass_;
  const CRuntimeClass* frameClass_;
  const CRuntimeClass* viewClass_;
  std::unique_ptr<CDocument> document_;
  std::unique_ptr<CFrameWnd> frame_;
  std::unique_ptr<CView> view_;
};

// What the program's command line asks for; an empty one is a new document.
class CCommandLineInfo {
 public:
  enum { FileNew, FileOpen, FileNothing };
  int m_nShellCommand = FileNew;
  std::string m_strFileName;
};

namespace afx {

// The application's document template (the last one registered), nullptr
// before AddDocTemplate.
CSingleDocTemplate* ApplicationTemplate();

}  // namespace afx
