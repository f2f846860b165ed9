// The application object: one per program, made before main runs its start-up
// hook (InitInstance), then the message loop until the main window goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/cmdtarget.h"
#include "platform/framework/doc.h"
#include "platform/win/win.h"

class CFrameWnd;
class CWnd;

// The program's command line: the "Embedding" and "Automation" switches and
// "into" with its window (with '-' or '/', any case) and everything else as it was given.
class CCommandLineInfo {
 public:
  enum Shell { FileNew, FileOpen, FileNothing };
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  // "-into WINDOW" (also "/into"): embedded in place inside that window of the
  // container program; the number in decimal or 0x hex, 0 when it was none.
  bool m_bRunInPlace = false;
  std::string m_strContainerWindow;
  uint64_t m_nContainerWindow = 0;
  Shell m_nShellCommand = FileNew;
  std::string m_strFileName;   // the other text, words joined by one space
  // Parses argv[1..]: switches as above; other words go to m_strFileName.
  void Parse(int argc, const char* const* argv);
};

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;

  // Start-up: false ends the program at once (exit code 1).
  virtual bool InitInstance();
  // The message loop; returns the exit code. Idle work runs when the queue is empty.
  virtual int Run();
  virtual int ExitInstance();
  // Idle: updates the main frame's tool bar and status bar; true asks for more.
  virtual bool OnIdle(long count);
  virtual bool PreTranslateMessage(MSG* m);

  // The whole program: keeps argc/argv, runs InitInstance, Run and ExitInstance.
  int Main(int argc, char** argv);

  const char* m_pszAppName;
  std::string m_lpCmdLine;   // the command line after the program's name
  std::vector<std::string> m_args;
  HINSTANCE m_hInstance = nullptr;   // the application's resources
  std::string m_pszHelpFilePath;
  CWnd* m_pMainWnd = nullptr;

  void ParseCommandLine(CCommandLineInfo& info) const;
  // New (FileNew), Open (FileOpen) or nothing, as the command line says.
  bool ProcessShellCommand(CCommandLineInfo& info);

  void AddDocTemplate(CDocTemplate* tmpl);   // the application owns it
  CDocTemplate* FirstDocTemplate() const { return m_templates.empty() ? nullptr : m_templates.front().get(); }
  // The colours of every dialog's background and text.
  void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
  COLORREF m_crDialogBk = RGB(192, 192, 192), m_crDialogText = RGB(0, 0, 0);
  // The framework's own profile (recent files, preview state); nothing else.
  void LoadStdProfileSettings(UINT maxRecent = 4);
  std::vector<std::string> m_recentFiles;
  // Switches the hosting of custom controls on (dialog templates may then hold them).
  void EnableControlHosting();
  bool m_bControlHosting = false;

  // Commands an application maps in its table.
  void OnFileNew();
  void OnFileOpen();
  void OnFilePrintSetup();
  void OnAppExit();
  void OnHelpIndex();
  void OnHelpUsing();
  void OnHelp();
  // Opens help on file m_pszHelpFilePath: WinHelp through the window layer.
  void WinHelp(uintptr_t data, UINT command = HELP_CONTEXT);

  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

  DECLARE_COMMAND_TABLE()

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

// The one application object.
CWinApp* GetApp();
// A message box owned by the main window, captioned with the application's name.
int AppMessageBox(const char* text, UINT type = MB_OK);
int AppMessageBox(UINT stringId, UINT type = MB_OK);
// A string of the application's resources, else of the framework's own.
std::string LoadResourceString(UINT id);
