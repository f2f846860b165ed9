// The Line menu: a break of the length the settings give (BreakLength in
// communications_settings, in milliseconds; 250 without one), the DTR and RTS
// lines and local echo as toggles whose check marks show the control's state.
#include <algorithm>

#include "app/res/karvex_res.h"
#include "app/shell/termform.h"

using namespace karvex;

namespace {

constexpr int32_t kBreakDefaultMs = 250;
constexpr int32_t kBreakLongestMs = 10000;

}   // namespace

void CTerminalForm::OnLineBreak() {
  if (!m_pComm || m_bBreakOn || !m_pComm->GetNumProperty("PortOpen")) return;
  std::string stored;
  int32_t ms = kBreakDefaultMs;
  if (ReadStoredSetting(SettingsFileName(m_strIniFileName), kCommSection, "BreakLength", &stored))
    if (int32_t n = SettingInt(stored); n > 0) ms = std::min(n, kBreakLongestMs);
  m_pComm->SetNumProperty("Break", -1);
  m_bBreakOn = true;
  SetTimer(m_hWnd, kBreakTimerId, UINT(ms), nullptr);
}

void CTerminalForm::OnUpdateLineBreak(CCmdUI* ui) {
  ui->Enable(m_pComm && !m_bBreakOn && m_pComm->PeekNumProperty("PortOpen"));
}

void CTerminalForm::EndBreak() {
  KillTimer(m_hWnd, kBreakTimerId);
  m_bBreakOn = false;
  if (m_pComm) m_pComm->SetNumProperty("Break", 0);
}

void CTerminalForm::ToggleProperty(const char* name) {
  if (m_pComm) m_pComm->SetNumProperty(name, m_pComm->GetNumProperty(name) ? 0 : -1);
}

void CTerminalForm::OnLineDtr() { ToggleProperty("DTREnable"); }
void CTerminalForm::OnLineRts() { ToggleProperty("RTSEnable"); }
void CTerminalForm::OnLineEcho() { ToggleProperty("Echo"); }

void CTerminalForm::OnUpdateLineDtr(CCmdUI* ui) {
  ui->Enable(m_pComm != nullptr);
  ui->SetCheck(m_pComm && m_pComm->PeekNumProperty("DTREnable") ? 1 : 0);
}

void CTerminalForm::OnUpdateLineRts(CCmdUI* ui) {
  ui->Enable(m_pComm != nullptr);
  ui->SetCheck(m_pComm && m_pComm->PeekNumProperty("RTSEnable") ? 1 : 0);
}

void CTerminalForm::OnUpdateLineEcho(CCmdUI* ui) {
  ui->Enable(m_pComm != nullptr);
  ui->SetCheck(m_pComm && m_pComm->PeekNumProperty("Echo") ? 1 : 0);
}
