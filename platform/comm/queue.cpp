/*
 * A ring of bytes where head_ marks the oldest one and free space begins count_ bytes later,
 * wrapped; Push and Pop copy, while Front with Drop and Space with Commit work in place.
 */
#include <algorithm>
#include <cstring>

#include "platform/comm/driver.h"

namespace comm::impl {

size_t ByteQueue::Push(const uint8_t* p, size_t n) {
  n = std::min(n, room());
  // The max avoids a modulo by zero when there is no storage.
  size_t tail = (head_ + count_) % std::max<size_t>(buf_.size(), 1);
  for (size_t done = 0; done < n;) {
    // With 8 bytes of storage and tail 6, pushing 4 copies 2, then 2 at the start.
    size_t run = std::min(n - done, buf_.size() - tail);
    memcpy(buf_.data() + tail, p + done, run);
    done += run;
    tail = (tail + run) % buf_.size();
  }
  count_ += n;
  return n;
}

size_t ByteQueue::Pop(uint8_t* out, size_t n) {
  n = std::min(n, count_);
  for (size_t done = 0; done < n;) {
    size_t run = 0;
    const uint8_t* p = Front(&run);
    run = std::min(run, n - done);
    memcpy(out + done, p, run);
    Drop(run);
    done += run;
  }
  return n;
}

const uint8_t* ByteQueue::Front(size_t* n) const {
  *n = std::min(count_, buf_.size() - head_);
  return buf_.data() + head_;
}

void ByteQueue::Drop(size_t n) {
  n = std::min(n, count_);
  if (n == 0) return;
  head_ = (head_ + n) % buf_.size();
  count_ -= n;
  // Rewound when empty, so the next Space() offers the whole buffer in one run.
  if (count_ == 0) head_ = 0;
}

uint8_t* ByteQueue::Space(size_t* n) {
  if (room() == 0) {
    *n = 0;
    return buf_.data();
  }
  const size_t tail = (head_ + count_) % buf_.size();
  *n = std::min(room(), buf_.size() - tail);
  return buf_.data() + tail;
}

// The bytes must already lie where Space() pointed; only the count moves.
void ByteQueue::Commit(size_t n) { count_ += std::min(n, room()); }

}   // namespace comm::impl
