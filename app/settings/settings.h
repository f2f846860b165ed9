// The terminal's settings: settings.ini, the routines that read and write it,
// the start-up load, and the settings dialogs (Terminal Settings, File
// Transfer, Colors, Font, Modem). The terminal view calls these from its
// initial update and its menu commands; the control is reached only through
// CTermProperties, i.e. by property name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/win/win.h"

// ---- the control, by property name -------------------------------------------------
// What the settings code does to the terminal control. The view implements it
// with its control wrapper (CControlProperties adapts any wrapper that has the
// usual SetNumProperty / SetStrProperty / SetFloatProperty / GetNumProperty).
// A value the control refuses is not reported here.
class CTermProperties {
 public:
  virtual ~CTermProperties() = default;
  virtual void SetNumProperty(const char* name, int32_t value) = 0;
  virtual void SetStrProperty(const char* name, const std::string& value) = 0;
  virtual void SetFloatProperty(const char* name, float value) = 0;
  virtual int32_t GetNumProperty(const char* name) = 0;
  // A message to the control's window (control/base/line_messages.h); 0 without one.
  virtual LRESULT SendControlMessage(UINT msg, WPARAM wp, LPARAM lp) { return 0; }
  // The error of the last property access (380: a value the control refused).
  virtual int16_t LastError() { return 0; }
  virtual std::string GetStrProperty(const char*) { return {}; }
  virtual float GetFloatProperty(const char*) { return 0; }
};

template <class Wrapper>
class CControlProperties : public CTermProperties {
 public:
  explicit CControlProperties(Wrapper& w) : m_w(w) {}
  void SetNumProperty(const char* name, int32_t v) override { m_w.SetNumProperty(name, v); }
  void SetStrProperty(const char* name, const std::string& v) override { m_w.SetStrProperty(name, v.c_str()); }
  void SetFloatProperty(const char* name, float v) override { m_w.SetFloatProperty(name, v); }
  int32_t GetNumProperty(const char* name) override { return int32_t(m_w.GetNumProperty(name)); }
  int16_t LastError() override { return m_w.GetLastError(); }
  LRESULT SendControlMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    HWND w = m_w.GetSafeHwnd();
    return w ? ::SendMessage(w, msg, wp, lp) : 0;
  }
  std::string GetStrProperty(const char* name) override { return m_w.GetStrProperty(name); }
  float GetFloatProperty(const char* name) override { return m_w.GetFloatProperty(name); }

 private:
  Wrapper& m_w;
};

// ---- the settings file -------------------------------------------------------------
constexpr const char* kSettingsFile = "settings.ini";
constexpr const char* kCommSection = "communications_settings";
constexpr const char* kModemSection = "modem_settings";
constexpr const char* kFontSection = "Font";
constexpr const char* kTransferSection = "FileTransfer";

// The program's command line (switches removed). When not empty it names the
// file every ReadSetting and WriteSetting uses instead of the caller's.
void SetSettingsCommandLine(const std::string& text);
const std::string& SettingsCommandLine();

// The file a caller names: INIFileName when set, else "settings.ini".
std::string SettingsFileName(const std::string& iniFileName);

// One value, at most 79 characters; a missing or empty value shows the
// "File Error" box (owned by owner) and reads as "FALSE".
std::string ReadSetting(const std::string& file, const char* section, const char* key, HWND owner = nullptr);
// The same file and read, for a value that is only used when it is there: false,
// and no message, when the file has none.
bool ReadStoredSetting(const std::string& file, const char* section, const char* key, std::string* value);
// Whether the key is in the file at all, its value (empty or not) in value; no box.
bool SettingPresent(const std::string& file, const char* section, const char* key, std::string* value);
// False (after its "File Error" box) when the value could not be written.
bool WriteSetting(const std::string& file, const char* section, const char* key, const std::string& value,
                  HWND owner = nullptr);

// Decimal conversions as the file's values are read: leading blanks and sign,
// digits up to the first other character, 0 without digits.
int32_t SettingInt(const std::string& text);
double SettingNumber(const std::string& text);

// The 16 colour names, index = colour index.
extern const char* const kColorNames[16];

// First start: copies the shipped settings.ini into the Windows directory when
// no file of that name is there. True when a file was written.
bool InstallDefaultSettings();
// The shipped file's text.
const std::string& DefaultSettingsText();

// ---- start-up load ---------------------------------------------------------------------
// The Font keys of the chosen file to FontName, FontSize, FontBold, FontItalic,
// FontUnderline. Values the control cannot use (a missing section, 0, "FALSE",
// absurd sizes) become a usable font first.
void LoadFontSettings(CTermProperties& control, const std::string& iniFileName);

// ---- Terminal Settings -------------------------------------------------------------------
// One choice of the port list: the COM number and what it stands for.
struct CommPortChoice {
  int number;            // n of COMn
  std::string label;     // "COM 5  ttyUSB0  FT232R USB UART"
  std::string device;    // the device path, "" for pty: entries
  std::string problem;   // why the user cannot open it, or ""
};
// The ports the dialog lists: COM1 to COM4, every COMn that win.ini maps, and
// serial devices not yet mapped (which are given the next free numbers in
// win.ini's [ports] under their stable paths).
std::vector<CommPortChoice> ListCommPorts(bool mapNewDevices);
// The COM number of a serial device: the one win.ini (or the ttyS default)
// gives it, else the next free one, mapped in win.ini under its stable name; 0
// when no number is free.
int CommPortForDevice(const std::string& device);

// Whether a port waits for its device to come back when the settings do not
// say: yes for a USB adapter named by its /dev/serial/by-id path (the same
// adapter in any socket), no for anything else.
bool ReconnectByDefault(const std::string& portTarget);

// The module instance under which the settings dialog templates are registered.
HINSTANCE SettingsResources();
// Template names.
constexpr const char* kTermSettingsTemplate = "101";
constexpr const char* kFileTransferTemplate = "104";
constexpr const char* kModemTemplate = "113";
constexpr const char* kColorsTemplate = "116";

// ---- the dialogs -------------------------------------------------------------------
// A modal dialog on one of the settings templates: the framework's dialog,
// with the templates of this module and an owner given by window handle.
class CSettingsDialog : public CDialog {
 public:
  explicit CSettingsDialog(const char* templateName) : CDialog(templateName) { m_hInstance = SettingsResources(); }
  // IDOK, IDCANCEL, or -1 when the template is missing. parent: the owner
  // when it is a framework window, else the application's main window.
  int DoModal(HWND parent);
  using CDialog::DoModal;
};

class CTermSettingsDlg : public CSettingsDialog {
 public:
  CTermSettingsDlg() : CSettingsDialog(kTermSettingsTemplate) {}

  // The load step: the communications_settings keys of m_strFileName into the
  // values (and into the controls while the dialog window exists).
  void LoadSettings();
  // The save step: the values to the file, in the file's key order.
  void SaveSettings();
  // "baud,parity letter,data bits,stop bits".
  std::string SettingsText() const;
  // Loads the values (file from iniFileName), shows the dialog when showSettings,
  // then gives CommPort, Settings, DTREnable, RTSEnable, Echo and Emulation to
  // the control, and whether the port reconnects.
  void ApplyCommSettings(CTermProperties& control, const std::string& iniFileName, bool showSettings, HWND parent);

  int16_t m_bLoaded = 0;
  std::string m_strFileName;
  int16_t m_bAutowrap = 0;
  std::string m_strBaud;
  int16_t m_bDisplayErrors = 0;
  int16_t m_bDTRDSR = 0;
  int16_t m_bLocalEcho = 0;
  int16_t m_bNewLine = 0;
  int16_t m_nParity = -1;    // 0 None, 1 Odd, 2 Even, -1 none selected
  int16_t m_nPort = -1;      // port number - 1, -1 none
  int16_t m_nOpenPort = 0;   // the port open while the dialog shows, 0 none
  // A device named on the command line: its port and rate stand for this run
  // over what the file says (-1 and empty: none).
  int16_t m_nRunPort = -1;
  std::string m_strRunBaud;
  int16_t m_bRTSCTS = 0;
  int16_t m_bCNReceive = 0;
  int16_t m_bXonXoff = 0;
  int16_t m_nEmulation = 0;    // the control's Emulation numbers
  int16_t m_bReconnect = -1;   // Reconnect: 1, 0, -1 not stored (ReconnectByDefault)
  // m_bReconnect for the chosen port.
  bool Reconnects() const;
  std::string m_strStopBits;
  std::string m_strDataBits;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wp, LPARAM lp) override;
  void OnOK() override;

 private:
  void Exchange(bool fromControls);
  void FillLists();
  void ShowPortProblem();
  std::vector<CommPortChoice> m_ports;
};

// ---- File Transfer, Colors, Font ---------------------------------------------------------
class CFileTransferDlg : public CSettingsDialog {
 public:
  CFileTransferDlg() : CSettingsDialog(kFileTransferTemplate) {}
  int16_t m_nProtocol = -1;   // the control's XferProtocol number; -1 none

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};
// Reads FileTransfer/Protocol, runs the dialog, writes the number (OK and
// Cancel alike) and sets XferProtocol.
void FileTransferCommand(CTermProperties& control, const std::string& iniFileName, HWND parent);
// At start-up: the protocol stored by the File Transfer command goes to XferProtocol,
// so that a transfer uses the protocol the dialog shows. A file without one (or with a
// number that is no protocol) leaves the control's own; nothing is reported.
void LoadTransferSetting(CTermProperties& control, const std::string& iniFileName);
// The scroll-back the settings ask for (communications_settings/ScrollRows, a
// key of ours that may be missing: then nothing changes and nothing is said);
// more than the terminal can keep gives as much as it can. The rows now kept.
int32_t LoadScrollBackSetting(CTermProperties& control, const std::string& iniFileName);

class CColorsDlg : public CSettingsDialog {
 public:
  CColorsDlg() : CSettingsDialog(kColorsTemplate) {}
  int16_t m_nResult = 0;
  int16_t m_nForeground = -1;
  int16_t m_nBackground = -1;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wp, LPARAM lp) override;
};
// The Colors dialog; on OK ForeColor, BackColor, ColorFilter 0, CursorType 0.
void ColorsCommand(CTermProperties& control, HWND parent);

// The font dialog (fixed-pitch faces); on OK the font goes to the control and
// to the Font section. True when a font was chosen: the caller then fits the
// frame to the control.
bool FontCommand(CTermProperties& control, HWND parent);

// ---- Modem ---------------------------------------------------------------------------
class CModemDlg : public CSettingsDialog {
 public:
  CModemDlg() : CSettingsDialog(kModemTemplate) {}
  // The load step: the nine modem_settings keys, "FALSE" for a missing one.
  void LoadSettings();
  void SaveSettings();

  std::string m_strAnswer, m_strAttention, m_strBusy, m_strConnectMessage, m_strDialPrefix, m_strHangup,
      m_strHighestBaud, m_strInitString, m_strReset;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Exchange(bool fromControls);
};
// The Modem command: load, modal run, OK saves.
void ModemCommand(HWND parent);
// Open Port's use of the init string: Output = init + LF, then Output = CR.
// Sends the string, LF, then CR; nothing when no string is set.
void SendModemInit(CTermProperties& control, const std::string& initString);
