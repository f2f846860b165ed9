// Lending the device to another process. The borrower reads and writes the
// descriptor itself; the driver stays away from it until it is reclaimed, and
// hands over first what it had already taken from the device.
#include <fcntl.h>
#include <unistd.h>

#include "platform/comm/driver.h"

namespace comm::impl {

int Device::LendDescriptor() {
  const int fd = Descriptor();
  return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}   // namespace comm::impl

using namespace comm::impl;

int LendComm(int id, std::string* pending) {
  Port* p = FindPort(id);
  if (!p || p->failed) return -1;
  if (p->dev->Descriptor() < 0) return -1;
  const int copy = p->dev->LendDescriptor();
  if (copy < 0) return -1;
  pending->clear();
  if (p->hasUnget) pending->push_back(char(p->unget));
  p->hasUnget = false;
  auto takeQueue = [&] {
    uint8_t buf[4096];
    while (size_t n = p->rx.Pop(buf, sizeof buf)) pending->append(reinterpret_cast<char*>(buf), n);
  };
  if (!p->lent) Service(*p);   // what the transmit queue holds goes out before the borrower starts
  takeQueue();
  // A parity mark the driver has begun to read is finished here: its other bytes
  // are already in the kernel (the line discipline queues a mark whole), and the
  // borrower must not start in the middle of one. A mark is at most three bytes.
  for (int i = 0; i < 3 && !p->lent && p->markState != 0 && !p->failed; ++i) {
    Service(*p);
    takeQueue();
  }
  p->lent = true;
  StopWatch(*p);
  return copy;
}

int ReclaimComm(int id) {
  Port* p = FindPort(id);
  if (!p) return -1;
  if (!p->lent) return 0;
  p->lent = false;
  p->markState = 0;
  p->dev->Reclaimed();
  // The borrower may have left the descriptor blocking or the line in its own
  // modes: the driver's are put back.
  const int fd = p->dev->Descriptor();
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (!p->failed) p->dev->Configure(p->dcb);
  // Line errors while it was lent were the borrower's to report.
  if (p->countersKnown) p->countersKnown = p->dev->Counters(&p->counters);
  // What comes up now (a line change at the hand-back) is told like any other.
  Notifying(*p, [p] { Service(*p); });
  return 0;
}
