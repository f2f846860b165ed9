// View > Hex: what arrives from the line as a hex dump (offset, 16 bytes in
// hex, their printable form) in place of the terminal's screen, from the moment
// it was turned on, with a scroll-back of its own. The terminal goes on
// reading and interpreting behind it, so turning it off shows the screen as it
// is. Keys typed while it shows go to the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

// One dump line: "00000010  48 65 6c 6c 6f 0d 0a 00  ... |Hello...|", 77
// columns, so that it fits an 80-column terminal beside the scroll bar.
std::string HexDumpLine(uint64_t offset, const uint8_t* bytes, size_t count);

class CHexView {
 public:
  // Over the terminal control `control`, a child of parent.
  CHexView(HWND parent, HWND control);
  ~CHexView();
  CHexView(const CHexView&) = delete;
  CHexView& operator=(const CHexView&) = delete;

  HWND Window() const { return m_hWnd; }
  // Takes what arrived since the last look; true when there was something.
  bool TakeArrivals();
  // The dump of everything taken, line by line.
  std::vector<std::string> Lines() const;
  size_t ByteCount() const { return m_bytes.size(); }
  int TopLine() const { return m_nTop; }

  static constexpr size_t kMaxBytes = 4 * 1024 * 1024;   // older lines leave the scroll-back
  static LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp);

 private:
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Paint();
  void Scroll(int code, int pos);
  void Layout();
  int LineCount() const { return int((m_bytes.size() + 15) / 16); }
  int PageLines() const;

  HWND m_hWnd = nullptr;
  HWND m_hControl;
  std::string m_bytes;       // what arrived since the view was turned on (the latest kMaxBytes)
  uint64_t m_nFirst = 0;     // offset of m_bytes[0] in the dump
  uint64_t m_nNext = 0;      // the next arrival to take
  int m_nTop = 0;            // first line shown
  int m_cx = 8, m_cy = 16;   // cell size of the control's font
};
