// Where the user is: the title names the port and its line ("Tarnwick - COM2
// 115200 8N1", "- offline" while closed), the status bar shows the port and
// its state, the modem lines, and a capture or transfer while it runs; a
// device that goes away or comes back is said in the message pane.
#include <cstdio>

#include "app/res/karvex_res.h"
#include "app/shell/mainfrm.h"
#include "app/shell/termform.h"
#include "control/base/line_messages.h"

using namespace karvex;

namespace {

constexpr UINT kStatusTimerId = 7;
constexpr UINT kStatusTimerMs = 250;
constexpr const char* kAppName = "Tarnwick";

int PaneIndex(UINT id) {
  for (int i = 0; i < int(std::size(CMainFrame::kIndicators)); ++i)
    if (CMainFrame::kIndicators[i] == id) return i;
  return -1;
}

// "115200,n,8,1" as "115200 8N1".
std::string LineText(const std::string& settings) {
  std::string field[4];
  int f = 0;
  for (char ch : settings) {
    if (ch == ',') {
      if (++f == 4) break;
    } else {
      field[f] += ch;
    }
  }
  for (char& ch : field[1]) ch = char(toupper(static_cast<unsigned char>(ch)));
  return field[0] + " " + field[2] + field[1] + field[3];
}

// Transfers that are under way, by XferStatus: waiting, preparing, starting,
// transferring, a file done.
bool Transferring(int32_t status) { return (status >= 1 && status <= 4) || status == 7; }

}   // namespace

void ShowStatusMessage(const std::string& text) {
  CWinApp* app = GetApp();
  if (auto* frame = app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; frame && frame->m_hWnd)
    frame->ShowStatus(text);
}

void CMainFrame::ShowStatus(const std::string& text) { SetIdleMessage(text); }

void CMainFrame::OnTimer(UINT id) {
  if (id == kStatusTimerId)
    UpdateLineStatus();
  else
    CFrameWnd::OnTimer(id);
}

void CMainFrame::OnUpdatePortPane(CCmdUI* ui) {
  ui->Enable(true);
  UpdateLineStatus();
}

void CMainFrame::OnUpdateStatusPane(CCmdUI* ui) { ui->Enable(true); }

void CMainFrame::UpdateLineStatus() {
  auto* view = dynamic_cast<CTerminalForm*>(GetActiveView());
  if (!m_hWnd || !view || !view->m_pComm) return;
  // Read for the panes only: a client's PropertyError stays that of its own last access.
  CVBControl& comm = *view->m_pComm;
  HWND control = comm.GetSafeHwnd();
  const uint32_t bits = control ? uint32_t(::SendMessage(control, CM_LINESTATUS, 0, 0)) : 0;
  const bool open = bits & kLineOpen, gone = bits & kLineGone;
  const std::string port = "COM" + std::to_string(comm.PeekNumProperty("CommPort"));
  const std::string line = LineText(comm.PeekStrProperty("Settings"));

  std::string state = port + " " + line;
  if (!open)
    state = port + " offline";
  else if (gone)
    state = port + ((bits & kLineWaiting) ? " waiting" : " disconnected");
  std::string title = std::string(kAppName) + " - " + (open ? state : "offline");
  if (title != m_strTitle) {
    m_strTitle = title;
    SetWindowText(title.c_str());
  }

  // + a line that is up, - one that is down.
  char lines[64];
  snprintf(lines, sizeof lines, "%cCTS %cDSR %cDCD %cRI", (bits & kLineCts) ? '+' : '-', (bits & kLineDsr) ? '+' : '-',
           (bits & kLineCarrier) ? '+' : '-', (bits & kLineRing) ? '+' : '-');
  std::string activity;
  if (!comm.PeekStrProperty("CaptureFilename").empty()) activity = "Log";
  if (int32_t xfer = comm.PeekNumProperty("XferStatus"); Transferring(xfer)) {
    const int32_t size = comm.PeekNumProperty("XferFileSize"), done = comm.PeekNumProperty("XferTransferred");
    std::string t = "Xfer";
    if (size > 0) t += " " + std::to_string(int64_t(done) * 100 / size) + "%";
    activity = activity.empty() ? t : activity + " " + t;
  }
  m_wndStatusBar.SetPaneText(PaneIndex(ID_INDICATOR_PORT), state.c_str());
  m_wndStatusBar.SetPaneText(PaneIndex(ID_INDICATOR_LINES), open ? lines : "");
  m_wndStatusBar.SetPaneText(PaneIndex(ID_INDICATOR_ACTIVITY), activity.c_str());

  const bool wasPresent = (m_nLineStatus & kLineOpen) && !(m_nLineStatus & kLineGone);
  const bool wasGone = (m_nLineStatus & kLineOpen) && (m_nLineStatus & kLineGone);
  if (open && gone && wasPresent) ShowStatus(port + ": device disconnected");
  if (open && !gone && wasGone) ShowStatus(port + ": device reconnected");
  if (!open && (m_nLineStatus & kLineOpen)) ShowStatus("");
  m_nLineStatus = bits;

  // While the port is open on a line whose modem lines are read by asking, they
  // may change without a message reaching the frame. Everything else that is
  // shown changes with a message: the device going or coming back and a
  // transfer's progress come as the control's OnComm (see the view), commands
  // and the rest with the idle update. Closed, only commands change it.
  const bool poll = open && (bits & kLinePolled);
  if (poll != m_bStatusTimer) {
    if (poll)
      SetTimer(m_hWnd, kStatusTimerId, kStatusTimerMs, nullptr);
    else
      KillTimer(m_hWnd, kStatusTimerId);
    m_bStatusTimer = poll;
  }
}
