/*
 * Creates a pseudo-terminal and plays the far end of a serial line from its master side. The
 * constructor makes the master non-blocking, and the reading and writing methods build on that:
 * they loop over short polls, so the timed ones can keep to a deadline. Bytes taken by one call
 * are gone for the next, as nothing is buffered between calls.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace tt {

PtyPair::PtyPair(Slave slave) {
  // Close-on-exec: a tstcon started later must not hold the far end open, or
  // closing it here would never hang up the line.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
  slave_ = ptsname(master_);
  slaveKeep_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeep_ < 0) throw std::runtime_error("cannot open " + slave_);
  termios t{};
  tcgetattr(slaveKeep_, &t);
  // Without raw mode the line discipline would echo what the master writes back to it and
  // translate carriage returns and line feeds.
  cfmakeraw(&t);
  tcsetattr(slaveKeep_, TCSANOW, &t);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (slave == Slave::Released) {
    close(slaveKeep_);
    slaveKeep_ = -1;
  }
}

PtyPair::~PtyPair() {
  if (slaveKeep_ >= 0) close(slaveKeep_);
  if (master_ >= 0) close(master_);
}

void PtyPair::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    // The write took nothing, as when the line's buffer is full: wait up to 100 ms for room, then
    // retry from the first unsent byte.
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, 100);
  }
}

std::string PtyPair::Read(size_t want, int timeoutMs) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    // A chunk is kept whole, so the result can exceed want: with want 4 and 10 bytes waiting, all
    // 10 come back.
    if (n > 0) got.append(buf, size_t(n));
  }
  return got;
}

// No input reaches this size, so only the time-out ends the read.
std::string PtyPair::Drain(int timeoutMs) { return Read(size_t(-1), timeoutMs); }

std::string PtyPair::ReadUntil(const std::string& want, int timeoutMs) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches everything gathered so far, so a match split across two reads is found.
  while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 50);
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
  }
  return got;
}

// Discards pending output while waiting. With Slave::Released, call it only once the program has
// opened the slave, since until then the constructor's own close already reads as a hang-up.
bool PtyPair::WaitHangUp(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    char buf[256];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EIO) return true;   // the last slave descriptor closed
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 50);
  }
  return false;
}

}   // namespace tt
