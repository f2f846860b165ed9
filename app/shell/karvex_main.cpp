// karvex: the Tarnwick application. It always runs on the Qt backend, on Qt's
// offscreen platform when there is no display; there every message box and
// dialog is written to standard error and answered without waiting.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/shell/oleserver.h"
#include "app/shell/termapp.h"
#include "platform/win/answers.h"
#include "platform/win/qt/qtbackend.h"

CTermApp theApp;

namespace {

constexpr const char* kUsage =
    "Usage: karvex [SETTINGS-FILE]\n"
    "       karvex DEVICE [RATE]\n"
    "       karvex -Automation | -Embedding\n"
    "       karvex --help | --version\n"
    "\n"
    "Tarnwick, a serial-line terminal.\n"
    "\n"
    "  SETTINGS-FILE  read and write the settings in this file instead of settings.ini\n"
    "  DEVICE [RATE]  a serial device (/dev/ttyUSB0): give it a COM number and open it\n"
    "                 at once, at RATE baud when given (karvex /dev/ttyUSB0 115200)\n"
    "  -Automation    start without a window, for clients on the session bus\n"
    "  -Embedding     start without a window, for embedding\n"
    "  --help         print this and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "See karvex(1).\n";

// --help and --version answer without a display, whatever follows them.
bool AnsweredAtOnce(int argc, char** argv, int* status) {
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return *status = 0, true;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("karvex (Tarnwick) %s\n", KARVEX_VERSION);
      return *status = 0, true;
    }
  }
  return false;
}

}   // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnsweredAtOnce(argc, argv, &status)) return status;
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
