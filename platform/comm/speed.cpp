// Line speeds that have no B constant (14400, 56000, ...), through the kernel's
// termios2 interface. Its header cannot share a file with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "platform/comm/driver.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace comm::impl {

bool SetCustomSpeed(int fd, unsigned speed) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = t.c_ospeed = speed;
  return ioctl(fd, TCSETS2, &t) == 0;
}

unsigned GetCustomSpeed(int fd) {
  termios2 t{};
  return ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}

}   // namespace comm::impl
