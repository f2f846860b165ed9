// The Terminal Settings dialog: its load and save steps, its exchange with the
// controls, and ApplyCommSettings, which carries the values to the control.
#include <strings.h>
#include <algorithm>
#include <cstring>

#include "app/settings/exchange.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ids.h"
#include "control/base/line_messages.h"
#include "platform/win/resource.h"

namespace {

// Every rate of the control's rate table; the first four are the ones older
// files hold.
constexpr const char* kRates[] = {"110",    "300",    "600",    "1200",    "2400",    "4800",    "9600",
                                  "14400",  "19200",  "38400",  "57600",   "115200",  "230400",  "460800",
                                  "500000", "576000", "921600", "1000000", "1500000", "2000000", "3000000"};
// Any other rate above the classic ones may be typed in; the control takes it
// by its number.
constexpr long kLargestClassicRate = 230400, kMaxRate = 16000000;
// Accepts digits only, and at most 8 of them, so stol cannot overflow. "250000" passes; "200000"
// fails because it is not above 230400, and smaller rates must come from kRates.
bool TypedRate(const std::string& text) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::stol(text);
  return n > kLargestClassicRate && n <= kMaxRate;
}
constexpr const char* kDataBits[] = {"7", "8"};
constexpr const char* kParityNames[] = {"None", "Odd", "Even"};
// The three parity tables share one order, and m_nParity indexes them all: 2 is "Even" in the
// list, "EVEN" in the file and "E" in the Settings text. Change them together.
constexpr const char* kParityKeys[] = {"NONE", "ODD", "EVEN"};
constexpr const char* kParityLetters[] = {"N", "O", "E"};
constexpr const char* kStopBits[] = {"1", "2"};
constexpr int kMaxCommPort = 99;
constexpr int16_t kRefused = 380;   // the control's error for a value it cannot use

// The radio buttons in group order; a button's position is its Emulation number.
constexpr int kEmulationRadios[] = {kEmulationNoneRadio, kEmulationTtyRadio,   kEmulationAnsiRadio,
                                    kEmulationVt52Radio, kEmulationVt100Radio, kEmulationVt220Radio};
constexpr int kEmulations = int(sizeof kEmulationRadios / sizeof kEmulationRadios[0]);

// The TRUE/FALSE keys, in the order the load step reads them.
struct Flag {
  // One row ties a file key to the member that holds it and to its check box, so load, save and
  // exchange can all loop over the same table. The member holds 0 or 1 after a load.
  const char* key;
  int16_t CTermSettingsDlg::*value;
  int box;
};
constexpr Flag kLoadFlags[] = {
    {"Autowrap", &CTermSettingsDlg::m_bAutowrap, kAutowrapCheck},
    {"DisplayErrors", &CTermSettingsDlg::m_bDisplayErrors, kDisplayErrorsCheck},
    {"DTRDSR", &CTermSettingsDlg::m_bDTRDSR, kDtrDsrCheck},
    {"LocalEcho", &CTermSettingsDlg::m_bLocalEcho, kLocalEchoCheck},
    {"NewLine", &CTermSettingsDlg::m_bNewLine, kNewLineCheck},
    {"RTSCTS", &CTermSettingsDlg::m_bRTSCTS, kRtsCtsCheck},
    {"CN_RECEIVE", &CTermSettingsDlg::m_bCNReceive, kCnReceiveCheck},
    {"XonXoff", &CTermSettingsDlg::m_bXonXoff, kXonXoffCheck},
};
// ... and the order the save step writes them.
constexpr const char* kSaveFlagOrder[] = {"DTRDSR",  "RTSCTS",    "XonXoff",       "Autowrap",
                                          "NewLine", "LocalEcho", "DisplayErrors", "CN_RECEIVE"};

// Gives the table position of a text, ignoring case, or -1. Callers store the table's own spelling
// or the position, so "even" in the file still ends as parity 2.
template <size_t N>
int Match(const char* const (&table)[N], const std::string& text) {
  for (size_t i = 0; i < N; i++)
    if (strcasecmp(table[i], text.c_str()) == 0) return int(i);
  return -1;
}

// "1" to "99" as the file holds port numbers; anything else is no port.
int PortNumber(const std::string& text) {
  // The length limit keeps stoi in range, and the test for a leading zero turns away "0" as well
  // as "05".
  if (text.empty() || text.size() > 2 || text[0] == '0') return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  int n = std::stoi(text);
  return n >= 1 && n <= kMaxCommPort ? n : -1;
}

// Clears the list first, so filling it again leaves no duplicates. Items must keep the table's
// order, since LoadSettings selects them by table position.
template <size_t N>
void Fill(HWND dlg, int id, const char* const (&items)[N]) {
  SendDlgItemMessage(dlg, id, CB_RESETCONTENT, 0, 0);
  for (const char* s : items) SendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, LPARAM(s));
}

}   // namespace

bool ReconnectByDefault(const std::string& portTarget) { return portTarget.rfind("/dev/serial/by-id/", 0) == 0; }

namespace {

// Takes the zero-based port as m_nPort holds it: 0 looks up COM1 under [ports]. A port with no
// entry gives an empty target and so false.
bool PortReconnectsByDefault(int16_t port) {
  char target[1024] = "";
  GetProfileString("ports", ("COM" + std::to_string(port + 1)).c_str(), "", target, sizeof target);
  return ReconnectByDefault(target);
}

}   // namespace

// m_bReconnect has three states: 0 and 1 are a stored or ticked choice, and a negative value
// follows the device behind the current port.
bool CTermSettingsDlg::Reconnects() const {
  return m_bReconnect >= 0 ? m_bReconnect != 0 : PortReconnectsByDefault(m_nPort);
}

// Needs the dialog's window. The port choices stay in m_ports because ShowPortProblem looks up
// their problem texts later.
void CTermSettingsDlg::FillLists() {
  HWND dlg = m_hWnd;
  SendDlgItemMessage(dlg, kPortList, CB_RESETCONTENT, 0, 0);
  m_ports = ListCommPorts(true);
  for (const CommPortChoice& p : m_ports) {
    int i = int(SendDlgItemMessage(dlg, kPortList, CB_ADDSTRING, 0, LPARAM(p.label.c_str())));
    SendDlgItemMessage(dlg, kPortList, CB_SETITEMDATA, WPARAM(i), LPARAM(p.number));
  }
  Fill(dlg, kBaudList, kRates);
  Fill(dlg, kDataBitsList, kDataBits);
  Fill(dlg, kParityList, kParityNames);
  Fill(dlg, kStopBitsList, kStopBits);
}

// Runs with or without a window: the members are always loaded, the controls only when the dialog
// exists. An unusable port, flag, rate or parity leaves its member as it was. Each ReadSetting
// that finds nothing shows its own box.
void CTermSettingsDlg::LoadSettings() {
  const bool shown = m_hWnd && IsWindow(m_hWnd);
  if (shown) FillLists();
  auto read = [this](const char* key) { return ReadSetting(m_strFileName, kCommSection, key); };
  if (int n = PortNumber(read("Port")); n > 0) m_nPort = int16_t(n - 1);
  for (const Flag& f : kLoadFlags) {
    std::string v = read(f.key);
    // Three outcomes: 1, 0, or -1 for any other word, which keeps the earlier value. A missing key
    // arrives as "FALSE" and so clears the flag.
    int16_t set = strcasecmp(v.c_str(), "TRUE") == 0 ? 1 : strcasecmp(v.c_str(), "FALSE") == 0 ? 0 : -1;
    if (set < 0) continue;
    this->*f.value = set;
    if (shown) CheckDlgButton(m_hWnd, f.box, UINT(set));
  }
  std::string baud = read("Baud");
  if (int i = Match(kRates, baud); i >= 0) {
    m_strBaud = kRates[i];
    if (shown) SendDlgItemMessage(m_hWnd, kBaudList, CB_SETCURSEL, WPARAM(i), 0);
  } else if (TypedRate(baud)) {
    m_strBaud = baud;
    // This rate has no list item to select, so it goes into the edit field as text.
    if (shown) SetDlgItemText(m_hWnd, kBaudList, baud.c_str());
  }
  if (int i = Match(kParityKeys, read("Parity")); i >= 0) {
    m_nParity = int16_t(i);
    if (shown) SendDlgItemMessage(m_hWnd, kParityList, CB_SETCURSEL, WPARAM(i), 0);
  }
  // Data and stop bits are taken as read, without a check here; they reach the control as part of
  // the Settings text.
  m_strDataBits = read("DataBits");
  m_strStopBits = read("StopBits");
  // Kept only where it was chosen: files without it follow the port's device.
  std::string reconnect;
  // Reset first, so that loading a file without the key does not keep the choice of an earlier
  // load.
  m_bReconnect = -1;
  if (ReadStoredSetting(m_strFileName, kCommSection, "Reconnect", &reconnect)) {
    if (strcasecmp(reconnect.c_str(), "TRUE") == 0) m_bReconnect = 1;
    if (strcasecmp(reconnect.c_str(), "FALSE") == 0) m_bReconnect = 0;
  }
  int32_t emulation = SettingInt(read("Emulate"));
  // Clamped before narrowing: 70000 becomes 32767, where a bare cast would wrap to 4464.
  m_nEmulation = int16_t(std::clamp<int32_t>(emulation, INT16_MIN, INT16_MAX));
  // The run values override the file, so they must come after its port and rate have been read. A
  // negative port or an empty rate means there is no override.
  if (m_nRunPort >= 0) m_nPort = m_nRunPort;
  if (!m_strRunBaud.empty()) m_strBaud = m_strRunBaud;
  m_bLoaded = 1;
}

void CTermSettingsDlg::SaveSettings() {
  auto write = [this](const char* key, const std::string& v) { WriteSetting(m_strFileName, kCommSection, key, v); };
  write("Baud", m_strBaud);
  // The file counts ports from 1, the member from 0. With no port selected, -1 is written as "0",
  // which PortNumber rejects at the next load, leaving the port unchanged.
  write("Port", std::to_string(m_nPort + 1));
  write("DataBits", m_strDataBits);
  write("Parity", m_nParity >= 0 && m_nParity < 3 ? kParityKeys[m_nParity] : "");
  write("StopBits", m_strStopBits);
  // The outer loop sets the order of writing, the inner one finds the member for the key. A new
  // flag needs an entry in both tables, or it is loaded but never written.
  for (const char* key : kSaveFlagOrder)
    for (const Flag& f : kLoadFlags)
      if (std::strcmp(f.key, key) == 0) write(key, this->*f.value ? "TRUE" : "FALSE");
  write("Emulate", std::to_string(m_nEmulation));
  std::string stored;
  const bool had = ReadStoredSetting(m_strFileName, kCommSection, "Reconnect", &stored);
  // Written only if the key is already there or the choice differs from the device's default. For
  // a by-id adapter, whose default is on, a ticked box adds no key, while a cleared one stores
  // "FALSE".
  if (m_bReconnect >= 0 && (had || (m_bReconnect != 0) != PortReconnectsByDefault(m_nPort)))
    write("Reconnect", m_bReconnect ? "TRUE" : "FALSE");
}

// One routine serves both directions, so the pairing of members and controls is stated once: true
// reads the controls into the members, false shows the members. The lists must be filled before
// either.
void CTermSettingsDlg::Exchange(bool fromControls) {
  HWND dlg = m_hWnd;
  for (const Flag& f : kLoadFlags) ExchangeCheck(dlg, f.box, this->*f.value, fromControls);
  ExchangeListText(dlg, kBaudList, m_strBaud, fromControls);
  // A rate typed into the list's edit field instead of picked.
  if (fromControls && SendDlgItemMessage(dlg, kBaudList, CB_GETCURSEL, 0, 0) < 0) {
    std::string typed = GetDlgItemText(dlg, kBaudList);
    if (int i = Match(kRates, typed); i >= 0)
      m_strBaud = kRates[i];
    else if (TypedRate(typed))
      m_strBaud = typed;
  } else if (!fromControls && Match(kRates, m_strBaud) < 0 && TypedRate(m_strBaud)) {
    // No list item matches a typed rate, so its text is put into the edit field directly.
    SetDlgItemText(dlg, kBaudList, m_strBaud.c_str());
  }
  ExchangeListIndex(dlg, kParityList, m_nParity, fromControls);
  ExchangeListText(dlg, kStopBitsList, m_strStopBits, fromControls);
  ExchangeListText(dlg, kDataBitsList, m_strDataBits, fromControls);
  ExchangeRadio(dlg, kEmulationRadios, kEmulations, m_nEmulation, fromControls);
  if (fromControls)
    m_bReconnect = IsDlgButtonChecked(dlg, kReconnectCheck) ? 1 : 0;
  else
    CheckDlgButton(dlg, kReconnectCheck, Reconnects() ? 1 : 0);
  // The port list holds the ports there are, not always 1 to 4: its items
  // carry their port numbers.
  int count = int(SendDlgItemMessage(dlg, kPortList, CB_GETCOUNT, 0, 0));
  if (fromControls) {
    int i = int(SendDlgItemMessage(dlg, kPortList, CB_GETCURSEL, 0, 0));
    // Item data counts from 1, so COM 6 gives 5; no selection gives -1.
    m_nPort = int16_t(i >= 0 ? SendDlgItemMessage(dlg, kPortList, CB_GETITEMDATA, WPARAM(i), 0) - 1 : -1);
    return;
  }
  int select = -1;
  for (int i = 0; i < count; i++)
    if (SendDlgItemMessage(dlg, kPortList, CB_GETITEMDATA, WPARAM(i), 0) == m_nPort + 1) select = i;
  // A port that is not in the list leaves nothing selected: 0xFFFF is -1 in 16 bits.
  SendDlgItemMessage(dlg, kPortList, CB_SETCURSEL, WPARAM(select < 0 ? 0xFFFF : select), 0);
  // Selecting from code sends no CBN_SELCHANGE, so the note is refreshed here, after the selection
  // is set.
  ShowPortProblem();
}

void CTermSettingsDlg::ShowPortProblem() {
  int i = int(SendDlgItemMessage(m_hWnd, kPortList, CB_GETCURSEL, 0, 0));
  // 0 stands for no selection and passes neither test below that needs a port number.
  int number = i >= 0 ? int(SendDlgItemMessage(m_hWnd, kPortList, CB_GETITEMDATA, WPARAM(i), 0)) : 0;
  std::string text;
  // A problem with the device takes precedence over the note about the open port. With COM1 open,
  // picking a usable COM6 gives "COM6 takes effect at the next Open Port".
  for (const CommPortChoice& p : m_ports)
    if (p.number == number && !p.problem.empty()) text = "COM" + std::to_string(number) + ": " + p.problem;
  // The open port is never swapped under a running session.
  if (text.empty() && m_nOpenPort > 0 && number > 0 && number != m_nOpenPort)
    text = "COM" + std::to_string(number) + " takes effect at the next Open Port";
  // Also done with an empty text, which removes the note of the port selected before.
  SetDlgItemText(m_hWnd, kPortProblem, text.c_str());
}

bool CTermSettingsDlg::OnInitDialog() {
  // ApplyCommSettings has already loaded once, but without this window. Loading again fills the
  // lists, which Exchange needs before it can select in them.
  LoadSettings();
  Exchange(false);
  return true;
}

bool CTermSettingsDlg::OnCommand(WPARAM wp, LPARAM lp) {
  // The message is packed in the 16-bit way: the control id is in wp and the notification code in
  // the high word of lp.
  if (int(int16_t(wp)) == kPortList && HIWORD(lp) == CBN_SELCHANGE) {
    ShowPortProblem();
    return true;
  }
  return CSettingsDialog::OnCommand(wp, lp);
}

void CTermSettingsDlg::OnOK() {
  // The controls must be read before saving, and both steps come before EndDialog closes the
  // dialog they depend on.
  Exchange(true);
  SaveSettings();
  m_bLoaded = 1;
  EndDialog(IDOK);
}

// Builds rate, parity letter, data bits and stop bits, such as "2400,E,7,2". A parity out of range
// leaves its field empty, as in "2400,,7,2".
std::string CTermSettingsDlg::SettingsText() const {
  std::string parity = m_nParity >= 0 && m_nParity < 3 ? kParityLetters[m_nParity] : "";
  return m_strBaud + "," + parity + "," + m_strDataBits + "," + m_strStopBits;
}

// Loads the file, lets the user edit the values if asked, then hands them to the control. The
// start-up path without a dialog uses the same steps, so the members must be complete after
// LoadSettings alone.
void CTermSettingsDlg::ApplyCommSettings(CTermProperties& control, const std::string& iniFileName, bool showSettings,
                                         HWND parent) {
  m_strFileName = SettingsFileName(iniFileName);
  LoadSettings();
  // 0 means no port is open, which keeps ShowPortProblem from announcing a delayed change. Must be
  // set before the dialog is shown.
  m_nOpenPort = int16_t(control.GetNumProperty("PortOpen") ? control.GetNumProperty("CommPort") : 0);
  if (showSettings) DoModal(parent);
  if (m_bLoaded != 1) return;
  control.SetNumProperty("CommPort", m_nPort + 1);
  // The LastError test belongs to this assignment, so keep it directly behind, ahead of the other
  // properties.
  control.SetStrProperty("Settings", SettingsText());
  // An open port whose device refuses the rate keeps its line; say so.
  if (showSettings && control.LastError() == kRefused)
    ::MessageBox(parent, ("The port refused " + SettingsText() + "; the line is left as it was.").c_str(),
                 "COM Port Error", MB_OK);
  control.SetNumProperty("DTREnable", m_bDTRDSR);
  control.SetNumProperty("RTSEnable", m_bRTSCTS);
  control.SetNumProperty("Echo", m_bLocalEcho);
  control.SetNumProperty("Emulation", m_nEmulation);
  // Sends the resolved answer, 0 or 1, never the undecided -1.
  control.SendControlMessage(CM_RECONNECT, Reconnects() ? 1 : 0, 0);
}

int32_t LoadScrollBackSetting(CTermProperties& control, const std::string& iniFileName) {
  constexpr int32_t kCells = 32767;   // scroll-back rows times columns
  std::string text;
  // The key is optional: when it is missing or empty, no box appears and the control keeps its own
  // row count.
  if (SettingPresent(SettingsFileName(iniFileName), kCommSection, "ScrollRows", &text) && !text.empty()) {
    int32_t rows = std::clamp<int32_t>(SettingInt(text), 0, INT16_MAX);
    control.SetNumProperty("ScrollRows", rows);
    int32_t columns = control.GetNumProperty("Columns");
    // Reading the property back shows whether the control took the count. If not, it is cut to
    // what the cell limit allows: 1000 rows at 80 columns become 32767 / 80 = 409. The column test
    // guards the division.
    if (control.GetNumProperty("ScrollRows") != rows && columns > 0)
      control.SetNumProperty("ScrollRows", std::min(rows, kCells / columns));
  }
  // Returns what the control holds now, which may differ from the number in the file.
  return control.GetNumProperty("ScrollRows");
}
