// karvex: the Tarnwick application. It always runs on the Qt backend, on Qt's
// offscreen platform when there is no display; there every message box and
// dialog is written to standard error and answered without waiting.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/answers.h"
#include "app/shell/oleserver.h"
#include "platform/win/qt/qtbackend.h"
#include "app/shell/termapp.h"

CTermApp theApp;

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!winqt::Install(argc, argv)) {
    std::fprintf(stderr, "karvex: cannot open the display\n");
    return 1;
  }
  winqt::KeepDrawOps(false);   // nothing reads what the windows drew, only their pixels
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && !std::strcmp(platform, "offscreen"))
    win::SetUnattended(true);
#ifdef KARVEX_HAVE_AUTOMATION
  karvex::InstallAutomation();
#endif
  int status = theApp.Main(argc, argv);
  winqt::Uninstall();
  return status;
}
