#include "platform/win/qt/qtsurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/win/qt/qtbackend.h"
#include "platform/win/resource.h"

namespace winqt {
namespace {

constexpr size_t kCompactMin = 4096;

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
int Mod(int a, int m) { return m > 0 ? ((a % m) + m) % m : 0; }

// Icons and bitmaps come from the resource tables as ARGB pixels; their images
// are made once per handle.
QImage ImageFromResource(const ImageResource* res) {
  if (!res || !res->pixels || res->width <= 0 || res->height <= 0) return QImage();
  QImage img(res->width, res->height, QImage::Format_ARGB32);
  for (int row = 0; row < res->height; ++row)
    memcpy(img.scanLine(row), res->pixels + size_t(row) * res->width, size_t(res->width) * 4);
  return img;
}

QImage CachedImage(uint32_t id) {
  static std::unordered_map<uint32_t, QImage> cache;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  QImage img = ImageFromResource(win::ImageOfHandle(id));
  cache.emplace(id, img);
  return img;
}

bool g_keepOps = true;

}   // namespace

void KeepDrawOps(bool keep) { g_keepOps = keep; }

QtSurface::QtSurface(HWND w, std::function<void()> changed)
    : hwnd_(w), changed_(std::move(changed)), compactAt_(kCompactMin) {}

void QtSurface::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == img_.width() && height == img_.height()) return;
  Render();
  QImage next(width, height, QImage::Format_RGB32);
  next.fill(Qt::black);
  int rows = std::min(height, img_.height()), bytes = std::min(width, img_.width()) * 4;
  for (int r = 0; r < rows; ++r) memcpy(next.scanLine(r), Line(r), size_t(bytes));
  img_ = next;
  damaged_.assign(size_t(height), Span{});
  damagedWhole_ = true;
  scrolled_ = 0;
  width_ = width;
  height_ = height;
  origin_ = 0;
}

const QtFont* QtSurface::Font(HFONT font) {
  const uint32_t id = IdFromHandle(font);
  if (!lastFont_ || id != lastFontId_) {
    lastFont_ = FontFor(font);
    lastFontId_ = id;
  }
  return lastFont_.get();
}

// Recorded in place, as the headless surface does: a terminal draws several runs
// a row, and a flood would otherwise allocate for each.
void QtSurface::DrawText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font,
                         COLORREF fg, COLORREF bg) {
  QueueText(x, y, clip, opaque, text, count, font, fg, bg, false);
}

void QtSurface::DrawCellText(int x, int y, const RECT* clip, bool opaque, const char* utf8, int bytes, HFONT font,
                             COLORREF fg, COLORREF bg) {
  QueueText(x, y, clip, opaque, utf8, bytes, font, fg, bg, true);
}

void QtSurface::QueueText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font,
                          COLORREF fg, COLORREF bg, bool cells) {
  const QtFont* f = Font(font);
  count = text ? std::max(count, 0) : 0;
  // A terminal's runs come with their cell rectangle: the text is measured only without one.
  QRect area =
      clip ? ToQRect(*clip) : QRect(x, y, cells ? f->CellsWidth(text, count) : f->Width(text, count), f->height());
  if (g_keepOps) {
    win::DrawOp& op = NewOp();
    if (size_t(count) > op.chars.capacity()) op.chars = TakeTextBuffer();
    op.chars.assign(text ? text : "", size_t(count));
    op.kind = win::DrawOp::Text;
    op.rect = ToRect(area);
    op.x = x;
    op.y = y;
    op.fg = fg;
    op.bg = bg;
    op.opaque = opaque;
    op.handle = IdFromHandle(font);
  }
  Pending& p = NextSlot(Pending::Text, opaque, area);
  p.x = x;
  p.y = y;
  p.chars.assign(text ? text : "", size_t(count));
  p.font = f;
  p.cells = cells;
  p.fg = fg;
  p.bg = bg;
  Queue();
}

void QtSurface::Fill(const RECT& r, COLORREF c) {
  if (g_keepOps) {
    win::DrawOp& op = NewOp();
    op.kind = win::DrawOp::Fill;
    op.rect = r;
    op.bg = c;
    op.opaque = true;
  }
  Pending& p = NextSlot(Pending::Solid, true, ToQRect(r));
  p.bg = c;
  Queue();
}

void QtSurface::Scroll(int dx, int dy, const RECT& area) {
  if (g_keepOps) {
    win::DrawOp& op = NewOp();
    op.kind = win::DrawOp::Scroll;
    op.rect = area;
    op.dx = dx;
    op.dy = dy;
  }
  QRect a = ToQRect(area) & img_.rect();
  if (a.isEmpty() || (dx == 0 && dy == 0)) return;
  const int W = img_.width(), H = img_.height();
  // The rows that get other rows' pixels; every other row keeps its own.
  const QRect dest = a & a.translated(0, dy);
  if (dx == 0 && a.left() == 0 && a.width() == W && !dest.isEmpty() && H - dest.height() <= H / 4) {
    // A band of whole rows, most of the picture (a terminal's screen above a
    // strip of margin): the whole ring turns, and the few rows that stay are put
    // back where they were.
    const bool band = a != img_.rect();
    if (band) {
      Render();
      kept_.resize(size_t(H - dest.height()) * img_.bytesPerLine());
      uchar* to = kept_.data();
      for (int r = 0; r < H; ++r)
        if (r < dest.top() || r > dest.bottom()) to = std::copy_n(Line(r), img_.bytesPerLine(), to);
    }
    origin_ = Mod(origin_ - dy, H);
    if (band) {
      const uchar* from = kept_.data();
      for (int r = 0; r < H; ++r)
        if (r < dest.top() || r > dest.bottom()) {
          memcpy(Line(r), from, size_t(img_.bytesPerLine()));
          from += img_.bytesPerLine();
        }
    }
    // What was drawn moved with the picture; the rows that did not move are
    // shown anew (a whole picture's are the rows scrolled in).
    scrolled_ += dy;
    if (dest.top() > 0) MarkDamaged(QRect(0, 0, W, dest.top()));
    if (dest.bottom() < H - 1) MarkDamaged(QRect(0, dest.bottom() + 1, W, H - 1 - dest.bottom()));
    if (std::abs(scrolled_) >= H) damagedWhole_ = true;
  } else {
    Render();
    MovePixels(a, dx, dy);
    MarkDamaged(a);
  }
  if (changed_) changed_();
}

void QtSurface::DrawIcon(int x, int y, HICON icon) { DrawImage(win::DrawOp::Icon, x, y, IdFromHandle(icon), false); }

void QtSurface::DrawBitmap(int x, int y, HBITMAP bmp) {
  DrawImage(win::DrawOp::Bitmap, x, y, IdFromHandle(bmp), true);   // a bitmap is copied, not blended
}

// Icons and bitmaps: recorded at their image's size (32 x 32 when it has none),
// then queued for the picture.
void QtSurface::DrawImage(win::DrawOp::Kind kind, int x, int y, uint32_t handle, bool opaque) {
  QImage img = CachedImage(handle);
  if (g_keepOps) {
    win::DrawOp& op = NewOp();
    op.kind = kind;
    op.x = x;
    op.y = y;
    op.handle = handle;
    op.rect = RECT{x, y, x + (img.isNull() ? 32 : img.width()), y + (img.isNull() ? 32 : img.height())};
  }
  if (img.isNull()) return;
  Pending& p = NextSlot(Pending::Image, opaque, QRect(x, y, img.width(), img.height()));
  p.x = x;
  p.y = y;
  p.image = img;
  Queue();
}

void QtSurface::Flush() {
  if (changed_) changed_();
}

// Called for every run of output: kept free of calls into Qt.
QtSurface::Pending& QtSurface::NextSlot(Pending::Kind kind, bool opaque, const QRect& rect) {
  if (pendingCount_ == pending_.size()) pending_.emplace_back();
  Pending& p = pending_[pendingCount_];
  if (p.kind == Pending::Image) p.image = QImage();   // only an image slot holds one
  p.kind = kind;
  p.opaque = opaque;
  const int left = std::max(rect.x(), 0), top = std::max(rect.y(), 0);
  const int right = std::min(rect.x() + rect.width(), width_), bottom = std::min(rect.y() + rect.height(), height_);
  p.rect = right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
  p.shift = origin_;
  return p;
}

void QtSurface::Queue() {
  if (pending_[pendingCount_].rect.isEmpty()) return;   // the slot stays free
  MarkDamaged(pending_[pendingCount_].rect);
  ++pendingCount_;
  if (pendingCount_ < compactAt_) return;
  // Nothing has shown the picture for a while (a flood, or a hidden window):
  // drop what has been painted over since. Dropped slots move behind the kept
  // ones, their buffers with them.
  std::vector<bool> keep = Cull();
  size_t n = 0;
  for (size_t i = 0; i < pendingCount_; ++i)
    if (keep[i]) std::swap(pending_[n++], pending_[i]);
  pendingCount_ = n;
  compactAt_ = std::max(kCompactMin, 2 * n);
}

// Walks the queue from the newest request back, keeping per image row the span
// already painted by later opaque requests; a request wholly under such spans
// would be painted over, so it is skipped.
std::vector<bool> QtSurface::Cull() const {
  const int H = img_.height(), W = img_.width();
  std::vector<bool> keep(pendingCount_, false);
  if (H == 0 || W == 0) return keep;
  std::vector<int> lo(size_t(H), 0), hi(size_t(H), 0);
  int fullRows = 0;
  for (size_t i = pendingCount_; i-- > 0;) {
    if (fullRows == H) break;
    const Pending& op = pending_[i];
    const int left = op.rect.left(), right = op.rect.left() + op.rect.width();
    const int first = Mod(op.rect.top() + op.shift, H), rows = op.rect.height();
    bool covered = true;
    for (int k = 0, s = first; k < rows && covered; ++k, s = (s + 1 == H ? 0 : s + 1))
      covered = lo[size_t(s)] <= left && right <= hi[size_t(s)];
    if (covered) continue;
    keep[i] = true;
    if (!op.opaque) continue;
    for (int k = 0, s = first; k < rows; ++k, s = (s + 1 == H ? 0 : s + 1)) {
      int& l = lo[size_t(s)];
      int& h = hi[size_t(s)];
      bool wasFull = l <= 0 && h >= W;
      if (l >= h) {
        l = left;
        h = right;
      } else if (right >= l && left <= h) {
        l = std::min(l, left);
        h = std::max(h, right);
      } else if (right - left > h - l) {
        l = left;
        h = right;
      }
      if (!wasFull && l <= 0 && h >= W) ++fullRows;
    }
  }
  return keep;
}

void QtSurface::Render() {
  if (pendingCount_ == 0) return;
  std::vector<bool> keep = Cull();
  {
    QPainter p(&img_);
    for (size_t i = 0; i < pendingCount_; ++i)
      if (keep[i]) RenderOne(p, pending_[i]);
  }
  pendingCount_ = 0;
  compactAt_ = kCompactMin;
}

// A request is drawn in the coordinates it was made in, moved onto the ring:
// once where its first row lies now and once a whole image higher, for the part
// that wrapped past the bottom.
void QtSurface::RenderOne(QPainter& p, const Pending& op) const {
  const int H = img_.height();
  const int t = Mod(op.rect.top() + op.shift, H) - op.rect.top();
  for (int dy : {t, t - H}) {
    QRect target = op.rect.translated(0, dy) & img_.rect();
    if (target.isEmpty()) continue;
    p.save();
    p.setClipRect(target);
    p.translate(0, dy);
    switch (op.kind) {
      case Pending::Solid:
        p.fillRect(op.rect, ToColor(op.bg));
        break;
      case Pending::Text:
        if (op.opaque) p.fillRect(op.rect, ToColor(op.bg));
        if (op.cells)
          op.font->DrawCells(p, op.x, op.y, op.chars.data(), int(op.chars.size()), ToColor(op.fg));
        else
          op.font->Draw(p, op.x, op.y, op.chars.data(), int(op.chars.size()), ToColor(op.fg));
        break;
      case Pending::Image:
        if (op.opaque) p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(op.x, op.y), op.image);
        break;
    }
    p.restore();
  }
}

// Kept by physical row: a turn of the ring leaves it as it is, and what was
// drawn moves with the picture.
void QtSurface::MarkDamaged(const QRect& r) {
  const QRect d = r & img_.rect();
  if (d.isEmpty() || damagedWhole_) return;
  const int H = img_.height(), right = d.left() + d.width();
  for (int k = 0, s = Mod(d.top() + origin_, H); k < d.height(); ++k, s = (s + 1 == H ? 0 : s + 1)) {
    Span& sp = damaged_[size_t(s)];
    if (sp.left >= sp.right) {
      sp = Span{d.left(), right};
    } else {
      sp.left = std::min(sp.left, d.left());
      sp.right = std::max(sp.right, right);
    }
  }
}

uchar* QtSurface::Line(int logicalRow) {
  return img_.bits() + size_t(Mod(logicalRow + origin_, img_.height())) * size_t(img_.bytesPerLine());
}

void QtSurface::MovePixels(const QRect& area, int dx, int dy) {
  QRect dest = area & area.translated(dx, dy);
  if (dest.isEmpty()) return;
  const size_t bytes = size_t(dest.width()) * 4;
  const int srcLeft = dest.left() - dx;
  auto moveRow = [&](int row) { memmove(Line(row) + dest.left() * 4, Line(row - dy) + srcLeft * 4, bytes); };
  if (dy > 0) {
    for (int r = dest.bottom(); r >= dest.top(); --r) moveRow(r);
  } else {
    for (int r = dest.top(); r <= dest.bottom(); ++r) moveRow(r);
  }
}

// Only the rows and columns asked for are copied: a frame usually changes a few
// rows, and copying the whole picture for them was most of a frame's cost.
void QtSurface::PaintTo(QPainter& p, const QRect& area) const {
  const int W = img_.width(), H = img_.height();
  if (W == 0 || H == 0) return;
  const QRect want = area & img_.rect();
  if (want.isEmpty()) return;
  // Logical rows top..H - origin_ - 1 lie at physical rows from origin_ on; the rest from 0.
  const int split = H - origin_;
  const QRect upper = want & QRect(0, 0, W, split), lower = want & QRect(0, split, W, origin_);
  if (!upper.isEmpty()) p.drawImage(upper.topLeft(), img_, upper.translated(0, origin_));
  if (!lower.isEmpty()) p.drawImage(lower.topLeft(), img_, lower.translated(0, -split));
}

QtSurface::Damage QtSurface::TakeDamage() {
  Damage d;
  if (damagedWhole_) {
    d.region = img_.rect();
  } else {
    d.scrolled = scrolled_;
    // Runs of damaged rows, each as wide as its widest row.
    const int H = img_.height();
    QRect run;
    for (int r = 0; r <= H; ++r) {
      const Span sp = r < H ? damaged_[size_t(Mod(r + origin_, H))] : Span{};
      if (sp.left < sp.right) {
        run = run.isEmpty() ? QRect(sp.left, r, sp.right - sp.left, 1)
                            : run.united(QRect(sp.left, r, sp.right - sp.left, 1));
      } else if (!run.isEmpty()) {
        d.region += run;
        run = QRect();
      }
    }
  }
  std::fill(damaged_.begin(), damaged_.end(), Span{});
  scrolled_ = 0;
  damagedWhole_ = false;
  return d;
}

QImage QtSurface::Snapshot() {
  Render();
  if (origin_ == 0) return img_.copy();
  QImage out(img_.size(), img_.format());
  for (int r = 0; r < img_.height(); ++r) memcpy(out.scanLine(r), Line(r), size_t(img_.bytesPerLine()));
  return out;
}

}   // namespace winqt
