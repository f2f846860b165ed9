// Control bars: the tool bar and status bar objects over the window layer's
// bar classes, their layout height and their idle update.
#include "platform/framework/ctrlbar.h"

#include "platform/framework/app.h"
#include "platform/framework/frame.h"
#include "platform/framework/wndimpl.h"

namespace {

// Buttons are addressed by command id, so one object can serve the whole bar if m_nID is changed
// between calls.
class CToolCmdUI : public CCmdUI {
 public:
  explicit CToolCmdUI(HWND bar) : bar_(bar) {}
  void Enable(bool on) override {
    m_bEnableChanged = true;
    SendMessage(bar_, TB_ENABLEBUTTON, WPARAM(m_nID), on);
  }
  void SetCheck(int check) override { SendMessage(bar_, TB_CHECKBUTTON, WPARAM(m_nID), check != 0); }

 private:
  HWND bar_;
};

// Panes are addressed by position, not by command id, so the index is fixed at construction and
// m_nID serves the handler lookup.
class CStatusCmdUI : public CCmdUI {
 public:
  CStatusCmdUI(HWND bar, int index) : bar_(bar), index_(index) {}
  void Enable(bool on) override {
    m_bEnableChanged = true;
    // With a zero LPARAM the message is sent for its return value, the pane's style bits; no text
    // is fetched.
    UINT style = UINT(SendMessage(bar_, SB_GETTEXT, WPARAM(index_), 0));
    UINT now = on ? style & ~SBT_DISABLED : style | SBT_DISABLED;
    // An idle pass that finds the state unchanged sends no style message.
    if (now != style) SendMessage(bar_, SB_SETSTYLE, WPARAM(index_), LPARAM(now));
  }
  void SetCheck(int) override {}
  void SetText(const char* text) override {
    UINT style = UINT(SendMessage(bar_, SB_GETTEXT, WPARAM(index_), 0));
    // SB_SETTEXT takes index and style in one WPARAM, so the current style is read first and put
    // back; the index alone would drop a flag such as SBT_DISABLED.
    SendMessage(bar_, SB_SETTEXT, WPARAM(index_ | style), LPARAM(text ? text : ""));
  }

 private:
  HWND bar_;
  int index_;
};

}   // namespace

CControlBar::~CControlBar() {
  // OnDestroy nulls m_pFrame, so this removes the bar only when that handler has not run.
  if (m_pFrame) m_pFrame->RemoveControlBar(this);
}

bool CControlBar::CreateBar(const char* className, CWnd* parent, uint32_t style, UINT id) {
  if (!parent || !parent->m_hWnd || m_hWnd) return false;
  // The CBRS edge bits come in with the window styles but are not passed to the window; they are
  // cut out here and kept in m_dwStyle below.
  uint32_t wstyle = (style & ~(CBRS_TOP | CBRS_BOTTOM)) | WS_CHILD;
  HWND h = ::CreateWindow(className, "", wstyle, 0, 0, 0, 0, parent->m_hWnd, id, AppInstance(), nullptr);
  if (!h || !Attach(h)) {
    if (h) ::DestroyWindow(h);
    return false;
  }
  // The edge is recorded before the bar joins the frame, so RecalcLayout can already find it.
  m_dwStyle = style & (CBRS_TOP | CBRS_BOTTOM);
  m_pFrame = dynamic_cast<CFrameWnd*>(parent);
  if (m_pFrame) {
    m_pFrame->AddControlBar(this);
    m_pFrame->RecalcLayout();
  }
  return true;
}

void CControlBar::OnDestroy() {
  if (m_pFrame) m_pFrame->RemoveControlBar(this);
  // Cleared so that the destructor does not remove the bar a second time.
  m_pFrame = nullptr;
  Default(WM_DESTROY, 0, 0);
}

// ---- tool bar ----------------------------------------------------------------------------

bool CToolBar::Create(CWnd* parent, uint32_t style, UINT id) { return CreateBar(kToolBarClass, parent, style, id); }

bool CToolBar::LoadBitmap(UINT nIDBitmap, int imageWidth) {
  HBITMAP bmp = ::LoadBitmap(AppInstance(), int(nIDBitmap));
  if (!bmp || imageWidth <= 0) return false;
  return SendMessage(TB_SETBITMAP, WPARAM(imageWidth), LPARAM(IdFromHandle(bmp)));
}

bool CToolBar::SetButtons(const UINT* ids, int count) {
  if (!ids || count < 0) return false;
  std::vector<TBBUTTON> buttons;
  int image = 0;
  for (int i = 0; i < count; i++) {
    if (ids[i] == ID_SEPARATOR) {
      buttons.push_back(TBBUTTON{-1, 0, 0, TBSTYLE_SEP});
    } else {
      buttons.push_back(TBBUTTON{image++, int(ids[i]), TBSTATE_ENABLED, TBSTYLE_BUTTON});
    }
  }
  if (!SendMessage(TB_SETBUTTONS, WPARAM(buttons.size()), LPARAM(buttons.data()))) return false;
  // The tip is the part of the command's prompt after the newline.
  for (const TBBUTTON& b : buttons) {
    if (b.fsStyle & TBSTYLE_SEP) continue;
    std::string prompt = LoadResourceString(UINT(b.idCommand));
    size_t nl = prompt.find('\n');
    if (nl != std::string::npos) SendMessage(TB_SETTIP, WPARAM(b.idCommand), LPARAM(prompt.c_str() + nl + 1));
  }
  return true;
}

int CToolBar::GetCount() const { return int(SendMessage(TB_BUTTONCOUNT)); }

UINT CToolBar::GetItemID(int index) const {
  TBBUTTON b{};
  // A failed query gives 0, the same value SetButtons stores as a gap's command.
  if (!SendMessage(TB_GETBUTTON, WPARAM(index), LPARAM(&b))) return 0;
  return UINT(b.idCommand);
}

int CToolBar::CalcHeight() const { return kButtonHeight + 6; }

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, bool disableIfNoHandler) {
  CToolCmdUI ui(m_hWnd);
  for (int i = 0, n = GetCount(); i < n; i++) {
    UINT id = GetItemID(i);
    if (id == ID_SEPARATOR) continue;
    ui.m_nID = id;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

// ---- status bar ---------------------------------------------------------------------------

bool CStatusBar::Create(CWnd* parent, uint32_t style, UINT id) { return CreateBar(kStatusBarClass, parent, style, id); }

bool CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (!ids || count <= 0 || !m_hWnd) return false;
  m_ids.assign(ids, ids + count);
  m_texts.clear();
  std::vector<int> widths;
  // Measured in the font the bar draws its panes in.
  HDC dc = GetDC(m_hWnd);
  if (LRESULT font = SendMessage(WM_GETFONT)) SelectObject(dc, HandleFromId<HFONT>(uint32_t(font)));
  for (UINT id : m_ids) {
    std::string text = id == ID_SEPARATOR ? LoadResourceString(IDS_IDLE_MESSAGE) : LoadResourceString(id);
    if (id != ID_SEPARATOR && text.empty()) {
      ReleaseDC(m_hWnd, dc);
      return false;   // an indicator needs its string
    }
    m_texts.push_back(text);
    SIZE s = GetTextExtent(dc, text.data(), int(text.size()));
    widths.push_back(id == ID_SEPARATOR ? -1 : int(s.cx) + 12);
  }
  ReleaseDC(m_hWnd, dc);
  if (!SendMessage(SB_SETPARTS, WPARAM(widths.size()), LPARAM(widths.data()))) return false;
  for (size_t i = 0; i < m_ids.size(); i++) {
    UINT style = m_ids[i] == ID_SEPARATOR ? SBT_STRETCH : SBT_DISABLED;
    SendMessage(SB_SETTEXT, WPARAM(i | style), LPARAM(m_texts[i].c_str()));
  }
  return true;
}

int CStatusBar::GetCount() const { return int(m_ids.size()); }

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && size_t(index) < m_ids.size() ? m_ids[size_t(index)] : 0;
}

bool CStatusBar::SetPaneText(int index, const char* text) {
  if (!m_hWnd) return false;
  LRESULT style = SendMessage(SB_GETTEXT, WPARAM(index), 0);
  // A negative answer is taken as no such pane; otherwise the style goes back with the new text so
  // that it survives.
  if (style < 0) return false;
  return SendMessage(SB_SETTEXT, WPARAM(index | UINT(style)), LPARAM(text ? text : ""));
}

std::string CStatusBar::GetPaneText(int index) const {
  std::string s;
  if (m_hWnd) SendMessage(SB_GETTEXT, WPARAM(index), LPARAM(&s));
  return s;
}

int CStatusBar::CalcHeight() const { return kHeight; }

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, bool) {
  for (size_t i = 0; i < m_ids.size(); i++) {
    if (m_ids[i] == ID_SEPARATOR) continue;
    CStatusCmdUI ui(m_hWnd, int(i));
    ui.m_nID = m_ids[i];
    // The caller's flag is ignored: a pane whose id has no handler keeps its present state instead
    // of being disabled.
    ui.DoUpdate(target, false);
  }
}
