/*
 * Stores received bytes in a ring and keeps a tick for each screen and scroll-back row, in an
 * Arrivals object hung on the control's record. NoteArrived saves a chunk with its tick, cursor
 * row and push count. Its rows are stamped later, when rows are pushed off, the next chunk comes
 * or row times are asked for, because only the cursor's later place tells where the text went. In
 * the row lists 0 means no time yet.
 */
#include "control/serial/arrivals.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <vector>

#include "control/base/line_messages.h"

struct Arrivals {
  std::vector<uint8_t> ring = std::vector<uint8_t>(kArrivalsKept);
  // Counts every byte ever stored; byte number p sits at p % kArrivalsKept in the ring.
  uint64_t total = 0;
  uint32_t lastTick = 0;
  // Row times: the scroll-back's (oldest first) and the screen's.
  std::deque<uint32_t> back;
  std::vector<uint32_t> screen;
  uint32_t openTick = 0;
  uint32_t tickAnchor = 0;
  int64_t wallAnchorMs = 0;
  // The chunk last read, whose rows are stamped once it has been shown.
  uint32_t pendingTick = 0;
  int pendingRow = 0;
  uint64_t pushes = 0, pendingPushes = 0;
  bool stampCapture = false;
  bool atLineStart = true;
};

namespace {

Arrivals* Get(Ctl c) {
  ControlRecord* r = c.rec();
  if (!r->arrivals) {
    r->arrivals = new (std::nothrow) Arrivals;
    if (r->arrivals) {
      // Both clocks are read together, so StampText can later turn a tick into wall time by its
      // distance from this pair.
      r->arrivals->tickAnchor = GetTickCount();
      r->arrivals->wallAnchorMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    }
  }
  return r->arrivals;
}

// Follows changes of Rows and ScrollRows: added screen rows start at 0, and a scroll-back over its
// limit loses its oldest times first.
void FitRows(const ControlRecord* r, Arrivals* a) {
  a->screen.resize(size_t(std::max<int16_t>(r->Rows, 0)), 0);
  while (a->back.size() > size_t(std::max<int16_t>(r->ScrollRows, 0))) a->back.pop_front();
}

// The rows the last chunk wrote on, from where its cursor started (moved up
// by the rows pushed since) to where the cursor is, get its time unless they
// have one. The cursor's row counts only once something is on it (a row that
// is about to scroll away has).
void StampPending(Ctl c, Arrivals* a, bool cursorRowWritten) {
  if (!a->pendingTick) return;
  const ControlRecord* r = c.rec();
  FitRows(r, a);
  const int rows = int(a->screen.size());
  // With pendingRow 20, three rows pushed since, and the cursor now at row 22, column 0, rows 17
  // to 21 are stamped.
  const int pushed = int(std::min<uint64_t>(a->pushes - a->pendingPushes, uint64_t(rows)));
  const int last = int(r->cursorRow) - (cursorRowWritten || r->cursorCol > 0 ? 0 : 1);
  const int from = std::max(0, a->pendingRow - pushed), to = std::min(rows - 1, last);
  for (int row = from; row <= to; ++row)
    if (a->screen[size_t(row)] == 0) a->screen[size_t(row)] = a->pendingTick;
}

// Clearing the tick ends the chunk, so rows written afterwards can't take its time.
void Settle(Ctl c, Arrivals* a) {
  StampPending(c, a, false);
  a->pendingTick = 0;
}

}   // namespace

void NoteArrived(Ctl c, const uint8_t* bytes, uint16_t count) {
  if (count == 0) return;
  Arrivals* a = Get(c);
  if (!a) return;
  // The previous chunk must be settled before its tick, row and push count are overwritten below.
  Settle(c, a);
  for (uint16_t done = 0; done < count;) {
    const size_t at = size_t(a->total % kArrivalsKept);
    const size_t n = std::min<size_t>(count - done, kArrivalsKept - at);
    memcpy(a->ring.data() + at, bytes + done, n);
    a->total += n;
    done = uint16_t(done + n);
  }
  a->lastTick = GetTickCount();
  // A real tick of 0 would read as no time, so it becomes 1.
  if (a->lastTick == 0) a->lastTick = 1;
  a->pendingTick = a->lastTick;
  a->pendingRow = c.rec()->cursorRow;
  a->pendingPushes = a->pushes;
}

LRESULT ReadArrivals(Ctl c, LPARAM query) {
  auto* q = reinterpret_cast<ArrivalsQuery*>(query);
  if (!q) return 0;
  const Arrivals* a = c.rec()->arrivals;
  const uint64_t total = a ? a->total : 0;
  const uint64_t oldest = total > kArrivalsKept ? total - kArrivalsKept : 0;
  // A start already overwritten moves up to the oldest byte kept, and one past the end moves back
  // to total and copies nothing. The host sees the shift in the returned from; from plus size is
  // where its next read goes on.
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

void NoteRowsPushed(Ctl c, int16_t n) {
  Arrivals* a = c.rec()->arrivals;
  if (!a || n <= 0) return;
  const ControlRecord* r = c.rec();
  StampPending(c, a, true);   // rows leaving now were written by the chunk being shown
  FitRows(r, a);
  const size_t m = std::min(size_t(n), a->screen.size());
  for (size_t i = 0; i < m; ++i) a->back.push_back(a->screen[i]);
  a->screen.erase(a->screen.begin(), a->screen.begin() + ptrdiff_t(m));
  // Rows that came in at the bottom start without a time. The push count rises only after
  // stamping, which needs the rows' places before this push.
  a->screen.resize(size_t(r->Rows), 0);
  FitRows(r, a);
  a->pushes += uint64_t(n);
}

void NotePortOpened(Ctl c) {
  if (Arrivals* a = Get(c)) a->openTick = GetTickCount();
}

LRESULT ReadRowTimes(Ctl c, LPARAM query) {
  auto* q = reinterpret_cast<RowTimesQuery*>(query);
  if (!q) return 0;
  const ControlRecord* r = c.rec();
  Arrivals* a = Get(c);
  if (a) {
    Settle(c, a);
    FitRows(r, a);
  }
  for (int i = 0; q->ticks && i < q->count; ++i) {
    const int row = q->first + i;
    uint32_t t = 0;
    if (a && row >= 0 && size_t(row) < a->screen.size()) {
      t = a->screen[size_t(row)];
    } else if (a && row < 0 && size_t(-row) <= a->back.size()) {
      // Row -1 is the newest scroll-back row, so first -2 with count 4 gives the last two of back,
      // then screen rows 0 and 1. Rows outside both lists give 0.
      t = a->back[a->back.size() - size_t(-row)];
    }
    q->ticks[i] = t;
  }
  q->viewTop = r->viewTop;
  q->pageRows = r->pageRows;
  q->charHeight = r->charHeight;
  q->openTick = a ? a->openTick : 0;
  q->tickAnchor = a ? a->tickAnchor : 0;
  q->wallAnchorMs = a ? a->wallAnchorMs : 0;
  return 1;
}

LRESULT SetCaptureStamps(Ctl c, bool on) {
  if (Arrivals* a = Get(c)) {
    a->stampCapture = on;
    // The next byte captured gets a stamp even in the middle of a line.
    a->atLineStart = true;
  }
  return 0;
}

bool CaptureStamps(const ControlRecord* r) { return r->arrivals && r->arrivals->stampCapture; }

std::string StampText(const ControlRecord* r, uint32_t tick) {
  const Arrivals* a = r->arrivals;
  if (!a) return "";
  if (tick == 0) tick = GetTickCount();
  // The signed difference survives the tick counter's wrap and ticks before the anchor: anchor
  // 0xFFFFFFF0 and tick 0x10 give +32 ms.
  const int64_t ms = a->wallAnchorMs + int64_t(int32_t(tick - a->tickAnchor));
  const std::time_t secs = std::time_t(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  char date[32], zone[8];
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  strftime(zone, sizeof zone, "%z", &local);   // +0100
  char out[64];
  // The zone +0100 is cut into +01 and 00 to put the colon between them.
  snprintf(out, sizeof out, "%s.%03d%.3s:%.2s ", date, int(ms % 1000), zone, zone + 3);
  return out;
}

uint32_t ScreenRowTick(Ctl c, int row) {
  Arrivals* a = c.rec()->arrivals;
  if (!a) return 0;
  Settle(c, a);
  FitRows(c.rec(), a);
  return row >= 0 && size_t(row) < a->screen.size() ? a->screen[size_t(row)] : 0;
}

std::string TakeLineStamp(Ctl c, bool lineEnds) {
  Arrivals* a = c.rec()->arrivals;
  if (!a || !a->stampCapture) return "";
  // The chunk being shown gives the time; once it is settled, the last arrival does.
  std::string stamp = a->atLineStart ? StampText(c.rec(), a->pendingTick ? a->pendingTick : a->lastTick) : "";
  a->atLineStart = lineEnds;
  return stamp;
}
