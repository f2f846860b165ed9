// POSIX tty devices: a serial port, a USB adapter, a pseudo-terminal slave.
//
// The descriptor is non-blocking for its whole life, held exclusively (TIOCEXCL
// against other openers, flock against other processes running as root), and
// raw with VMIN 1, so that a read of 0 bytes means the line hung up.
#include "platform/comm/tty.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace comm::impl {
namespace {

struct SpeedCode {
  unsigned speed;
  speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

speed_t SpeedConstant(unsigned speed) {
  for (const SpeedCode& s : kSpeeds)
    if (s.speed == speed) return s.code;
  return B0;
}

tcflag_t SizeFlag(uint8_t bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t ParityFlags(uint8_t parity) {
  switch (parity) {
    case ODDPARITY:
      return PARENB | PARODD;
    case EVENPARITY:
      return PARENB;
    case MARKPARITY:
      return PARENB | CMSPAR | PARODD;
    case SPACEPARITY:
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

// 1.5 stop bits exist only with 5-bit bytes, where the UART sends them for CSTOPB.
// With longer bytes the nearest sound choice is 2: every receiver accepts the
// longer gap.
tcflag_t StopFlag(const DCB& d) { return d.StopBits == ONESTOPBIT ? 0 : CSTOPB; }

constexpr tcflag_t kFrameFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

// A custom speed counts as applied when the driver came within 3%.
bool SpeedMatches(int fd, const termios& t, unsigned speed) {
  if (speed_t c = SpeedConstant(speed); c != B0) return cfgetospeed(&t) == c;
  unsigned got = GetCustomSpeed(fd);
  return got != 0 && got * 100 >= speed * 97 && got * 100 <= speed * 103;
}

// Unix98 pseudo-terminal slaves have majors 136..143.
bool IsPtySlave(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

}   // namespace

void MakeLine(termios* t, const DCB& d) {
  cfmakeraw(t);
  t->c_iflag = IGNBRK;   // breaks are counted by the driver, not put in the data
  if (d.fParity) t->c_iflag |= INPCK | PARMRK;
  if (d.fOutX) t->c_iflag |= IXON;
  if (d.fInX) t->c_iflag |= IXOFF;
  t->c_oflag = 0;
  t->c_lflag = 0;
  t->c_cflag &= ~kFrameFlags;
  t->c_cflag |= CREAD | CLOCAL | SizeFlag(d.ByteSize) | ParityFlags(d.Parity) | StopFlag(d);
  if (d.fOutxCtsFlow) t->c_cflag |= CRTSCTS;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  t->c_cc[VSTART] = cc_t(d.XonChar);
  t->c_cc[VSTOP] = cc_t(d.XoffChar);
}

TtyDevice::TtyDevice(int fd, bool programSide)
    : fd_(fd), programSide_(programSide), ptySlave_(!programSide && IsPtySlave(fd)) {
  int bits = 0;
  hasLines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
}

TtyDevice::~TtyDevice() { CloseDescriptor(); }

void TtyDevice::CloseDescriptor() {
  if (fd_ < 0) return;
  // The exclusive flag stays on the tty after close while anyone else holds it
  // open; clear it so that the next open here is not refused.
  if (!programSide_) ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
}

int TtyDevice::Read(uint8_t* buf, int n) {
  ssize_t r = read(fd_, buf, size_t(n));
  if (r > 0) return int(r);
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;   // 0: hung up; EIO, ENXIO, ENODEV: gone
}

int TtyDevice::Write(const uint8_t* buf, int n) {
  ssize_t w = write(fd_, buf, size_t(n));
  if (w >= 0) return int(w);
  return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

int TtyDevice::Configure(const DCB& d) {
  termios old{};
  if (tcgetattr(fd_, &old) != 0) return IE_HARDWARE;
  termios t = old;
  const unsigned speed = LineSpeed(d);
  const speed_t code = SpeedConstant(speed);
  if (!programSide_) MakeLine(&t, d);
  // A speed without a constant is set afterwards through the custom-speed call.
  cfsetispeed(&t, code != B0 ? code : B38400);
  cfsetospeed(&t, code != B0 ? code : B38400);
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return IE_HARDWARE;
  if (code == B0 && !SetCustomSpeed(fd_, speed)) {
    tcsetattr(fd_, TCSANOW, &old);
    return IE_BAUDRATE;
  }
  // tcsetattr succeeds when any part was applied: check that the frame is what
  // was asked (a driver without mark/space parity drops CMSPAR, for instance).
  // A pseudo-terminal always keeps 8 bits without parity: it frames no bytes.
  const tcflag_t checked = ptySlave_ ? kFrameFlags & ~(CSIZE | PARENB) : kFrameFlags;
  termios now{};
  if (tcgetattr(fd_, &now) != 0 || !SpeedMatches(fd_, now, speed) ||
      (!programSide_ && (now.c_cflag & checked) != (t.c_cflag & checked))) {
    tcsetattr(fd_, TCSANOW, &old);
    return IE_DEFAULT;
  }
  marks_ = !programSide_ && d.fParity;
  return 0;
}

bool TtyDevice::ModemLines(uint8_t* msr) {
  int bits = 0;
  if (!hasLines_ || ioctl(fd_, TIOCMGET, &bits) != 0) return false;
  *msr = uint8_t(((bits & TIOCM_CTS) ? MSR_CTS : 0) | ((bits & TIOCM_DSR) ? MSR_DSR : 0) |
                 ((bits & TIOCM_RNG) ? MSR_RI : 0) | ((bits & TIOCM_CAR) ? MSR_RLSD : 0));
  return true;
}

bool TtyDevice::Counters(LineCounters* c) {
  serial_icounter_struct ic{};
  if (ioctl(fd_, TIOCGICOUNT, &ic) != 0) return false;
  *c = LineCounters{uint32_t(ic.cts),    uint32_t(ic.dsr),   uint32_t(ic.rng),
                    uint32_t(ic.dcd),    uint32_t(ic.frame), uint32_t(ic.overrun),
                    uint32_t(ic.parity), uint32_t(ic.brk),   uint32_t(ic.buf_overrun)};
  return true;
}

int TtyDevice::SetLine(int function) {
  switch (function) {
    case SETXOFF:
      return tcflow(fd_, TCOOFF) == 0 ? 0 : -1;
    case SETXON:
      return tcflow(fd_, TCOON) == 0 ? 0 : -1;
  }
  int bit = (function == SETDTR || function == CLRDTR) ? TIOCM_DTR : TIOCM_RTS;
  bool raise = function == SETDTR || function == SETRTS;
  if (!hasLines_) return 0;
  return ioctl(fd_, raise ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? 0 : -1;
}

int TtyDevice::SetBreak(bool on) { return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : -1; }

void TtyDevice::DiscardKernelQueue(int queue) { tcflush(fd_, queue == 0 ? TCOFLUSH : TCIFLUSH); }

std::unique_ptr<Device> OpenTty(const std::string& path, int* err) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENODEV:
      case ENXIO:
      case ENOTDIR:
        *err = IE_BADID;
        break;
      case EBUSY:
        *err = IE_OPEN;
        break;
      default:
        *err = IE_HARDWARE;
        break;   // EACCES, EPERM, EIO, ...
    }
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    *err = IE_BADID;
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    *err = IE_OPEN;
    return nullptr;
  }
  ioctl(fd, TIOCEXCL);
  return std::make_unique<TtyDevice>(fd, false);
}

}   // namespace comm::impl
