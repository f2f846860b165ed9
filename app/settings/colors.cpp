// The Colors dialog: the terminal's foreground and background colour indices,
// kept in SETTINGS.INI itself (neither INIFileName nor the command line moves them).
#include "app/settings/settings.h"
#include "app/settings/settings_ids.h"
#include "platform/win/resource.h"

namespace {

constexpr const char* kColorsFile = "SETTINGS.INI";
constexpr uint32_t kColorBuffer = 10;

// Fails only when the key is absent or its value empty, and then leaves *index as it was. A number
// outside -1 to 15 still succeeds but is stored as -1, so 16 gives -1 and 15 stays 15.
bool ReadColor(const char* key, int16_t* index) {
  char buf[kColorBuffer];
  if (GetPrivateProfileString(kCommSection, key, nullptr, buf, sizeof buf, kColorsFile) == 0) return false;
  int32_t v = SettingInt(buf);
  *index = int16_t(v < -1 || v > 15 ? -1 : v);
  return true;
}

}   // namespace

bool CColorsDlg::OnInitDialog() {
  HWND dlg = m_hWnd;
  SendDlgItemMessage(dlg, kForegroundList, CB_RESETCONTENT, 0, 0);
  for (int list : {kForegroundList, kBackgroundList})
    for (const char* name : kColorNames) SendDlgItemMessage(dlg, list, CB_ADDSTRING, 0, LPARAM(name));
  // A missing foreground ends the setup here: both lists are filled, but the background is not
  // read and neither list gets a selection from the file.
  if (!ReadColor("ForeGroundColor", &m_nForeground)) {
    ::MessageBox(dlg, "Could not find the 'ForeGround' setting in the INI file", "File Error", MB_OK);
    return true;
  }
  // -1 means no colour chosen and goes to the list as 0xFFFF, its 16-bit form.
  SendDlgItemMessage(dlg, kForegroundList, CB_SETCURSEL, WPARAM(m_nForeground < 0 ? 0xFFFF : m_nForeground), 0);
  if (!ReadColor("BackGroundColor", &m_nBackground)) {
    ::MessageBox(dlg, "Could not find the 'BackGroundColor' setting in the INI file", "File Error", MB_OK);
    return true;
  }
  SendDlgItemMessage(dlg, kBackgroundList, CB_SETCURSEL, WPARAM(m_nBackground < 0 ? 0xFFFF : m_nBackground), 0);
  return true;
}

bool CColorsDlg::OnCommand(WPARAM wp, LPARAM lp) {
  int id = int(int16_t(wp));
  // The notification code is in the high word of lp and the control id in wp; anything but a click
  // goes to the base class.
  if (HIWORD(lp) != BN_CLICKED) return CSettingsDialog::OnCommand(wp, lp);
  if (id == kColorsOk) {
    // With nothing selected the list answers -1, which is written as "-1" and which ReadColor
    // accepts on the next opening.
    m_nBackground = int16_t(SendDlgItemMessage(m_hWnd, kBackgroundList, CB_GETCURSEL, 0, 0));
    m_nForeground = int16_t(SendDlgItemMessage(m_hWnd, kForegroundList, CB_GETCURSEL, 0, 0));
    WritePrivateProfileString(kCommSection, "ForeGroundColor", std::to_string(m_nForeground).c_str(), kColorsFile);
    WritePrivateProfileString(kCommSection, "BackGroundColor", std::to_string(m_nBackground).c_str(), kColorsFile);
    m_nResult = 1;
    EndDialog(IDOK);
    return true;
  }
  if (id == kColorsCancel || id == IDCANCEL) {   // Escape comes as IDCANCEL
    m_nResult = 0;
    EndDialog(IDCANCEL);
    return true;
  }
  return CSettingsDialog::OnCommand(wp, lp);
}

void ColorsCommand(CTermProperties& control, HWND parent) {
  CColorsDlg dlg;
  dlg.DoModal(parent);
  // m_nResult, not DoModal's return value, tells OK from Cancel, so the control's properties stay
  // untouched unless OK was clicked.
  if (dlg.m_nResult != 1) return;
  control.SetNumProperty("ForeColor", dlg.m_nForeground);
  control.SetNumProperty("BackColor", dlg.m_nBackground);
  control.SetNumProperty("ColorFilter", 0);
  control.SetNumProperty("CursorType", 0);
}
