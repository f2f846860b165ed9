// settings.ini: which file, ReadSetting and WriteSetting with their "File
// Error" boxes, the value conversions, the colour names and the first-start copy.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/settings/settings.h"

namespace {

// While this is non-empty it replaces the file name in each read and write below, through FileFor;
// empty lets the caller's name stand.
std::string g_commandLine;

constexpr const char* kErrorCaption = "File Error";
constexpr const char* kReadError = "Could not find the ?? set in the INI file";
constexpr const char* kWriteError = "Could not write  the ?? set in the INI file";
constexpr uint32_t kReadBuffer = 80;   // values arrive cut to 79 characters

const std::string& FileFor(const std::string& named) { return g_commandLine.empty() ? named : g_commandLine; }

}   // namespace

const char* const kColorNames[16] = {
    "Black",     "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "White",
    "Dark Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "Bright White",
};

void SetSettingsCommandLine(const std::string& text) { g_commandLine = text; }

const std::string& SettingsCommandLine() { return g_commandLine; }

std::string SettingsFileName(const std::string& iniFileName) {
  return iniFileName.empty() ? std::string(kSettingsFile) : iniFileName;
}

// An empty stored value counts as missing: both give length 0, so the result is false and *value
// stays untouched. No box is shown, which suits optional keys.
bool ReadStoredSetting(const std::string& file, const char* section, const char* key, std::string* value) {
  char buf[kReadBuffer];
  uint32_t n = GetPrivateProfileString(section, key, nullptr, buf, sizeof buf, FileFor(file).c_str());
  if (n == 0) return false;
  value->assign(buf, n);
  return true;
}

// Tells an empty value from a missing key, because only a missing key brings back the kAbsent
// default. "ScrollRows=" therefore gives true and an empty string.
bool SettingPresent(const std::string& file, const char* section, const char* key, std::string* value) {
  constexpr const char* kAbsent = "\x01";   // no value a file can hold
  char buf[kReadBuffer];
  GetPrivateProfileString(section, key, kAbsent, buf, sizeof buf, FileFor(file).c_str());
  if (std::strcmp(buf, kAbsent) == 0) return false;
  value->assign(buf);
  return true;
}

// The "FALSE" returned after the box also works as a fallback: flags read it as off, SettingInt as
// 0, and PortNumber and the rate checks reject it.
std::string ReadSetting(const std::string& file, const char* section, const char* key, HWND owner) {
  std::string value;
  if (ReadStoredSetting(file, section, key, &value)) return value;
  MessageBox(owner, kReadError, kErrorCaption, MB_OK);
  return "FALSE";
}

bool WriteSetting(const std::string& file, const char* section, const char* key, const std::string& value, HWND owner) {
  if (!WritePrivateProfileString(section, key, value.c_str(), FileFor(file).c_str())) {
    MessageBox(owner, kWriteError, kErrorCaption, MB_OK);
    return false;
  }
  return true;
}

// Reads blanks, one sign and digits, and stops at the first other character: "12ab" gives 12,
// "FALSE" gives 0.
int32_t SettingInt(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') s++;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1;   // saturate; callers range-check
  }
  v = negative ? -v : v;
  // Saturation stops at 2147483648, one above INT32_MAX, so that "-2147483648" survives negation;
  // the positive case is trimmed here.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return int32_t(v);
}

double SettingNumber(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') s++;
  // strtod also takes hex, "inf" and "nan", which a decimal reading does not.
  const char* p = s;
  if (*p == '+' || *p == '-') p++;
  if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9'))) return 0;
  // strtod would read "0x10" as 16; the decimal reading stops at the x and gives 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0;
  double v = std::strtod(s, nullptr);
  // An overflowing text such as "1e999" becomes infinity in strtod and is returned as 0.
  return std::isfinite(v) ? v : 0;
}
