// The File Transfer command: the protocol the user picks, stored and given to
// the control as XferProtocol.
#include "app/settings/settings.h"
#include "app/settings/settings_ids.h"
#include "platform/win/resource.h"

namespace {

// XferProtocol numbers: 0 XModem Checksum, 1 XModem CRC, 2 XModem 1K,
// 3 YModem Batch, 4 YModem G, 5 ZModem, 6 Kermit, 7 CompuServe B+, 8 ASCII.
// The buttons do not stand in that order in the template; each stores the
// number of the protocol it names, so the file and the control agree with
// what the user picked.
constexpr int kProtocolOfButton[kProtocolButtons] = {
    0,   // "&XModem Checksum"
    2,   // "XModem-&1K"
    1,   // "XModem &CRC"
    6,   // "&Kermit"
    4,   // "YModem-&G"
    5,   // "&ZModem"
    3,   // "Ymodem-Batch"
    7,   // "Compuserve &B+"
    8,   // "&ASCII"
};

}   // namespace

bool CFileTransferDlg::OnInitDialog() {
  for (int b = 0; b < kProtocolButtons; b++)
    CheckDlgButton(m_hWnd, kProtocolFirstRadio + b, kProtocolOfButton[b] == m_nProtocol ? BST_CHECKED : BST_UNCHECKED);
  return true;
}

void CFileTransferDlg::OnOK() {
  for (int b = 0; b < kProtocolButtons; b++)
    if (IsDlgButtonChecked(m_hWnd, kProtocolFirstRadio + b)) m_nProtocol = int16_t(kProtocolOfButton[b]);
  EndDialog(IDOK);
}

void FileTransferCommand(CTermProperties& control, const std::string& iniFileName, HWND parent) {
  CFileTransferDlg dlg;
  std::string file = SettingsFileName(iniFileName);
  int32_t stored = SettingInt(ReadSetting(file, kTransferSection, "Protocol"));
  dlg.m_nProtocol = int16_t(stored < INT16_MIN ? INT16_MIN : stored > INT16_MAX ? INT16_MAX : stored);
  dlg.DoModal(parent);
  WriteSetting(file, kTransferSection, "Protocol", std::to_string(dlg.m_nProtocol));
  control.SetNumProperty("XferProtocol", dlg.m_nProtocol);
}

void LoadTransferSetting(CTermProperties& control, const std::string& iniFileName) {
  std::string stored;
  if (!ReadStoredSetting(SettingsFileName(iniFileName), kTransferSection, "Protocol", &stored)) return;
  const int32_t protocol = SettingInt(stored);
  if (protocol < 0 || protocol > 8) return;
  control.SetNumProperty("XferProtocol", protocol);
}
