#include "control/serial/arrivals.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "control/base/line_messages.h"

struct Arrivals {
  std::vector<uint8_t> ring = std::vector<uint8_t>(kArrivalsKept);
  uint64_t total = 0;
  uint32_t lastTick = 0;
};

void NoteArrived(Ctl c, const uint8_t* bytes, uint16_t count) {
  if (count == 0) return;
  ControlRecord* r = c.rec();
  if (!r->arrivals) r->arrivals = new (std::nothrow) Arrivals;
  Arrivals* a = r->arrivals;
  if (!a) return;
  for (uint16_t done = 0; done < count;) {
    const size_t at = size_t(a->total % kArrivalsKept);
    const size_t n = std::min<size_t>(count - done, kArrivalsKept - at);
    memcpy(a->ring.data() + at, bytes + done, n);
    a->total += n;
    done = uint16_t(done + n);
  }
  a->lastTick = GetTickCount();
  if (a->lastTick == 0) a->lastTick = 1;
}

LRESULT ReadArrivals(Ctl c, LPARAM query) {
  auto* q = reinterpret_cast<ArrivalsQuery*>(query);
  if (!q) return 0;
  const Arrivals* a = c.rec()->arrivals;
  const uint64_t total = a ? a->total : 0;
  const uint64_t oldest = total > kArrivalsKept ? total - kArrivalsKept : 0;
  uint64_t from = std::clamp(q->from, oldest, total);
  uint32_t copied = 0;
  while (a && q->buffer && copied < q->size && from + copied < total) {
    const size_t at = size_t((from + copied) % kArrivalsKept);
    const size_t n = std::min<size_t>({size_t(q->size - copied), size_t(total - from - copied), kArrivalsKept - at});
    memcpy(q->buffer + copied, a->ring.data() + at, n);
    copied += uint32_t(n);
  }
  q->from = from;
  q->size = copied;
  q->total = total;
  q->lastTick = a ? a->lastTick : 0;
  return 1;
}

void ReleaseArrivals(ControlRecord* r) {
  delete r->arrivals;
  r->arrivals = nullptr;
}
