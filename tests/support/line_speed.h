// The speed a tty is set to, custom speeds (termios2 BOTHER) included.
#pragma once

namespace tt {

unsigned LineSpeedOf(int fd);   // 0 when it cannot be read

}   // namespace tt
