// Window objects: a CWnd wraps one window of the window layer and receives its
// messages through virtual handlers; commands (WM_COMMAND) go through the
// command tables (cmdtarget.h).
#pragma once

#include <string>

#include "platform/framework/cmdtarget.h"
#include "platform/win/menu.h"
#include "platform/win/win.h"

class CFrameWnd;

// A device context handed to drawing code.
class CDC {
 public:
  HDC m_hDC = nullptr;
  bool m_bPrinting = false;
  CDC() = default;
  explicit CDC(HDC dc, bool printing = false) : m_hDC(dc), m_bPrinting(printing) {}
  bool IsPrinting() const { return m_bPrinting; }
  HDC GetSafeHdc() const { return m_hDC; }
};

class CWnd : public CCmdTarget {
 public:
  HWND m_hWnd = nullptr;

  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The object of a window made by the framework, or null.
  static CWnd* FromHandle(HWND w);
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Creates the window with the framework's window class; this object receives
  // its messages from WM_CREATE on.
  bool CreateEx(const char* title, uint32_t style, const RECT& rect, CWnd* parent, UINT idOrMenu,
                void* param = nullptr);
  // Takes over messages of a window made elsewhere (dialogs, controls).
  bool Attach(HWND w);
  HWND Detach();
  bool DestroyWindow();

  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
  bool PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
  void SetWindowText(const char* text);
  std::string GetWindowText() const;
  void GetWindowRect(RECT* r) const;
  void GetClientRect(RECT* r) const;
  void MoveWindow(int x, int y, int cx, int cy, bool repaint = true);
  void MoveWindow(const RECT& r, bool repaint = true);
  bool SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags);
  bool ShowWindow(int cmd);
  bool IsWindowVisible() const;
  void Invalidate(bool erase = true);
  void UpdateWindow();
  CWnd* SetFocus();
  CWnd* GetParent() const;
  HWND GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  HMENU GetMenu() const;
  bool EnableWindow(bool enable = true);
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
  // The frame this window lies in (its nearest CFrameWnd ancestor), or null.
  CFrameWnd* GetParentFrame() const;
  // The application's main window when this is a top-level window, else its frame.
  CFrameWnd* GetTopLevelFrame() const;

  // Every message of the window comes here first; the default sends it to the
  // handlers below and everything else to DefWindowProc.
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // Lets a window see a message before it is dispatched (accelerators, dialog
  // keys); true when the message was used.
  virtual bool PreTranslateMessage(MSG* m);
  // WM_COMMAND: routes id through OnCmdMsg; false when nobody handled it.
  virtual bool OnCommand(WPARAM wp, LPARAM lp);

 protected:
  virtual LRESULT Default(UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnCreate(CREATESTRUCT* cs);   // -1 fails the creation
  virtual void OnDestroy();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnSetFocus(HWND old);
  virtual void OnKillFocus(HWND next);
  virtual void OnClose();
  virtual void OnPaint();
  virtual void OnTimer(UINT id);
  virtual void OnInitMenuPopup(HMENU popup, UINT index);
  virtual void OnMenuSelect(UINT id, UINT flags, HMENU menu);
  // After the window is gone: a framework-made window object deletes itself here
  // when m_bAutoDelete is set.
  virtual void PostNcDestroy();
  bool m_bAutoDelete = false;
  // Class styles the window is made with (CS_DBLCLKS), set before CreateEx.
  uint32_t m_nClassStyle = 0;

 private:
  friend LRESULT FrameworkWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend BOOL DialogThunk(HWND, UINT, WPARAM, LPARAM);
  friend class CDialog;
  friend class CFormView;
  friend HWND CreateDialogFor(CWnd*, HINSTANCE, const char*, HWND);
  friend int DialogBoxFor(CWnd*, HINSTANCE, const char*, HWND);
  WNDPROC m_pfnSuper = nullptr;   // the procedure of an attached window
  bool m_bDialogProc = false;     // messages come through a dialog procedure
  bool m_bDefaulted = false;      // the last message went to Default
};
