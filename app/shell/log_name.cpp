// The name File > Log proposes: tarnwick-COM2-2027-01-04T08-25-00.log in the
// log folder of the settings (Folder in [Log]; the home folder without one),
// so that logs sort by port and time and never overwrite each other by
// accident. Colons are left out of the time: other systems refuse them.
#include <cstdlib>
#include <ctime>

#include "app/shell/termform.h"

std::string ProposedLogName(int port, std::time_t when, const std::string& folder) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
  std::string dir = folder;
  if (dir.empty()) {
    const char* home = getenv("HOME");
    dir = home && *home ? home : ".";
  }
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/tarnwick-COM" + std::to_string(port) + "-" + stamp + ".log";
}

std::string CTerminalForm::ProposedLogPath() const {
  std::string folder;
  ReadStoredSetting(SettingsFileName(m_strIniFileName), "Log", "Folder", &folder);
  return ProposedLogName(m_pComm ? int(m_pComm->GetNumProperty("CommPort")) : 1, std::time(nullptr), folder);
}
