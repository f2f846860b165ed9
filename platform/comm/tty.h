// The tty device, shared by device paths and programs on a pseudo-terminal.
#pragma once

#include <termios.h>

#include "platform/comm/driver.h"

namespace comm::impl {

// The raw line of a DCB: frame, flow control and input handling (not the speed).
void MakeLine(termios* t, const DCB& d);

class TtyDevice : public Device {
 public:
  // programSide: fd is a pseudo-terminal master whose slave belongs to a program;
  // its line discipline is the program's, so only the speed is set on it.
  TtyDevice(int fd, bool programSide);
  ~TtyDevice() override;
  int Read(uint8_t* buf, int n) override;
  int Write(const uint8_t* buf, int n) override;
  int Configure(const DCB& dcb) override;
  bool ModemLines(uint8_t* msr) override;
  bool Counters(LineCounters* c) override;
  int SetLine(int function) override;
  int SetBreak(bool on) override;
  void DiscardKernelQueue(int queue) override;
  int Descriptor() const override { return fd_; }
  bool MarksErrors() const override { return marks_; }

 protected:
  void CloseDescriptor();

 private:
  int fd_;
  bool programSide_;
  bool ptySlave_;
  bool hasLines_ = false;
  bool marks_ = false;
};

}   // namespace comm::impl
