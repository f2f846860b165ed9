// The transfer program's side of the transfer message: requests to the control
// that started it, named by the window handle on the command line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win.h"

namespace xfer {

enum Request : uint16_t {
  kStatusDialog = 1,
  kCommId = 2,
  kParent = 3,
  kProtocol = 4,
  kDone = 5,
  kFileSize = 6,
  kProgress = 7,
  kMessage = 8,
  kNextFile = 9,
  kFileDone = 10,
  kAbortPoll = 11,
  kDirection = 12,
  kFailed = 13,
  kFileAborted = 14,
  kCarrierLost = 15,
  kOutBufferSize = 16,
  kCarrierAbort = 17,
  kTimeout = 18,
  kSkipPoll = 19,
  kCommErrors = 20,
};
enum Direction { kNone = 0, kUpload = 1, kDownload = 2 };
constexpr size_t kNameSize = 129;   // 128 characters and the NUL

class Link {
 public:
  explicit Link(HWND window);
  int32_t Ask(Request code, int32_t value = 0) const;
  void Message(const std::string& text) const;
  // The next file: the names the program offers go in, the names the control
  // settled on come out (empty source on an upload: no more files).
  void NextFile(std::string* source, std::string* destination) const;
  // The control's port, borrowed; pending gets what the control had received already.
  int BorrowPort(int commId, std::string* pending) const;
  HWND window() const { return window_; }

 private:
  HWND window_;
  UINT message_;
};

}   // namespace xfer
