// The capture file: the bytes shown (Standard), every byte written to the display
// (Binary), or the screen rows as text as they leave the screen (Visible). Write
// errors are ignored; the file is held with writing denied to others.
#include <string>

#include "control/serial/arrivals.h"
#include "control/terminal/capture.h"

void CaptureBytes(Ctl c, int16_t mode, const uint8_t* bytes, uint16_t count) {
  const ControlRecord* r = c.rec();
  if (r->CaptureMode != mode || r->captureFile == HFILE_ERROR || count == 0) return;
  if (mode != kCaptureStandard || !CaptureStamps(r)) {
    _lwrite(r->captureFile, bytes, count);
    return;
  }
  // Each line starts with the time its first byte arrived.
  std::string text;
  for (uint16_t i = 0; i < count; ++i) {
    text += TakeLineStamp(c, bytes[i] == '\n');
    text += char(bytes[i]);
  }
  _lwrite(r->captureFile, text.data(), UINT(text.size()));
}

void CaptureRows(Ctl c, int16_t n) {
  const ControlRecord* r = c.rec();
  if (r->CaptureMode != kCaptureVisible || r->captureFile == HFILE_ERROR || !r->screenChars) return;
  int rows = n < r->Rows ? n : r->Rows;
  // One line per row, trailing spaces removed, written in one call.
  std::string text;
  text.reserve(size_t(rows > 0 ? rows : 0) * size_t(r->Columns + 2));
  for (int row = 0; row < rows; ++row) {
    const char* chars = reinterpret_cast<const char*>(r->screenChars) + size_t(row) * size_t(r->Columns);
    int len = r->Columns;
    while (len > 0 && chars[len - 1] == ' ') --len;
    if (CaptureStamps(r)) {
      const uint32_t tick = ScreenRowTick(c, row);
      text += tick ? StampText(r, tick) : std::string(30, ' ');
    }
    text.append(chars, size_t(len));
    text += "\r\n";
  }
  if (!text.empty()) _lwrite(r->captureFile, text.data(), UINT(text.size()));
}

// A name change closes the old file (Visible mode logs the screen first) and opens
// the new one for appending, creating it when it does not exist.
ERR WriteCaptureFilename(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->captureFile != HFILE_ERROR) {
    CaptureRows(c, r->Rows);
    _lclose(r->captureFile);
    r->captureFile = HFILE_ERROR;
  }
  const char* name = r->CaptureFilename ? HostStringText(r->CaptureFilename) : nullptr;
  if (!name || !*name) return 0;
  constexpr UINT kMode = OF_WRITE | OF_SHARE_DENY_WRITE;
  HFILE f = OpenFile(name, kMode);
  if (f != HFILE_ERROR) {
    _llseek(f, 0, 2);
  } else {
    // A file another writer holds is not cut short: the create is refused as well.
    HFILE created = _lcreat(name, 0);
    if (created != HFILE_ERROR) _lclose(created);
    f = OpenFile(name, kMode);
  }
  if (f == HFILE_ERROR) return ERR_ACCESS;
  r->captureFile = int16_t(f);
  return 0;
}
