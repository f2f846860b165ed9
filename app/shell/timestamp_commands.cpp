// View > Timestamps: the gutter left of the terminal, which moves right to
// make room; File > Timestamps in Log: the capture file's lines start with
// the time they arrived.
#include "app/res/karvex_res.h"
#include "app/shell/termform.h"
#include "control/base/line_messages.h"

using namespace karvex;

void CTerminalForm::PlaceGutter() {
  HWND control = m_pComm ? m_pComm->GetSafeHwnd() : nullptr;
  if (!control) return;
  RECT r{};
  ::GetWindowRect(control, &r);
  POINT at{r.left, r.top};
  ::ScreenToClient(m_hWnd, &at);
  const int x = GutterWidth();
  ::MoveWindow(control, x, at.y, r.right - r.left, r.bottom - r.top, 1);
  if (m_pGutter) m_pGutter->Place(0, at.y, r.bottom - r.top);
  if (m_pHexView) ::MoveWindow(m_pHexView->Window(), x, at.y, r.right - r.left, r.bottom - r.top, 1);
}

void CTerminalForm::RestoreViewChoices() {
  std::string value;
  const std::string file = SettingsFileName(m_strIniFileName);
  if (!m_pGutter && ReadStoredSetting(file, "View", "Timestamps", &value) && value == "TRUE") OnViewTimestamps();
  if (!m_pHexView && ReadStoredSetting(file, "View", "Hex", &value) && value == "TRUE") OnViewHex();
}

void CTerminalForm::RememberViewChoice(const char* key, bool on) {
  std::string value;
  const std::string file = SettingsFileName(m_strIniFileName);
  // Written only once the user has chosen, so that a file without the key stays as it was.
  if (on || ReadStoredSetting(file, "View", key, &value)) WriteSetting(file, "View", key, on ? "TRUE" : "FALSE");
}

void CTerminalForm::OnViewTimestamps() {
  if (!m_pComm) return;
  if (m_pGutter) {
    m_pGutter.reset();
  } else {
    std::string mode;
    ReadStoredSetting(SettingsFileName(m_strIniFileName), "Timestamps", "Mode", &mode);
    m_pGutter = std::make_unique<CTimeGutter>(m_hWnd, m_pComm->GetSafeHwnd(), GutterModeNamed(mode));
    if (!m_pGutter->Window()) m_pGutter.reset();
  }
  PlaceGutter();
  FitFrameToControl();
  if (m_bFitted) RememberViewChoice("Timestamps", m_pGutter != nullptr);
}

void CTerminalForm::OnUpdateViewTimestamps(CCmdUI* ui) {
  ui->Enable(m_pComm != nullptr);
  ui->SetCheck(m_pGutter ? 1 : 0);
}

void CTerminalForm::OnFileLogStamps() {
  if (!m_pComm) return;
  m_bLogStamps = !m_bLogStamps;
  if (HWND control = m_pComm->GetSafeHwnd()) ::SendMessage(control, CM_CAPTURESTAMPS, m_bLogStamps ? 1 : 0, 0);
}

void CTerminalForm::OnUpdateFileLogStamps(CCmdUI* ui) {
  ui->Enable(m_pComm != nullptr);
  ui->SetCheck(m_bLogStamps ? 1 : 0);
}
