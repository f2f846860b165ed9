// View > Timestamps: a gutter left of the terminal that shows, for each row,
// when its first byte arrived: the time of day (HH:MM:SS.mmm), the time since
// the port was opened, or the time since the row before, as Mode in the
// [Timestamps] section of the settings says (clock, since-open,
// since-previous). The rows' times come from the terminal, which keeps them
// for the scroll-back as well; the screen itself is not touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

enum class GutterMode { Clock, SinceOpen, SincePrevious };
GutterMode GutterModeNamed(const std::string& name);   // Clock for anything unknown

// The text for a row's time (0: nothing arrived on it); previous is the time of
// the row above that has one (0: none).
std::string GutterText(GutterMode mode, uint32_t tick, uint32_t previous, uint32_t openTick, uint32_t tickAnchor,
                       int64_t wallAnchorMs);

class CTimeGutter {
 public:
  static constexpr int kColumns = 13;   // "HH:MM:SS.mmm" and a space
  CTimeGutter(HWND parent, HWND control, GutterMode mode);
  ~CTimeGutter();
  CTimeGutter(const CTimeGutter&) = delete;
  CTimeGutter& operator=(const CTimeGutter&) = delete;

  HWND Window() const { return m_hWnd; }
  int Width() const { return m_nWidth; }
  // Places the gutter at x, y with the control's height.
  void Place(int x, int y, int height);
  // Looks at the rows' times again; true when the texts changed.
  bool Refresh();
  const std::vector<std::string>& Texts() const { return m_texts; }   // one per row shown

  static LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp);

 private:
  void Paint();
  HWND m_hWnd = nullptr;
  HWND m_hControl;
  GutterMode m_mode;
  int m_nWidth = 0, m_cy = 16;
  std::vector<std::string> m_texts;
};
