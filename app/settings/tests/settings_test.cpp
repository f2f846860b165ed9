// settings.ini through ReadSetting and WriteSetting, the start-up load, and the
// settings dialogs driven as a user would, against a control that records what
// it is given. Headless window layer; a Windows directory per test.
#include "app/settings/settings_ids.h"
#include "app/settings/tests/settings_fixture.h"
#include "platform/win/answers.h"

namespace st {
namespace {

const std::vector<std::string> kFontMissing = {
    kMissing, "set FontName=\"Courier\"", kMissing, "set FontSize=10f",    kMissing, "set FontBold=0",
    kMissing, "set FontItalic=0",         kMissing, "set FontUnderline=0",
};

void PickPrefix(HWND dlg, int id, const char* prefix) {
  HWND c = GetDlgItem(dlg, id);
  int i = int(SendMessage(c, CB_FINDSTRING, 0xFFFF, LPARAM(prefix)));
  ASSERT_GE(i, 0) << prefix;
  SendMessage(c, CB_SETCURSEL, WPARAM(i), 0);
  SendMessage(dlg, WM_COMMAND, WPARAM(id), MAKELONG(LOWORD(intptr_t(IdFromHandle(c))), CBN_SELCHANGE));
}

// ---- start-up -------------------------------------------------------------------------

TEST_F(Settings, StartUpWithoutAFileReportsEveryKeyAndSetsWhatTheValuesGive) {
  LoadFontSettings(control, "");
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", false, nullptr);
  std::vector<std::string> want = kFontMissing;
  for (int i = 0; i < 14; i++) want.push_back(kMissing);   // Port .. Emulate, then the control
  for (const char* s : {"set CommPort=0", "set Settings=\",,FALSE,FALSE\"", "set DTREnable=0", "set RTSEnable=0",
                        "set Echo=0", "set Emulation=0"})
    want.push_back(s);
  EXPECT_EQ(Events(), want);
  EXPECT_FALSE(Exists("settings.ini"));   // reading creates nothing
}

TEST_F(Settings, FirstStartCopiesTheShippedFileSoNothingIsReported) {
  ASSERT_TRUE(InstallDefaultSettings());
  EXPECT_EQ(Read("settings.ini"), DefaultSettingsText());
  LoadFontSettings(control, "");
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", false, nullptr);
  CModemDlg modem;
  modem.LoadSettings();
  EXPECT_EQ(Only("msgbox"), std::vector<std::string>{});
  EXPECT_EQ(Events(), (std::vector<std::string>{"set FontName=\"DejaVu Sans Mono\"", "set FontSize=10f",
                                                "set FontBold=0", "set FontItalic=0", "set FontUnderline=0",
                                                "set CommPort=1", "set Settings=\"9600,N,8,1\"", "set DTREnable=1",
                                                "set RTSEnable=0", "set Echo=0", "set Emulation=5"}));
  // Every key of the schema is there, and an existing file (of any case) is kept.
  for (const char* key : {"ForeGroundColor", "BackGroundColor"}) {
    char buf[16];
    EXPECT_GT(GetPrivateProfileString(kCommSection, key, nullptr, buf, sizeof buf, "SETTINGS.INI"), 0u) << key;
  }
  EXPECT_NE(SettingInt(ReadSetting(kSettingsFile, kTransferSection, "Protocol")), 0);
  std::filesystem::remove(dir + "/settings.ini");
  Write("Settings.INI", "[Font]\nName=Mine\n");
  EXPECT_FALSE(InstallDefaultSettings());
  EXPECT_EQ(Read("Settings.INI"), "[Font]\nName=Mine\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Settings.INI"});   // no temporary left behind
}

// A brand-new user: an empty home, no ~/.config, no settings folder.
TEST_F(Settings, ANewUsersSettingsFolderIsMadeBeforeTheCopy) {
  unsetenv("TARNWICK_WINDIR");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string oldXdg = xdg ? xdg : "";
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string oldHome = home ? home : "";
  std::filesystem::create_directory(dir + "/home");
  setenv("HOME", (dir + "/home").c_str(), 1);
  bool installed = InstallDefaultSettings();
  std::string copy = Read("home/.config/tarnwick/settings.ini");
  LoadFontSettings(control, "");
  setenv("HOME", oldHome.c_str(), 1);
  if (!oldXdg.empty()) setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  EXPECT_TRUE(installed);
  EXPECT_EQ(copy, DefaultSettingsText());
  EXPECT_EQ(Only("msgbox"), std::vector<std::string>{});
}

TEST_F(Settings, ALoadLacksOnlyTheKeysTheFileLacks) {
  Write("settings.ini", "[font]\nNAME=Courier\nsize=12.5\nBold=1.9\n");
  LoadFontSettings(control, "");
  EXPECT_EQ(Events(), (std::vector<std::string>{"set FontName=\"Courier\"", "set FontSize=12.5f", "set FontBold=1",
                                                kMissing, "set FontItalic=0", kMissing, "set FontUnderline=0"}));
}

// A missing section, zero, negative or absurd sizes: the control gets a font it can draw.
TEST_F(Settings, FontValuesNoFontCanHaveBecomeAUsableFont) {
  struct Case {
    const char* size;
    const char* bold;
    const char* want;
    const char* wantBold;
  } cases[] = {
      {"0", "0", "10f", "0"},        {"-12", "1", "10f", "1"},    {"1e30", "1e30", "10f", "1"},
      {"nan", "-1e300", "10f", "0"}, {"0x20", "2.7", "10f", "2"}, {"   14", "  1", "14f", "1"},
  };
  for (const Case& c : cases) {
    Events().clear();
    Write("settings.ini",
          std::string("[Font]\nName=FALSE\nSize=") + c.size + "\nBold=" + c.bold + "\nItalic=0\nUnderline=0\n");
    LoadFontSettings(control, "");
    EXPECT_EQ(Events(), (std::vector<std::string>{"set FontName=\"Courier\"", std::string("set FontSize=") + c.want,
                                                  std::string("set FontBold=") + c.wantBold, "set FontItalic=0",
                                                  "set FontUnderline=0"}))
        << c.size;
  }
}

// ---- which file -------------------------------------------------------------------------

TEST_F(Settings, TheCommandLineFileReplacesTheNamedOneButNotTheColours) {
  std::string other = dir + "/elsewhere.ini";
  SetSettingsCommandLine(other);
  ASSERT_TRUE(WriteSetting("settings.ini", kFontSection, "Name", "Courier"));
  EXPECT_EQ(ReadSetting("named-by-inifilename.ini", kFontSection, "Name"), "Courier");
  EXPECT_FALSE(Exists("settings.ini"));
  std::ifstream in(other);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "[Font]");
  Write("SETTINGS.INI", "[communications_settings]\nForeGroundColor=2\nBackGroundColor=3\n");
  Drive({[](HWND dlg) {
    EXPECT_EQ(Selected(dlg, kForegroundList), "Green");
    Pick(dlg, kForegroundList, "Red");
    Click(dlg, kColorsOk);
  }});
  ColorsCommand(control, nullptr);
  EXPECT_EQ(Read("SETTINGS.INI"), "[communications_settings]\nForeGroundColor=4\nBackGroundColor=3\n");
}

TEST_F(Settings, INIFileNameMovesTheCommunicationKeysButNotTheFontCommandOrModem) {
  Write("mine.ini",
        "[communications_settings]\nPort=3\nBaud=2400\nParity=even\nDataBits=7\nStopBits=2\n"
        "DTRDSR=false\nRTSCTS=true\nXonXoff=false\nAutowrap=false\nNewLine=false\nLocalEcho=TRUE\n"
        "DisplayErrors=false\nCN_RECEIVE=false\nEmulate=2\n");
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "mine.ini", false, nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{"set CommPort=3", "set Settings=\"2400,E,7,2\"", "set DTREnable=0",
                                                "set RTSEnable=1", "set Echo=1", "set Emulation=2"}));
  win::SetFontDialogHook([](CHOOSEFONT* cf) {
    std::strcpy(cf->lpLogFont->lfFaceName, "DejaVu Sans Mono");
    cf->iPointSize = 120;
    return true;
  });
  EXPECT_TRUE(FontCommand(control, nullptr));
  EXPECT_EQ(Read("settings.ini"), "[Font]\nName=DejaVu Sans Mono\nSize=12\nItalic=0\nBold=0\nUnderline=0\n");
  EXPECT_EQ(Read("mine.ini").find("[Font]"), std::string::npos);
  Drive({[](HWND box) { Click(box, kColorsOk); }});   // the colours stay in SETTINGS.INI too
  ColorsCommand(control, nullptr);
  EXPECT_EQ(Read("mine.ini").find("GroundColor"), std::string::npos);
  EXPECT_NE(Read("settings.ini").find("ForeGroundColor=-1"), std::string::npos);
}

// ---- ReadSetting, WriteSetting ------------------------------------------------------------

TEST_F(Settings, ValuesReadAsThePartOfTheFileTheyAre) {
  std::string longValue(100, 'v');
  Write("settings.ini", "[communications_settings]\r\nDTRDSR=true\r\nRTSCTS=yes\r\nEmulate=3x\r\nLong=" + longValue +
                            "\r\nEmpty=\r\nDup=first\r\ndup=second\r\nBin=\x01\xfe\x7f\r\nLast=end");
  EXPECT_EQ(ReadSetting(kSettingsFile, kCommSection, "Long"), longValue.substr(0, 79));
  EXPECT_EQ(ReadSetting(kSettingsFile, kCommSection, "DUP"), "first");
  EXPECT_EQ(ReadSetting(kSettingsFile, kCommSection, "Bin"), "\x01\xfe\x7f");
  EXPECT_EQ(ReadSetting(kSettingsFile, kCommSection, "Last"), "end");
  EXPECT_EQ(Only("msgbox"), std::vector<std::string>{});
  EXPECT_EQ(ReadSetting(kSettingsFile, kCommSection, "Empty"), "FALSE");
  EXPECT_EQ(ReadSetting(kSettingsFile, "no_such_section", "Port"), "FALSE");
  EXPECT_EQ(ReadSetting("no-such-file.ini", kCommSection, "Port"), "FALSE");
  EXPECT_EQ(Only("msgbox"), std::vector<std::string>(3, kMissing));
  struct Conversion {
    const char* text;
    int32_t whole;
  } ints[] = {
      {"3x", 3}, {"x3", 0}, {"  -7", -7}, {"+4", 4}, {"", 0}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
  };
  for (const Conversion& c : ints) EXPECT_EQ(SettingInt(c.text), c.whole) << c.text;
  EXPECT_DOUBLE_EQ(SettingNumber(" 12.5e1x"), 125);
  EXPECT_DOUBLE_EQ(SettingNumber("inf"), 0);
}

TEST_F(Settings, AWriteThatWouldAddLinesOrHitsAReadOnlyFileIsReportedAndChangesNothing) {
  const std::string before = "; mine\n[modem_settings]\nInitString=ATZ\n";
  Write("settings.ini", before);
  EXPECT_FALSE(WriteSetting(kSettingsFile, kModemSection, "InitString", "ATZ\r\n[evil]\r\nx=1"));
  EXPECT_EQ(Events(), std::vector<std::string>{kNotWritten});
  EXPECT_EQ(Read("settings.ini"), before);
  chmod((dir + "/settings.ini").c_str(), 0444);
  Events().clear();
  CModemDlg modem;
  modem.LoadSettings();
  Drive({[](HWND dlg) { SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0); }});
  modem.DoModal(nullptr);
  // Eight keys missing on loading, then every one of the nine writes refused; the dialog closed.
  EXPECT_EQ(Count(kMissing), 8u);
  EXPECT_EQ(Count(kNotWritten), 9u);
  EXPECT_EQ(Read("settings.ini"), before);
}

// A file nobody would write by hand: overlong and binary values, duplicate and
// unknown keys, no line end at the end. Loading and saving it reports only what
// is missing and keeps every line it does not change, byte for byte.
TEST_F(Settings, ABadFileLosesNothingWhenTheDialogSavesIntoIt) {
  const std::string longValue(300, 'x');
  const std::string before = "[communications_settings]\nBaud=" + longValue +
                             "\nJunk=\x01\x02\xff\x7f\nPort=2\n"
                             "port=3\nEmulate=-99999999999\n[binary\x80section]\nk=\xfe\nDTRDSR=TRUE";
  Write("settings.ini", before);
  Drive({[](HWND dlg) { Click(dlg, IDOK); }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_EQ(dlg.m_nPort, 1);   // the first of two Port lines
  EXPECT_EQ(dlg.m_nEmulation, INT16_MIN);
  std::string after = Read("settings.ini");
  // The keys the dialog writes replaced their lines or were added to the section ...
  EXPECT_NE(after.find("[communications_settings]\nBaud=\nJunk=\x01\x02\xff\x7f\nPort=2\nport=3\n"), std::string::npos)
      << win::QuoteBytes(after);
  // ... and the other section, binary bytes and the missing last line end stayed.
  EXPECT_NE(after.find("\n[binary\x80section]\nk=\xfe\nDTRDSR=TRUE"), std::string::npos);
  EXPECT_EQ(after.substr(after.size() - 11), "DTRDSR=TRUE");
  // Each key the section lacks, twice (before and while the dialog opens); the
  // overlong Baud matches no rate and is written back as the empty rate it gave.
  EXPECT_EQ(Count(kMissing), 2u * 11);
}

// ---- Terminal Settings ------------------------------------------------------------------

TEST_F(Settings, TerminalSettingsOkWritesEveryKeyInOrderAndTheControlGetsThem) {
  Drive({[](HWND dlg) {
    PickPrefix(dlg, kPortList, "COM 2  ");
    Pick(dlg, kBaudList, "9600");
    Pick(dlg, kDataBitsList, "8");
    Pick(dlg, kParityList, "None");
    Pick(dlg, kStopBitsList, "1");
    Click(dlg, kDtrDsrCheck);
    Click(dlg, kEmulationVt100Radio);
    Click(dlg, IDOK);
  }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_EQ(Read("settings.ini"),
            "[communications_settings]\nBaud=9600\nPort=2\nDataBits=8\nParity=NONE\nStopBits=1\nDTRDSR=TRUE\n"
            "RTSCTS=FALSE\nXonXoff=FALSE\nAutowrap=FALSE\nNewLine=FALSE\nLocalEcho=FALSE\nDisplayErrors=FALSE\n"
            "CN_RECEIVE=FALSE\nEmulate=4\n");
  // Each key missing twice: loaded before the dialog opens and again as it opens.
  EXPECT_EQ(Count(kMissing), 28u);
  std::vector<std::string> sets = Only("set ");
  EXPECT_EQ(sets, (std::vector<std::string>{"set CommPort=2", "set Settings=\"9600,N,8,1\"", "set DTREnable=1",
                                            "set RTSEnable=0", "set Echo=0", "set Emulation=4"}));
}

TEST_F(Settings, TheFileKeepsItsOtherSectionsCommentsAndUnknownKeys) {
  const std::string before =
      "; my terminal\r\n[Other]\r\nkeep=1\r\n\r\n[communications_settings]\r\nport=1\r\n; a note\r\nBaud=1200\r\n"
      "Custom=x\r\nParity=odd\r\nDataBits=7\r\nStopBits=1\r\nDTRDSR=FALSE\r\nRTSCTS=FALSE\r\nXonXoff=TRUE\r\n"
      "Autowrap=TRUE\r\nNewLine=FALSE\r\nLocalEcho=FALSE\r\nDisplayErrors=TRUE\r\nCN_RECEIVE=TRUE\r\nEmulate=1\r\n"
      "\r\n[Font]\r\nName=Courier\r\n";
  Write("settings.ini", before);
  Drive({[](HWND dlg) {
    EXPECT_EQ(Selected(dlg, kBaudList), "1200");
    EXPECT_EQ(Selected(dlg, kParityList), "Odd");
    EXPECT_EQ(IsDlgButtonChecked(dlg, kXonXoffCheck), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kEmulationTtyRadio), 1u);
    Pick(dlg, kBaudList, "115200");   // beyond the four rates of old
    Click(dlg, kLocalEchoCheck);
    Click(dlg, IDOK);
  }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
  std::string after = before;
  after.replace(after.find("port=1"), 6, "Port=1");
  after.replace(after.find("Baud=1200"), 9, "Baud=115200");
  after.replace(after.find("Parity=odd"), 10, "Parity=ODD");
  after.replace(after.find("LocalEcho=FALSE"), 15, "LocalEcho=TRUE");
  EXPECT_EQ(Read("settings.ini"), after);
  EXPECT_EQ(Only("msgbox"), std::vector<std::string>{});
  EXPECT_EQ(Only("set Settings"), std::vector<std::string>{"set Settings=\"115200,O,7,1\""});
}

// Each dialog's OK in turn on a file a user keeps: comments, a section of
// their own, an unknown key, a partial modem section, no Font section and no
// line end at the end. After each OK the whole file is what it was with only
// that dialog's keys changed or added.
TEST_F(Settings, EachDialogsOkChangesOnlyItsOwnKeys) {
  std::string text =
      "; my terminal\n[Other]\nkeep=1\n\n[communications_settings]\n; line\nPort=1\nBaud=9600\nDataBits=8\n"
      "Parity=NONE\nStopBits=1\nDTRDSR=FALSE\nRTSCTS=FALSE\nXonXoff=FALSE\nAutowrap=TRUE\nNewLine=FALSE\n"
      "LocalEcho=FALSE\nDisplayErrors=TRUE\nCN_RECEIVE=TRUE\nEmulate=1\nForeGroundColor=7\nBackGroundColor=0\n"
      "Custom=x\n\n[modem_settings]\nInitString=ATZ\n; dial with care\n\n[FileTransfer]\nProtocol=5";
  Write("settings.ini", text);
  auto change = [&text](const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };

  Drive({[](HWND dlg) {
    PickPrefix(dlg, kPortList, "COM 2  ");
    Pick(dlg, kBaudList, "19200");
    Pick(dlg, kDataBitsList, "7");
    Pick(dlg, kParityList, "Even");
    Pick(dlg, kStopBitsList, "2");
    Click(dlg, kRtsCtsCheck);
    Click(dlg, kEmulationAnsiRadio);
    Click(dlg, IDOK);
  }});
  CTermSettingsDlg terminal;
  terminal.ApplyCommSettings(control, "", true, nullptr);
  change("Port=1\nBaud=9600\nDataBits=8\nParity=NONE\nStopBits=1\nDTRDSR=FALSE\nRTSCTS=FALSE",
         "Port=2\nBaud=19200\nDataBits=7\nParity=EVEN\nStopBits=2\nDTRDSR=FALSE\nRTSCTS=TRUE");
  change("Emulate=1", "Emulate=2");
  EXPECT_EQ(Read("settings.ini"), text);

  Drive({[](HWND dlg) {
    Click(dlg, kProtocolFirstRadio + 2);   // "XModem &CRC"
    Click(dlg, IDOK);
  }});
  FileTransferCommand(control, "", nullptr);
  change("Protocol=5", "Protocol=1");
  EXPECT_EQ(Read("settings.ini"), text);

  Drive({[](HWND dlg) {
    Pick(dlg, kForegroundList, "Yellow");
    Pick(dlg, kBackgroundList, "Blue");
    Click(dlg, kColorsOk);
  }});
  ColorsCommand(control, nullptr);
  change("ForeGroundColor=7\nBackGroundColor=0", "ForeGroundColor=14\nBackGroundColor=1");
  EXPECT_EQ(Read("settings.ini"), text);

  win::SetFontDialogHook([](CHOOSEFONT* cf) {
    std::strcpy(cf->lpLogFont->lfFaceName, "DejaVu Sans Mono");
    cf->lpLogFont->lfWeight = FW_BOLD;
    cf->iPointSize = 120;
    return true;
  });
  EXPECT_TRUE(FontCommand(control, nullptr));
  text += "\n\n[Font]\nName=DejaVu Sans Mono\nSize=12\nItalic=0\nBold=1\nUnderline=0\n";
  EXPECT_EQ(Read("settings.ini"), text);

  Drive({[](HWND dlg) {
    EXPECT_EQ(GetDlgItemText(dlg, kInitStringEdit), "ATZ");
    EXPECT_EQ(GetDlgItemText(dlg, kAttentionEdit), "FALSE");
    SetDlgItemText(dlg, kAttentionEdit, "AT");
    Click(dlg, IDOK);
  }});
  ModemCommand(nullptr);
  // The keys the section lacked follow its last line, before the blank one.
  change("InitString=ATZ\n; dial with care\n",
         "InitString=ATZ\n; dial with care\nHighestBaud=FALSE\nAttention=AT\nBusy=FALSE\nHangup=FALSE\n"
         "ConnectMessage=FALSE\nReset=FALSE\nAnswer=FALSE\nDialPrefix=FALSE\n");
  EXPECT_EQ(Read("settings.ini"), text);
  // Only the modem keys the file lacked were reported, once each as the dialog loaded.
  EXPECT_EQ(Only("msgbox"), std::vector<std::string>(8, kMissing));
}

TEST_F(Settings, CancelWritesNothingAndTheControlGetsTheStoredValues) {
  ASSERT_TRUE(InstallDefaultSettings());
  Drive({[](HWND dlg) {
    Pick(dlg, kBaudList, "300");
    Click(dlg, kEmulationAnsiRadio);
    Click(dlg, IDCANCEL);
  }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_EQ(Read("settings.ini"), DefaultSettingsText());
  EXPECT_EQ(Only("set Settings"), std::vector<std::string>{"set Settings=\"9600,N,8,1\""});
  EXPECT_EQ(Only("set Emulation"), std::vector<std::string>{"set Emulation=5"});
}

// Values the original dialog never wrote: kept or ignored as the reading rules
// say, and a dialog that shows them neither crashes nor invents a choice.
TEST_F(Settings, StoredValuesTheListsDoNotHave) {
  Write("settings.ini",
        "[communications_settings]\nPort=7\nBaud=4800x\nParity=MARK\nDataBits=FALSE\nStopBits=1\n"
        "Emulate=77\nDTRDSR=yes\n");
  CTermSettingsDlg dlg;
  dlg.m_bDTRDSR = 1;
  dlg.m_strFileName = kSettingsFile;
  dlg.LoadSettings();
  EXPECT_EQ(dlg.m_nPort, 6);   // ports beyond 4 are ports
  EXPECT_EQ(dlg.m_strBaud, "");
  EXPECT_EQ(dlg.m_nParity, -1);
  EXPECT_EQ(dlg.m_bDTRDSR, 1);   // "yes" leaves it
  EXPECT_EQ(dlg.m_nEmulation, 77);
  EXPECT_EQ(dlg.SettingsText(), ",,FALSE,1");
  Drive({[](HWND box) {
    EXPECT_EQ(Selected(box, kBaudList), "(none)");
    EXPECT_EQ(Selected(box, kDataBitsList), "(none)");
    for (int id : {kEmulationNoneRadio, kEmulationTtyRadio, kEmulationAnsiRadio, kEmulationVt52Radio,
                   kEmulationVt100Radio, kEmulationVt220Radio})
      EXPECT_EQ(IsDlgButtonChecked(box, id), 0u);
    Click(box, IDOK);
  }});
  Events().clear();
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_NE(Read("settings.ini").find("Parity=\n"), std::string::npos) << Read("settings.ini");   // none chosen
  EXPECT_NE(Read("settings.ini").find("Emulate=77\n"), std::string::npos);
  for (const char* v : {"0", "100", "x", "02", "-1"}) {
    Write("settings.ini", std::string("[communications_settings]\nPort=") + v + "\n");
    dlg.m_nPort = 2;
    dlg.LoadSettings();
    EXPECT_EQ(dlg.m_nPort, 2) << v;
  }
}

// Keys as the dialog's message loop sees them: the dialog manager first, then
// the control with the focus.
void Key(HWND dlg, uint16_t vk, bool alt = false, bool shift = false) {
  win::SetKeyState(VK_MENU, alt);
  win::SetKeyState(VK_SHIFT, shift);
  MSG m{GetFocus(), WM_KEYDOWN, vk, 1, 0};
  if (!IsDialogMessage(dlg, &m)) DispatchMessage(&m);
  win::SetKeyState(VK_MENU, false);
  win::SetKeyState(VK_SHIFT, false);
}

int FocusId() { return GetDlgCtrlID(GetFocus()); }

TEST_F(Settings, TheDialogKeyboardTabsArrowsAccessKeysAndButtons) {
  ASSERT_TRUE(InstallDefaultSettings());
  ASSERT_TRUE(WritePrivateProfileString(kCommSection, "Emulate", "4", kSettingsFile));   // VT100 stored
  const std::string stored = Read("settings.ini");
  Drive({[](HWND dlg) {
           EXPECT_EQ(FocusId(), kPortList);   // the first control takes the focus
           std::vector<int> order;
           for (int i = 0; i < 12; i++) {
             Key(dlg, VK_TAB);
             order.push_back(FocusId());
           }
           // Into the emulation group at its checked button, the reconnect box, then round again.
           EXPECT_EQ(order, (std::vector<int>{kBaudList, kDataBitsList, kParityList, kStopBitsList, kDtrDsrCheck,
                                              kAutowrapCheck, kCnReceiveCheck, IDOK, IDCANCEL, kEmulationVt100Radio,
                                              kReconnectCheck, kPortList}));
           Key(dlg, VK_TAB, false, true);
           EXPECT_EQ(FocusId(), kReconnectCheck);
           Key(dlg, VK_TAB, false, true);
           EXPECT_EQ(FocusId(), kEmulationVt100Radio);
           Key(dlg, VK_DOWN);   // arrows move through the group and check as they go
           EXPECT_EQ(FocusId(), kEmulationVt220Radio);
           EXPECT_EQ(IsDlgButtonChecked(dlg, kEmulationVt220Radio), 1u);
           EXPECT_EQ(IsDlgButtonChecked(dlg, kEmulationVt100Radio), 0u);
           Key(dlg, VK_DOWN);   // and round from the last to the first
           EXPECT_EQ(FocusId(), kEmulationNoneRadio);
           Key(dlg, VK_UP);
           Key(dlg, VK_UP);
           EXPECT_EQ(FocusId(), kEmulationVt100Radio);
           Key(dlg, 'B', true);   // "&Baud Rate:" labels the list after it
           EXPECT_EQ(FocusId(), kBaudList);
           Key(dlg, VK_DOWN);   // a closed drop-down list steps its selection
           EXPECT_EQ(Selected(dlg, kBaudList), "14400");
           Key(dlg, 'T', true);   // a group box's key goes to its first control
           EXPECT_EQ(FocusId(), kAutowrapCheck);
           Key(dlg, VK_SPACE);
           EXPECT_EQ(IsDlgButtonChecked(dlg, kAutowrapCheck), 0u);
           Key(dlg, VK_TAB);
           Key(dlg, VK_TAB);
           Key(dlg, VK_TAB);
           EXPECT_EQ(FocusId(), IDCANCEL);
           Key(dlg, VK_RETURN);   // Enter presses the focused button, not the default one
         },
         [](HWND dlg) {
           Key(dlg, 'P', true);
           EXPECT_EQ(FocusId(), kPortList);
           Key(dlg, VK_ESCAPE);
         },
         [](HWND dlg) {
           Key(dlg, VK_TAB);
           Key(dlg, VK_DOWN);     // 14400
           Key(dlg, VK_RETURN);   // on a list: the default button, Ok
         }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_EQ(Read("settings.ini"), stored);   // Cancel, then Escape: nothing written
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_NE(Read("settings.ini").find("Baud=14400\n"), std::string::npos);
}

// ---- File Transfer, Colors, Font --------------------------------------------------------

TEST_F(Settings, EachProtocolButtonStoresTheProtocolItNames) {
  struct Case {
    int button;
    const char* protocol;
  } cases[] = {
      {0, "0"}, {1, "2"}, {2, "1"}, {3, "6"}, {4, "4"}, {5, "5"}, {6, "3"}, {7, "7"}, {8, "8"},
  };
  for (const Case& c : cases) {
    Events().clear();
    Drive({[&](HWND dlg) {
      Click(dlg, kProtocolFirstRadio + c.button);
      Click(dlg, IDOK);
    }});
    FileTransferCommand(control, "", nullptr);
    EXPECT_EQ(Read("settings.ini"), std::string("[FileTransfer]\nProtocol=") + c.protocol + "\n") << c.button;
    EXPECT_EQ(Only("set "), std::vector<std::string>{std::string("set XferProtocol=") + c.protocol});
  }
  // The arrows go down the buttons as they stand, not in the template's order.
  Write("settings.ini", "[FileTransfer]\nProtocol=0\n");
  Events().clear();
  Drive({[](HWND dlg) {
    Key(dlg, VK_TAB);
    Key(dlg, VK_TAB);   // past OK and Cancel into the group, at its checked button
    EXPECT_EQ(FocusId(), kProtocolFirstRadio);
    std::vector<int> seen;
    for (int i = 0; i < 3; i++) {
      Key(dlg, VK_DOWN);
      seen.push_back(FocusId());
    }
    Key(dlg, VK_UP);
    Key(dlg, VK_UP);
    Key(dlg, VK_UP);
    Key(dlg, VK_UP);   // round to the last one on the screen
    seen.push_back(FocusId());
    EXPECT_EQ(seen, (std::vector<int>{kProtocolFirstRadio + 2, kProtocolFirstRadio + 1, kProtocolFirstRadio + 6,
                                      kProtocolFirstRadio + 8}));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kProtocolFirstRadio + 8), 1u);
    Key(dlg, VK_RETURN);
  }});
  FileTransferCommand(control, "", nullptr);
  EXPECT_EQ(Only("set "), std::vector<std::string>{"set XferProtocol=8"});
  // A stored number opens on the button of its protocol; Cancel writes it back.
  Write("settings.ini", "[FileTransfer]\nProtocol=6\n");
  Events().clear();
  Drive({[](HWND dlg) {
    EXPECT_EQ(IsDlgButtonChecked(dlg, kProtocolFirstRadio + 3), 1u);   // "&Kermit"
    Click(dlg, kProtocolFirstRadio + 5);
    Click(dlg, IDCANCEL);
  }});
  FileTransferCommand(control, "", nullptr);
  EXPECT_EQ(Read("settings.ini"), "[FileTransfer]\nProtocol=6\n");
  EXPECT_EQ(Only("set "), std::vector<std::string>{"set XferProtocol=6"});
  // Missing: its message, protocol 0.
  std::filesystem::remove(dir + "/settings.ini");
  Events().clear();
  Drive({[](HWND dlg) { Click(dlg, IDCANCEL); }});
  FileTransferCommand(control, "", nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{kMissing, "dialog 104", "set XferProtocol=0"}));
}

TEST_F(Settings, ColorsOpenOnTheStoredColoursAndOkGivesThemToTheControl) {
  Write("SETTINGS.INI", "[communications_settings]\nForeGroundColor=14\nBackGroundColor=1\n");
  Drive({[](HWND dlg) {
    EXPECT_EQ(Selected(dlg, kForegroundList), "Yellow");
    EXPECT_EQ(Selected(dlg, kBackgroundList), "Blue");
    EXPECT_EQ(SendDlgItemMessage(dlg, kBackgroundList, CB_GETCOUNT, 0, 0), 16);
    Click(dlg, kColorsOk);
  }});
  ColorsCommand(control, nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{"dialog 116", "set ForeColor=14", "set BackColor=1",
                                                "set ColorFilter=0", "set CursorType=0"}));
  // Escape: nothing written, nothing set.
  Events().clear();
  Drive({[](HWND dlg) {
    Pick(dlg, kForegroundList, "Red");
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  }});
  ColorsCommand(control, nullptr);
  EXPECT_EQ(Events(), std::vector<std::string>{"dialog 116"});
  EXPECT_EQ(Read("SETTINGS.INI"), "[communications_settings]\nForeGroundColor=14\nBackGroundColor=1\n");
  // No colours stored: one message, the background not even read; OK stores no selection.
  std::filesystem::remove(dir + "/SETTINGS.INI");
  Events().clear();
  Drive({[](HWND dlg) { Click(dlg, kColorsOk); }});
  ColorsCommand(control, nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "msgbox File Error: Could not find the 'ForeGround' setting in the INI file", "dialog 116",
                          "set ForeColor=-1", "set BackColor=-1", "set ColorFilter=0", "set CursorType=0"}));
  // Only the foreground stored: the background's own message; OK keeps the foreground.
  Write("SETTINGS.INI", "[communications_settings]\nForeGroundColor=12\n");
  Events().clear();
  Drive({[](HWND dlg) {
    EXPECT_EQ(Selected(dlg, kForegroundList), "Light Red");
    EXPECT_EQ(Selected(dlg, kBackgroundList), "(none)");
    Click(dlg, kColorsOk);
  }});
  ColorsCommand(control, nullptr);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"msgbox File Error: Could not find the 'BackGroundColor' setting in the INI file",
                                      "dialog 116", "set ForeColor=12", "set BackColor=-1", "set ColorFilter=0",
                                      "set CursorType=0"}));
  EXPECT_EQ(Read("SETTINGS.INI"), "[communications_settings]\nForeGroundColor=12\nBackGroundColor=-1\n");
}

TEST_F(Settings, TheFontCommandSetsAndStoresTheChosenFont) {
  win::SetFontDialogHook([](CHOOSEFONT* cf) {
    EXPECT_TRUE(cf->Flags & CF_FIXEDPITCHONLY);
    std::strcpy(cf->lpLogFont->lfFaceName, "DejaVu Sans Mono");
    cf->lpLogFont->lfWeight = FW_BOLD;
    cf->iPointSize = 105;   // 10.5 points: the whole points are kept
    return true;
  });
  EXPECT_TRUE(FontCommand(control, nullptr));
  EXPECT_EQ(Events(), (std::vector<std::string>{"set FontName=\"DejaVu Sans Mono\"", "set FontSize=10f",
                                                "set FontItalic=0", "set FontBold=1", "set FontUnderline=0"}));
  EXPECT_EQ(Read("settings.ini"), "[Font]\nName=DejaVu Sans Mono\nSize=10\nItalic=0\nBold=1\nUnderline=0\n");
  win::SetFontDialogHook([](CHOOSEFONT*) { return false; });
  Events().clear();
  EXPECT_FALSE(FontCommand(control, nullptr));
  EXPECT_EQ(Events(), std::vector<std::string>{});
  // Nobody at the screen: the script answers, or the dialog is cancelled.
  win::SetFontDialogHook(nullptr);
  win::SetAnswers({"fontdialog \"DejaVu Sans Mono\" 14 italic underline"});
  EXPECT_TRUE(FontCommand(control, nullptr));
  EXPECT_EQ(Read("settings.ini"), "[Font]\nName=DejaVu Sans Mono\nSize=14\nItalic=1\nBold=0\nUnderline=1\n");
  EXPECT_FALSE(FontCommand(control, nullptr));
  win::SetAnswers({});
}

// ---- Modem ---------------------------------------------------------------------------------

TEST_F(Settings, ModemOkWritesTheNineKeysAndOpenPortSendsTheInitString) {
  Drive({[](HWND dlg) {
    EXPECT_EQ(GetDlgItemText(dlg, kInitStringEdit), "");   // missing: reported, and nothing to send
    SetDlgItemText(dlg, kInitStringEdit, "AT&F E1");
    SetDlgItemText(dlg, kDialPrefixEdit, "");
    Click(dlg, IDOK);
  }});
  ModemCommand(nullptr);
  EXPECT_EQ(Count(kMissing), 9u);
  EXPECT_EQ(Read("settings.ini"),
            "[modem_settings]\nInitString=AT&F E1\nHighestBaud=FALSE\nAttention=FALSE\nBusy=FALSE\nHangup=FALSE\n"
            "ConnectMessage=FALSE\nReset=FALSE\nAnswer=FALSE\nDialPrefix=\n");
  Events().clear();
  CModemDlg open;
  open.LoadSettings();
  SendModemInit(control, open.m_strInitString);
  // The empty prefix reads as missing.
  EXPECT_EQ(Events(), (std::vector<std::string>{kMissing, "set Output=\"AT&F E1\\n\"", "set Output=\"\\r\""}));
  EXPECT_EQ(open.m_strDialPrefix, "FALSE");
  // No init string, empty or missing: Open Port sends nothing, and an empty
  // one is no error.
  struct Case {
    const char* what;
    bool present;
    size_t boxes;
  } cases[] = {{"empty", true, 1}, {"missing", false, 2}};
  for (const Case& c : cases) {
    WritePrivateProfileString(kModemSection, "InitString", c.present ? "" : nullptr, kSettingsFile);
    Events().clear();
    open.LoadSettings();
    SendModemInit(control, open.m_strInitString);
    EXPECT_EQ(Events(), std::vector<std::string>(c.boxes, kMissing)) << c.what;   // the prefix, and a missing string
  }
}

TEST_F(Settings, TheDialogSaysWhyTheChosenPortCannotBeOpened) {
  WritePrivateProfileString("ports", "COM3", (dir + "/no-such-adapter").c_str(), "win.ini");
  Drive({[this](HWND dlg) {
    PickPrefix(dlg, kPortList, "COM 3  ");
    EXPECT_EQ(GetDlgItemText(dlg, kPortProblem), "COM3: no such device (" + dir + "/no-such-adapter)");
    Click(dlg, IDCANCEL);
  }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
}

// Reconnecting follows the port's device until the user chooses: on for an
// adapter named by its by-id path, off for anything else; the box shows what
// applies, and only a choice away from that (or over a stored one) is written.
TEST_F(Settings, ReconnectFollowsTheDeviceUntilChosenAndReachesTheControl) {
  Write("win.ini", "[ports]\nCOM3=/dev/serial/by-id/usb-Test_Adapter-if00-port0\nCOM4=/dev/ttyUSB0\n");
  const struct {
    const char* what;
    int port;
    const char* stored;    // Reconnect in the file, or null
    bool click;            // the user flips the box
    bool shown;            // the box as the dialog opens
    const char* written;   // Reconnect afterwards, or null
    int sent;              // what the control is told
  } cases[] = {
      {"adapter by-id", 3, nullptr, false, true, nullptr, 1},
      {"adapter by-id, turned off", 3, nullptr, true, true, "FALSE", 0},
      {"plain device", 4, nullptr, false, false, nullptr, 0},
      {"plain device, turned on", 4, nullptr, true, false, "TRUE", 1},
      {"stored on for a plain device", 4, "TRUE", false, true, "TRUE", 1},
      {"stored off, turned back to the default", 3, "FALSE", true, false, "TRUE", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = "[communications_settings]\nPort=" + std::to_string(c.port) + "\n";
    if (c.stored) file += std::string("Reconnect=") + c.stored + "\n";
    Write("settings.ini", file);
    Events().clear();
    bool shown = false;
    Drive({[&](HWND dlg) {
      shown = IsDlgButtonChecked(dlg, kReconnectCheck) != 0;
      if (c.click) Click(dlg, kReconnectCheck);
      Click(dlg, IDOK);
    }});
    CTermSettingsDlg dlg;
    dlg.ApplyCommSettings(control, "", true, nullptr);
    EXPECT_EQ(shown, c.shown);
    std::string value;
    const bool has = ReadStoredSetting(dir + "/settings.ini", kCommSection, "Reconnect", &value);
    EXPECT_EQ(has ? value : "(none)", c.written ? c.written : "(none)");
    EXPECT_EQ(control.messages,
              std::vector<std::string>{"msg " + std::to_string(0x0F03) + " " + std::to_string(c.sent)});
    control.messages.clear();
  }
  EXPECT_TRUE(ReconnectByDefault("/dev/serial/by-id/usb-FTDI-if00-port0"));
  EXPECT_FALSE(ReconnectByDefault("/dev/ttyUSB0"));
  EXPECT_FALSE(ReconnectByDefault("pty:/bin/sh"));
}

// The usual high rates are in the list, any other above the classic ones can
// be typed in, and a rate the open port refuses is said in a box.
TEST_F(Settings, HighRatesArePickedOrTypedAndARefusalIsSaid) {
  Write("settings.ini", "[communications_settings]\nPort=1\nBaud=9600\nDataBits=8\nParity=NONE\nStopBits=1\n");
  const struct {
    const char* what;
    const char* pick;    // a list item, or null
    const char* typed;   // typed into the list's field, or null
    const char* stored;
  } cases[] = {
      {"picked", "921600", nullptr, "921600"},
      {"typed", nullptr, "1843200", "1843200"},
      {"typed, in the list", nullptr, "3000000", "3000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events().clear();
    Drive({[&](HWND dlg) {
      if (c.pick) Pick(dlg, kBaudList, c.pick);
      if (c.typed) {
        SendDlgItemMessage(dlg, kBaudList, CB_SETCURSEL, 0xFFFF, 0);
        SetDlgItemText(dlg, kBaudList, c.typed);
      }
      Click(dlg, IDOK);
    }});
    CTermSettingsDlg dlg;
    dlg.ApplyCommSettings(control, "", true, nullptr);
    std::string baud;
    ASSERT_TRUE(ReadStoredSetting(dir + "/settings.ini", kCommSection, "Baud", &baud));
    EXPECT_EQ(baud, c.stored);
    EXPECT_EQ(Count("set Settings=\"" + std::string(c.stored) + ",N,8,1\""), 1u);
    EXPECT_TRUE(Only("msgbox COM").empty());
  }
  // The stored typed rate shows in the list's field the next time.
  Drive({[&](HWND dlg) {
    EXPECT_EQ(GetDlgItemText(dlg, kBaudList), "3000000");
    Click(dlg, IDOK);
  }});
  control.lastError = 380;
  Events().clear();
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(control, "", true, nullptr);
  EXPECT_EQ(
      Only("msgbox COM"),
      std::vector<std::string>{"msgbox COM Port Error: The port refused 3000000,N,8,1; the line is left as it was."});
  control.lastError = 0;
}

// While COM1 is open, choosing another port says when it takes effect.
TEST_F(Settings, TheDialogSaysAPortChangeWaitsForTheNextOpenPort) {
  struct OpenOnCom1 : FakeControl {
    int32_t GetNumProperty(const char* name) override {
      return std::string(name) == "PortOpen" ? -1 : std::string(name) == "CommPort" ? 1 : 0;
    }
  } open;
  std::ofstream(dir + "/adapter");
  WritePrivateProfileString("ports", "COM2", (dir + "/adapter").c_str(), "win.ini");
  Drive({[](HWND dlg) {
    PickPrefix(dlg, kPortList, "COM 2");
    EXPECT_EQ(GetDlgItemText(dlg, kPortProblem), "COM2 takes effect at the next Open Port");
    PickPrefix(dlg, kPortList, "COM 1");
    EXPECT_EQ(GetDlgItemText(dlg, kPortProblem), "");
    Click(dlg, IDCANCEL);
  }});
  CTermSettingsDlg dlg;
  dlg.ApplyCommSettings(open, "", true, nullptr);
}

}   // namespace
}   // namespace st
