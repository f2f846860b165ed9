// The headless backend: surfaces that record what is drawn, fixed 8 x 16 text
// metrics, waiting with poll() on the watched descriptors, message boxes on
// standard error.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/win/answers.h"
#include "platform/win/winimpl.h"

namespace win {

namespace {

// Nothing is painted: each call becomes one DrawOp, with the area it covers in rect. A fill keeps
// its colour in bg, as the background of a text does.
class HeadlessSurface : public Surface {
 public:
  void Resize(int, int) override {}
  // Ops are made in place: a terminal records several for every row it draws.
  void DrawText(int x, int y, const RECT* clip, bool opaque, const char* text, int count, HFONT font, COLORREF fg,
                COLORREF bg) override {
    DrawOp& op = NewOp();
    // The op's own string is reused while it has room for count bytes. The assign below copies the
    // text, so the op does not depend on the caller's pointer.
    if (size_t(count) > op.chars.capacity()) op.chars = TakeTextBuffer();
    op.chars.assign(text, size_t(count));
    op.kind = DrawOp::Text;
    op.x = x;
    op.y = y;
    // Without a clip the rectangle is the text's cells: 3 characters at (10, 20) give 10, 20, 34,
    // 36.
    op.rect = clip ? *clip : RECT{x, y, x + 8 * count, y + 16};
    op.fg = fg;
    op.bg = bg;
    op.opaque = opaque;
    op.handle = IdFromHandle(font);
  }
  void Fill(const RECT& r, COLORREF c) override {
    DrawOp& op = NewOp();
    op.kind = DrawOp::Fill;
    op.rect = r;
    op.bg = c;
    op.opaque = true;
  }
  void Scroll(int dx, int dy, const RECT& area) override {
    DrawOp& op = NewOp();
    op.kind = DrawOp::Scroll;
    op.rect = area;
    op.dx = dx;
    op.dy = dy;
  }
  void DrawIcon(int x, int y, HICON icon) override { Image(DrawOp::Icon, x, y, IdFromHandle(icon)); }
  void DrawBitmap(int x, int y, HBITMAP bmp) override { Image(DrawOp::Bitmap, x, y, IdFromHandle(bmp)); }

 private:
  void Image(DrawOp::Kind kind, int x, int y, uint32_t handle) {
    DrawOp op;
    op.kind = kind;
    op.x = x;
    op.y = y;
    // A handle with no image resource counts as 32 x 32.
    SIZE size{32, 32};
    if (const ImageResource* img = ImageOfHandle(handle)) size = {img->width, img->height};
    op.rect = RECT{x, y, x + size.cx, y + size.cy};
    op.handle = handle;
    // The finished op replaces the slot whole, so fields not set here get their defaults.
    NewOp() = std::move(op);
  }
};

class Headless : public Backend {
 public:
  Headless() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  std::unique_ptr<Surface> CreateSurface(HWND) override { return std::make_unique<HeadlessSurface>(); }
  SIZE TextExtent(HFONT, const char*, int count) override { return SIZE{8 * count, 16}; }
  void WindowChanged(HWND, unsigned) override {}

  void Wait(int timeoutMs) override {
    // A copy, since a callback may add or remove watches during the loop below. The wake
    // descriptor sits at fds[0], so fds[i] belongs to watches[i - 1].
    std::vector<DescriptorWatch> watches = DescriptorWatches();
    std::vector<pollfd> fds;
    fds.push_back(pollfd{wake_, POLLIN, 0});
    for (const DescriptorWatch& w : watches) fds.push_back(pollfd{w.fd, w.events, 0});
    int n = poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    // A timeout and a failed or interrupted poll both return with no callback run.
    if (n <= 0) return;
    if (fds[0].revents) {
      uint64_t v;
      // The first read sets the counter to zero and the next one fails, which ends the loop; this
      // relies on EFD_NONBLOCK, or the second read would block.
      while (read(wake_, &v, sizeof v) > 0) {
      }
    }
    for (size_t i = 1; i < fds.size(); i++)
      if (fds[i].revents) RunDescriptorCallback(watches[i - 1].id, fds[i].revents);
  }

  void Wake() override {
    uint64_t one = 1;
    // The counter keeps the wake-up, so a Wake before Wait starts polling still ends that poll.
    // The write fails when the counter is full, and then it is readable anyway.
    ssize_t r = write(wake_, &one, sizeof one);
    (void)r;
  }

  int MessageBox(HWND, const char* text, const char* caption, UINT type) override {
    std::fprintf(stderr, "msgbox %s %s\n", QuoteBytes(caption).c_str(), QuoteBytes(text).c_str());
    std::fflush(stderr);
    // Nobody is asked and nothing blocks: the caller gets the default button at once.
    return DefaultMessageBoxButton(type);
  }

  void Beep() override {}
  void SetClipboardText(const std::string& text) override { clipboard_ = text; }
  std::string GetClipboardText() override { return clipboard_; }

 private:
  int wake_;
  std::string clipboard_;
};

}   // namespace

Backend* HeadlessBackend() {
  // Never deleted, so the pointer stays good even while static objects are destroyed at exit.
  static Headless* headless = new Headless;
  return headless;
}

}   // namespace win
