/*
 * Builds and runs the frame around a terminal that is in place inside another program. Creation
 * adds the resize bar, the drop target and the tool bar in turn. Afterwards each message passing
 * through PreTranslateMessage first brings the accelerator table into line with the terminal's
 * emulation, and dropped text is handed to the active terminal form.
 */
#include "app/shell/ipframe.h"

#include <cstring>

#include "app/res/karvex_res.h"
#include "app/res/pictures.h"
#include "app/shell/termform.h"

using namespace karvex;

const UINT CInPlaceFrame::kButtons[6] = {ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE,
                                         ID_SEPARATOR, ID_APP_ABOUT, ID_CONTEXT_HELP};

BEGIN_COMMAND_TABLE(CInPlaceFrame, COleIPFrameWnd)
Command<&CFrameWnd::OnHelpIndex>(ID_HELP_INDEX), Command<&CFrameWnd::OnHelpUsing>(ID_HELP_USING),
    Command<&CFrameWnd::OnHelp>(ID_HELP), Command<&CInPlaceFrame::OnDefaultHelp>(ID_DEFAULT_HELP),
    Command<&CFrameWnd::OnContextHelp>(ID_CONTEXT_HELP),
    END_COMMAND_TABLE(CInPlaceFrame, COleIPFrameWnd)

        CInPlaceFrame::CInPlaceFrame() = default;

// Every piece must be there: without one the frame is not made.
int CInPlaceFrame::OnCreate(CREATESTRUCT* cs) {
  // Returning -1 makes the window's creation fail. For the pieces added here, m_strCreateError
  // says which one was the cause.
  if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndResizeBar.Create(this)) {
    m_strCreateError = "the resize bar could not be created";
    return -1;
  }
  if (!m_dropTarget.Register(this)) {
    m_strCreateError = "the frame could not be made a drop target";
    return -1;
  }
  if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, IDW_TOOLBAR) ||
      !m_wndToolBar.LoadBitmap(IDR_SRVR_INPLACE, kToolbarImageWidth) ||
      !m_wndToolBar.SetButtons(kButtons, int(std::size(kButtons)))) {
    m_strCreateError = "the tool bar could not be created";
    return -1;
  }
  return 0;
}

// Dropped text goes to the line as Edit > Paste sends it.
LRESULT CInPlaceFrame::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == win::WM_DROPTEXT) {
    if (auto* view = dynamic_cast<CTerminalForm*>(GetActiveView()); view && lp) {
      const char* text = reinterpret_cast<const char*>(lp);
      // lp points to two strings one after the other, so the second starts just past the first
      // one's terminating zero: after "ab" that is at text + 3.
      view->PasteText(text, text + std::strlen(text) + 1);   // the UTF-8 copy follows
    }
    return 0;
  }
  return COleIPFrameWnd::WindowProc(msg, wp, lp);
}

void CInPlaceFrame::OnDefaultHelp() { OnHelpIndex(); }

void CInPlaceFrame::SyncKeyboard() {
  auto* view = dynamic_cast<CTerminalForm*>(GetActiveView());
  // The keys are left alone while the frame shows any other resource set.
  if (!view || !view->m_pComm || m_nIDResourceSet != UINT(IDR_SRVR_INPLACE)) return;
  constexpr int32_t kEmulationVt220 = 5;
  const int vt220 = view->m_pComm->PeekNumProperty("Emulation") == kEmulationVt220 ? 1 : 0;
  // Runs for every message, so the table is loaded again only when the answer changes. The initial
  // -1 matches neither answer and forces the first load.
  if (vt220 == m_nKeyboard) return;
  m_nKeyboard = vt220;
  const int keys = vt220 ? IDR_SRVR_INPLACE_VT220_KEYS : IDR_SRVR_INPLACE;
  // The old table is released before its handle is overwritten.
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
  m_hAccelTable = LoadAccelerators(RegisterResources(), keys);
  if (HMENU menu = ::GetMenu(m_hWnd)) ShowShortcutTexts(menu, keys);
}

bool CInPlaceFrame::PreTranslateMessage(MSG* m) {
  // Done before the base class sees the message, so a key pressed right after a change of
  // emulation already meets the new table.
  SyncKeyboard();
  return COleIPFrameWnd::PreTranslateMessage(m);
}
