// The small status window of a transfer (file, bytes, a progress bar, Cancel),
// shown when the control asks for one and there is a display. It runs inside
// the transfer's own loop: Pump handles its events between polls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace xfer {

class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
  // dialogMode: the control's XferStatusDialog (1 modeless, 2 modal: kept above
  // other windows). Null for 0, without a display, or in a build without Qt.
  static std::unique_ptr<StatusWindow> Open(int dialogMode, bool upload);
  virtual void SetFile(const std::string& name, int64_t size) = 0;   // size < 0: unknown
  virtual void SetBytes(int64_t bytes) = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void Pump() = 0;
  // The transfer has ended: the window says how. A success is shown a moment; a
  // failure stays until it is closed (a while at most), unless the user ended it.
  virtual void ShowOutcome(bool success, const std::string& text, bool userEnded) = 0;
  virtual bool Cancelled() const = 0;   // Cancel was pressed or the window closed
};

}   // namespace xfer
