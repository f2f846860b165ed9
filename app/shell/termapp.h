// The application object: start-up of karvex.
#pragma once

#include "platform/framework/framework.h"

class CTermApp : public CWinApp {
 public:
  CTermApp();
  bool InitInstance() override;
  // Idle also brings the keys and the menus' shortcuts in step with the emulation
  // and keeps the cursor's row in view.
  bool OnIdle(long count) override;

  // The library the program probes at start-up, and the message when it fails.
  static constexpr const char* kControlFile = "quorrel.dll";
  static constexpr const char* kCannotLoad = "Cannot Load QUORREL.DLL \nPlace the file in the windowssystem directory";

  void OnAppAbout();

 private:
  bool StartInPlace(CSingleDocTemplate* docTemplate, const CCommandLineInfo& cmdInfo);
  DECLARE_COMMAND_TABLE()
};

CTermApp& TheTermApp();
