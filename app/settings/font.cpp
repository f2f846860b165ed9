// The terminal font: the start-up load of the Font section and the Font command.
#include <cmath>
#include <cstring>

#include "app/settings/settings.h"
#include "platform/win/fontdlg.h"

namespace {

// What a missing section ("FALSE", size 0) or a value no font can have
// becomes: a face the font layer always maps to a monospaced one, and the
// shipped file's size.
constexpr const char* kFallbackFace = "Courier";
constexpr float kFallbackSize = 10;
constexpr double kSmallestSize = 4, kLargestSize = 96;

// A whole number for a 0/1 key, the fraction dropped, without overflowing.
int32_t Whole(double v) {
  if (!(v > -1e9 && v < 1e9)) return v > 0 ? 1 : 0;
  return int32_t(std::trunc(v));
}

}   // namespace

void LoadFontSettings(CTermProperties& control, const std::string& iniFileName) {
  std::string file = SettingsFileName(iniFileName);
  std::string name = ReadSetting(file, kFontSection, "Name");
  control.SetStrProperty("FontName", name == "FALSE" ? kFallbackFace : name);
  double size = SettingNumber(ReadSetting(file, kFontSection, "Size"));
  control.SetFloatProperty("FontSize", size >= kSmallestSize && size <= kLargestSize ? float(size) : kFallbackSize);
  control.SetNumProperty("FontBold", Whole(SettingNumber(ReadSetting(file, kFontSection, "Bold"))));
  control.SetNumProperty("FontItalic", SettingInt(ReadSetting(file, kFontSection, "Italic")));
  control.SetNumProperty("FontUnderline", SettingInt(ReadSetting(file, kFontSection, "Underline")));
}

bool FontCommand(CTermProperties& control, HWND parent) {
  // The dialog opens on the terminal's font, so that it can be kept or gone back to.
  LOGFONT lf{};
  std::string current = control.GetStrProperty("FontName");
  std::strncpy(lf.lfFaceName, current.c_str(), sizeof lf.lfFaceName - 1);
  float size = control.GetFloatProperty("FontSize");
  lf.lfHeight = -int32_t(std::lround((size > 0 ? size : kFallbackSize) * 96.0 / 72.0));
  lf.lfWeight = control.GetNumProperty("FontBold") ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = control.GetNumProperty("FontItalic") ? 1 : 0;
  lf.lfUnderline = control.GetNumProperty("FontUnderline") ? 1 : 0;
  CHOOSEFONT cf;
  cf.hwndOwner = parent;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFont(&cf)) return false;
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  int32_t points = cf.iPointSize / 10;
  int32_t italic = lf.lfItalic ? 1 : 0, bold = lf.lfWeight >= FW_BOLD ? 1 : 0, underline = lf.lfUnderline ? 1 : 0;
  control.SetStrProperty("FontName", face);
  control.SetFloatProperty("FontSize", float(points));
  control.SetNumProperty("FontItalic", italic);
  control.SetNumProperty("FontBold", bold);
  control.SetNumProperty("FontUnderline", underline);
  WriteSetting(kSettingsFile, kFontSection, "Name", face);
  WriteSetting(kSettingsFile, kFontSection, "Size", std::to_string(points));
  WriteSetting(kSettingsFile, kFontSection, "Italic", std::to_string(italic));
  WriteSetting(kSettingsFile, kFontSection, "Bold", std::to_string(bold));
  WriteSetting(kSettingsFile, kFontSection, "Underline", std::to_string(underline));
  return true;
}
