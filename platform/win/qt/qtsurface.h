// A window's pixels on the display: a backing image that device contexts draw
// into and the window's widget shows.
//
// Drawing is cheap to ask for and paid for when the picture is shown: text and
// fills are queued and rendered when the widget paints (at most once a frame),
// and only what is still visible then is drawn. Scrolling the whole image moves
// a ring origin instead of pixels, so a terminal scrolling a line at a time costs
// nothing per line; other scrolls move the pixels. The damage a frame takes says
// how far the whole picture moved since the last one, so that the display can
// move the pixels it shows by as much and repaint only what was drawn. What is
// drawn is also kept in the window layer's ops, unless KeepDrawOps turned that off.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include "platform/win/backend.h"
#include "platform/win/qt/qtfont.h"

namespace winqt {

class QtSurface : public win::Surface {
 public:
  // changed runs when drawn pixels should reach the screen.
  QtSurface(HWND w, std::function<void()> changed);

  void Resize(int width, int height) override;
  void DrawText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font, COLORREF fg,
                COLORREF bg) override;
  void DrawCellText(int x, int y, const RECT* clip, bool opaque, const char* utf8, int bytes, HFONT font, COLORREF fg,
                    COLORREF bg) override;
  void Fill(const RECT& r, COLORREF c) override;
  void Scroll(int dx, int dy, const RECT& area) override;
  void DrawIcon(int x, int y, HICON icon) override;
  void DrawBitmap(int x, int y, HBITMAP bmp) override;
  void Flush() override;

  // Applies the queued drawing to the image.
  void Render();
  // Paints the part of the image (after Render) inside area, the image's
  // top-left corner at the origin.
  void PaintTo(QPainter& p, const QRect& area) const;
  // What changed since the last call. region: what was drawn into (and the rows
  // a scroll brought in), in the picture's coordinates now, row runs apart; scrolled: how far
  // the whole picture moved down (up when negative) since, so that what was
  // shown moved by as much is the picture but for rect. A resize, or a whole
  // picture's height of scrolling, damages the whole picture with no scroll.
  struct Damage {
    QRegion region;
    int scrolled = 0;
  };
  Damage TakeDamage();
  // The whole picture moved since the last TakeDamage.
  bool scrollPending() const { return scrolled_ != 0; }
  // The current picture, rows in order; renders first.
  QImage Snapshot();
  QSize size() const { return img_.size(); }
  HWND window() const { return hwnd_; }
  size_t pendingCount() const { return pendingCount_; }

 private:
  struct Pending {
    enum Kind : uint8_t { Text, Solid, Image } kind = Solid;   // Solid: a fill of one colour
    bool opaque = false;                                       // paints every pixel of rect
    bool cells = false;                                        // Text: UTF-8 one character a cell
    QRect rect;                                                // what it may change, clipped to the image
    int shift = 0;                                             // ring origin when it was asked for
    int x = 0, y = 0;
    std::string chars;
    const QtFont* font = nullptr;   // fonts live as long as the process
    COLORREF fg = 0, bg = 0;
    QImage image;
  };
  void QueueText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font, COLORREF fg,
                 COLORREF bg, bool cells);
  void DrawImage(win::DrawOp::Kind kind, int x, int y, uint32_t handle, bool opaque);
  // The next request's slot: slots are kept once rendered, so that their text
  // buffers serve again and a flood queues without allocating. Queue takes it.
  Pending& NextSlot(Pending::Kind kind, bool opaque, const QRect& rect);
  void Queue();
  const QtFont* Font(HFONT font);
  std::vector<bool> Cull() const;
  void RenderOne(QPainter& p, const Pending& op) const;
  void MovePixels(const QRect& area, int dx, int dy);
  uchar* Line(int logicalRow);

  HWND hwnd_;
  std::function<void()> changed_;
  QImage img_;
  int width_ = 0, height_ = 0;   // img_'s
  int origin_ = 0;               // physical row that holds logical row 0
  struct Span {
    int left = 0, right = 0;   // empty when left >= right
  };
  void MarkDamaged(const QRect& r);
  std::vector<Span> damaged_;      // per physical row: what changed in it since TakeDamage
  int scrolled_ = 0;               // the whole picture's move since TakeDamage
  bool damagedWhole_ = false;      // resized, or scrolled past showing anything again
  std::vector<uchar> kept_;        // rows a band scroll puts back
  std::vector<Pending> pending_;   // the first pendingCount_ are queued
  size_t pendingCount_ = 0;
  size_t compactAt_;
  uint32_t lastFontId_ = 0;
  std::shared_ptr<const QtFont> lastFont_;
};

}   // namespace winqt
