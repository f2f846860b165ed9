// The frame window: a top-level window with the menu, accelerator table, title
// and icon of a resource set, its control bars (tool bar at the top, status bar
// at the bottom) and one view filling the rest.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/framework/cmdids.h"
#include "platform/framework/doc.h"
#include "platform/framework/wnd.h"
#include "platform/win/menu.h"

class CView;
class CControlBar;
class CStatusBar;

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // Creates the frame from resource set nIDResource: title from the document
  // string's first field, menu and accelerators of that id; then OnCreate, which
  // makes the view of context.
  virtual bool LoadFrame(UINT nIDResource, uint32_t style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  // Switches to the menu and accelerators of resource set id (a document
  // opened for a container shows its embedding set); false when the set has
  // either missing, and nothing changes then.
  bool UseResourceSet(UINT id);
  // After UseResourceSet switched: a frame that adjusts its menu's texts or keys does it here.
  virtual void OnResourceSetChanged() {}
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view);
  CDocument* GetActiveDocument() const;
  // Lays out the control bars and the view in the client area.
  virtual void RecalcLayout();
  // Control bars of the frame (tool bar, status bar); they register themselves.
  void AddControlBar(CControlBar* bar);
  void RemoveControlBar(CControlBar* bar);
  CControlBar* GetControlBar(UINT id) const;
  CStatusBar* GetMessageBar() const;
  // Shows text in the status bar's message pane; null: the idle text.
  void SetMessageText(const char* text);
  void SetMessageText(UINT stringId);
  // The text the message pane returns to (after a menu, help mode); empty: the
  // resource's idle text. Shown at once.
  void SetIdleMessage(const std::string& text);
  // The string resource of the idle text (IDS_IDLE_MESSAGE unless a frame whose
  // keys differ says otherwise); shown at once when the pane shows the idle text.
  void SetIdleMessageId(UINT stringId);
  // Updates the control bars' buttons and panes from the update handlers.
  void OnIdleUpdateCmdUI();
  // Updates the popup's items from the update handlers (before it opens).
  void UpdateMenuPopup(HMENU popup);
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;          // the resource set
  UINT m_nIDResourceSet = 0;   // the set whose menu and accelerators are in use

  // Routing: the active view (and its document), the frame, the application.
  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  bool PreTranslateMessage(MSG* m) override;
  bool OnCommand(WPARAM wp, LPARAM lp) override;

  // Frame commands that a frame maps in its table.
  void OnHelpIndex();
  void OnHelpUsing();
  void OnHelp();
  void OnContextHelp();
  void OnHelpFinder();
  void OnUpdateKeyIndicator(CCmdUI* ui);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  int OnCreate(CREATESTRUCT* cs) override;
  // Makes the view of the context as a child of the frame; null on failure.
  virtual CWnd* CreateView(CCreateContext* context, UINT id = IDW_PANE_FIRST);
  void OnSize(UINT type, int cx, int cy) override;
  void OnSetFocus(HWND old) override;
  void OnClose() override;
  void OnDestroy() override;
  void OnInitMenuPopup(HMENU popup, UINT index) override;
  void OnMenuSelect(UINT id, UINT flags, HMENU menu) override;
  void PostNcDestroy() override;

  CView* m_pViewActive = nullptr;
  std::vector<CControlBar*> m_bars;
  UINT m_nPromptId = 0;           // the id whose prompt the message pane shows
  std::string m_strIdleMessage;   // SetIdleMessage's text
  UINT m_nIdleMessageId = 0;      // SetIdleMessageId's string; 0: IDS_IDLE_MESSAGE
  DECLARE_COMMAND_TABLE()

 private:
  void EndHelpMode();
  CCreateContext* m_pCreateContext = nullptr;
  HMENU m_hPendingMenu = nullptr;     // LoadFrame's menu until WM_CREATE sets it
  std::map<UINT, HMENU> m_setMenus;   // the menus of the resource sets UseResourceSet showed
  bool m_bHelpMode = false;           // Shift+F1: the next command or click asks for help
};
