// What windows show: text cells of the OEM font, drawing through device
// contexts, the ring-scrolled and lazily rendered backing image, the caret.
#include <random>

#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>

#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtfont.h"
#include "platform/win/qt/qtsurface.h"
#include "platform/win/qt/tests/qt_fixture.h"
#include "platform/win/winloop.h"
#include "tests/support/wait.h"

namespace {

using qtt::Pump;

class QtSurfaceTest : public qtt::QtFixture {};

QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

TEST_F(QtSurfaceTest, OemFontHasConstantCellsThatConnectBoxDrawing) {
  HFONT oem = GetStockObject(OEM_FIXED_FONT);
  auto font = winqt::FontFor(oem);
  ASSERT_TRUE(font->fixed());
  EXPECT_EQ(font->codePage(), winqt::CodePage::Oem437);
  const int cw = font->Width("x", 1), ch = font->height();
  EXPECT_GE(cw, 6);
  EXPECT_GE(ch, 12);
  EXPECT_LE(ch, 16);   // the font's cell height
  EXPECT_EQ(font->Width("W", 1), cw);
  EXPECT_EQ(font->Width("\xDB", 1), cw);
  EXPECT_EQ(font->Width(std::string(80, 'i').c_str(), 80), 80 * cw);

  // Lines and blocks fill their cells edge to edge, so neighbours join up.
  winqt::QtSurface s(nullptr, {});
  s.Resize(4 * cw, ch);
  RECT r{0, 0, 4 * cw, ch};
  s.DrawText(0, 0, &r, true, "\xC4\xB3\xDB\x20", 4, oem, RGB(255, 255, 255), RGB(0, 0, 128));
  QImage img = s.Snapshot();
  const QRgb white = Rgb(255, 255, 255), blue = Rgb(0, 0, 128);
  bool lineAcross = false;   // some row of the horizontal line's cell is lit from edge to edge
  for (int y = 0; y < ch; ++y) lineAcross |= img.pixel(0, y) == white && img.pixel(cw - 1, y) == white;
  EXPECT_TRUE(lineAcross);
  bool lineDown = false;   // some column of the vertical line's cell is lit from top to bottom
  for (int x = cw; x < 2 * cw; ++x) lineDown |= img.pixel(x, 0) == white && img.pixel(x, ch - 1) == white;
  EXPECT_TRUE(lineDown);
  for (int y = 0; y < ch; ++y)
    for (int x = 2 * cw; x < 3 * cw; ++x) ASSERT_EQ(img.pixel(x, y), white) << x << "," << y;
  for (int y = 0; y < ch; ++y)
    for (int x = 3 * cw; x < 4 * cw; ++x) ASSERT_EQ(img.pixel(x, y), blue) << x << "," << y;
}

TEST_F(QtSurfaceTest, CodePagesOfTheTwoKindsOfFont) {
  EXPECT_EQ(winqt::ByteToUnicode(winqt::CodePage::Oem437, 0xC9), u'\u2554');   // double-line corner
  EXPECT_EQ(winqt::ByteToUnicode(winqt::CodePage::Oem437, 0x04), u'\u2666');   // the diamond of special graphics
  EXPECT_EQ(winqt::ByteToUnicode(winqt::CodePage::Oem437, 0x82), u'\u00E9');
  EXPECT_EQ(winqt::ByteToUnicode(winqt::CodePage::Ansi1252, 0x80), u'\u20AC');
  EXPECT_EQ(winqt::ByteToUnicode(winqt::CodePage::Ansi1252, 0xE9), u'\u00E9');
  std::string all;
  for (int b = 0x20; b < 0x100; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all += char(b);
  QString text = winqt::DecodeBytes(winqt::CodePage::Ansi1252, all.data(), int(all.size()));
  EXPECT_EQ(winqt::EncodeAnsi(text), all);
  EXPECT_EQ(winqt::EncodeAnsi(QString::fromUtf8("a\xe2\x86\x92"
                                                "b")),
            "ab");   // no arrow in 1252
}

LRESULT PaintRowsProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkColor(dc, RGB(128, 0, 0));
    RECT r{0, 0, 200, 16};
    ExtTextOut(dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "hello", 5, nullptr);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// A shown top-level window of a class of its own, once it is on the screen.
HWND ShownWindow(const char* className, WNDPROC proc, int width, int height) {
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClass(&wc);
  HWND w =
      CreateWindow(className, "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, 0, nullptr, nullptr);
  if (!QTest::qWaitForWindowExposed(winqt::WindowWidgetOf(w))) return nullptr;
  Pump();
  return w;
}

// The widget shows the surface, with the caret over it.
TEST_F(QtSurfaceTest, WidgetShowsWhatWasDrawnAndTheCaret) {
  HWND w = ShownWindow("PaintRows", PaintRowsProc, 300, 200);
  ASSERT_TRUE(w);
  QWidget* client = winqt::ClientWidgetOf(w);
  const QRgb red = Rgb(128, 0, 0);
  auto shown = [&] { return client->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_EQ(shown().pixel(199, 5), red);
  EXPECT_NE(shown().pixel(200, 5), red);   // clipped to the rectangle

  CreateCaret(w, nullptr, 8, 16);
  SetCaretPos(160, 0);
  ShowCaret(w);
  QImage img = shown();
  EXPECT_EQ(img.pixel(160, 8), Rgb(127, 255, 255));   // the block inverts what is under it
  EXPECT_EQ(img.pixel(167, 8), Rgb(127, 255, 255));
  EXPECT_EQ(img.pixel(168, 8), red);
  HideCaret(w);
  EXPECT_EQ(shown().pixel(160, 8), red);
  CreateCaret(w, nullptr, 0, 16);   // the thin bar
  SetCaretPos(160, 0);
  ShowCaret(w);
  img = shown();
  EXPECT_EQ(img.pixel(161, 8), Rgb(127, 255, 255));
  EXPECT_EQ(img.pixel(162, 8), red);
  DestroyCaret();
  EXPECT_EQ(shown().pixel(160, 8), red);
}

// The surface against a plain image that does every request at once: queued,
// culled and ring-scrolled drawing, byte text and cell text, must end up with the same pixels.
TEST_F(QtSurfaceTest, LazyRingDrawingMatchesDrawingAtOnce) {
  const int W = 320, H = 160;
  HFONT oem = GetStockObject(OEM_FIXED_FONT);
  auto font = winqt::FontFor(oem);
  winqt::QtSurface s(nullptr, {});
  s.Resize(W, H);
  QImage ref(W, H, QImage::Format_RGB32);
  ref.fill(Qt::black);
  const QRect all(0, 0, W, H);
  auto toRect = [](const QRect& q) { return RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}; };

  std::mt19937 rng(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const COLORREF palette[] = {RGB(0, 0, 0),       RGB(0, 0, 128),     RGB(0, 128, 0),   RGB(128, 0, 0),
                              RGB(192, 192, 192), RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255)};
  auto colour = [&] { return palette[pick(0, 7)]; };
  auto qc = [](COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };

  for (int step = 0; step < 3000; ++step) {
    int kind = pick(0, 9);
    if (kind <= 3 && pick(0, 3) == 0) {   // a row of cell text (UTF-8), as the VT220 emulation draws one
      int row = pick(0, H / 16 - 1), col = pick(0, 30);
      // ASCII, Latin-1, box drawing and blocks, and a wide character the cells cannot hold.
      const char32_t ranges[][2] = {{0x21, 0x7E}, {0xA1, 0xFF}, {0x2500, 0x259F}, {0x4E00, 0x4E20}};
      std::string text;
      int cells = 0;
      for (int i = pick(1, 20); i > 0; --i, ++cells) {
        const auto& r = ranges[pick(0, 9) == 0 ? 3 : pick(0, 2)];
        const char32_t u = char32_t(pick(int(r[0]), int(r[1])));
        QByteArray utf8 = QString::fromUcs4(&u, 1).toUtf8();
        text.append(utf8.constData(), size_t(utf8.size()));
      }
      COLORREF fg = colour(), bg = colour();
      int x = col * font->cellWidth(), y = row * 16;
      QRect box(x, y, cells * font->cellWidth(), 16);
      RECT clip = toRect(box);
      s.DrawCellText(x, y, &clip, true, text.data(), int(text.size()), oem, fg, bg);
      QPainter p(&ref);
      p.setClipRect(box & all);
      p.fillRect(box, qc(bg));
      font->DrawCells(p, x, y, text.data(), int(text.size()), qc(fg));
    } else if (kind <= 3) {   // a row of text, as a terminal draws one
      int row = pick(0, H / 16 - 1), col = pick(0, 30);
      std::string text;
      for (int i = pick(1, 20); i > 0; --i) text += char(pick(0x20, 0xFE));
      COLORREF fg = colour(), bg = colour();
      int x = col * font->cellWidth(), y = row * 16;
      QRect box(x, y, font->Width(text.data(), int(text.size())), 16);
      RECT clip = toRect(box);
      s.DrawText(x, y, &clip, true, text.data(), int(text.size()), oem, fg, bg);
      QPainter p(&ref);
      p.setClipRect(box & all);
      p.fillRect(box, qc(bg));
      font->Draw(p, x, y, text.data(), int(text.size()), qc(fg));
    } else if (kind <= 5) {
      QRect r(pick(-20, W), pick(-20, H), pick(0, W), pick(0, 60));
      COLORREF c = colour();
      s.Fill(toRect(r), c);
      QPainter(&ref).fillRect(r & all, qc(c));
    } else {
      // Mostly whole-area line scrolls (the ring); sometimes a band of whole rows
      // (a screen above a margin), part of the picture, or sideways.
      const int bandTop = pick(0, 12);
      QRect area = kind <= 7   ? all
                   : kind == 8 ? QRect(0, bandTop, W, H - bandTop - pick(0, 12))
                               : QRect(pick(0, W / 2), pick(0, H / 2), pick(1, W), pick(1, H));
      int dx = kind == 9 && pick(0, 1) ? pick(-40, 40) : 0;
      int dy = pick(0, 3) ? -16 * pick(1, 3) : pick(-50, 50);
      s.Scroll(dx, dy, toRect(area));
      QRect a = area & all;
      QRect dest = a & a.translated(dx, dy);
      if (!dest.isEmpty()) {
        QImage moved = ref.copy(dest.translated(-dx, -dy));
        QPainter(&ref).drawImage(dest.topLeft(), moved);
      }
      // What the scroll uncovered is invalid, and is painted next, as a window's
      // paint message would; until then its pixels are undefined.
      COLORREF c = colour();
      for (const QRect& strip : {QRect(a.left(), dy > 0 ? a.top() : a.bottom() + 1 + dy, a.width(), std::abs(dy)),
                                 QRect(dx > 0 ? a.left() : a.right() + 1 + dx, a.top(), std::abs(dx), a.height())}) {
        QRect st = strip & a;
        if (st.isEmpty()) continue;
        s.Fill(toRect(st), c);
        QPainter(&ref).fillRect(st, qc(c));
      }
    }
    if (pick(0, 99) == 0 || step == 2999) {
      QImage got = s.Snapshot();
      ASSERT_EQ(got, ref) << "after step " << step;
    }
  }
}

// A program that nobody inspects keeps only the pixels of what it draws.
TEST_F(QtSurfaceTest, DrawingIsKeptAsOpsOnlyWhileAsked) {
  HFONT oem = GetStockObject(OEM_FIXED_FONT);
  winqt::QtSurface s(nullptr, {});
  s.Resize(64, 16);
  RECT cell{0, 0, 64, 16};
  struct Restore {
    ~Restore() { winqt::KeepDrawOps(true); }
  } restore;
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    winqt::KeepDrawOps(keep);
    s.ops.clear();
    s.Fill(cell, RGB(0, 0, 128));
    s.DrawText(0, 0, &cell, true, "ab", 2, oem, RGB(255, 255, 255), RGB(128, 0, 0));
    s.Scroll(0, -16, cell);
    EXPECT_EQ(s.ops.size(), keep ? 3u : 0u);
    s.DrawText(0, 0, &cell, true, "ab", 2, oem, RGB(255, 255, 255), RGB(128, 0, 0));
    QImage img = s.Snapshot();
    EXPECT_EQ(img.pixel(63, 15), qRgb(128, 0, 0));   // the run's background, painted either way
  }
}

TEST_F(QtSurfaceTest, QueueStaysShortWhenNothingShowsIt) {
  HFONT oem = GetStockObject(OEM_FIXED_FONT);
  winqt::QtSurface s(nullptr, {});
  s.Resize(640, 400);
  RECT row{0, 384, 640, 400}, area{0, 0, 640, 400};
  for (int line = 0; line < 100000; ++line) {
    s.DrawText(0, 384, &row, true, "a line of text", 14, oem, RGB(192, 192, 192), RGB(0, 0, 0));
    s.Scroll(0, -16, area);
  }
  EXPECT_LT(s.pendingCount(), 10000u);
}

// Output comes in chunks with a look for waiting messages between them, and
// that look runs the event loop. The frame must show the whole burst, not its
// first chunk, and must be shown as soon as the loop goes to sleep.
TEST_F(QtSurfaceTest, AFrameShowsAWholeBurstOnceTheLoopSleeps) {
  HWND w = CreateWindow("STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(winqt::WindowWidgetOf(w)));
  QWidget* client = winqt::ClientWidgetOf(w);
  struct Frames : QObject {
    int drawn = 0;              // chunks drawn so far
    std::vector<int> painted;   // chunks drawn at each paint
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted.push_back(drawn);
      return false;
    }
  } frames;
  client->installEventFilter(&frames);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  auto chunk = [&](int left, HBRUSH b) {
    HDC dc = GetDC(w);
    RECT r{left, 0, left + 50, 50};
    FillRect(dc, &r, b);
    ReleaseDC(w, dc);
    ++frames.drawn;
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);   // the look between chunks
  };
  bool quick = false;
  for (int attempt = 0; attempt < 50 && !quick; ++attempt) {   // a frame's time must not pass mid-burst
    QTest::qWait(40);
    frames.drawn = 0;
    frames.painted.clear();
    QElapsedTimer burst;
    burst.start();
    chunk(0, red);
    chunk(100, blue);
    quick = burst.elapsed() < 10;
  }
  ASSERT_TRUE(quick);
  EXPECT_EQ(frames.painted, std::vector<int>{});   // nothing shown mid-burst
  QElapsedTimer slept;
  slept.start();
  win::WaitForWork(2000);   // the loop goes to sleep: the frame is shown first
  EXPECT_LT(slept.elapsed(), 1000);
  EXPECT_EQ(frames.painted, std::vector<int>{2});
  QImage img = client->grab().toImage();
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(105, 5), qRgb(0, 0, 255));
  client->removeEventFilter(&frames);
  DeleteObject(red);
  DeleteObject(blue);
  DestroyWindow(w);
}

LRESULT KeepPixelsProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;   // what a scroll uncovers is drawn by the test
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// Lines stream in a few at a time between frames, each scrolling the rows up
// (the whole client area, or a band of rows above a margin as a terminal's
// screen, or a few rows in the middle); the caret follows the last line. After
// every frame the pixels on show (the window's backing store, as the screen is
// read) are the surface's picture with the caret over it: a frame moves the
// pixels it showed and repaints only what changed, and must leave no row, and
// no caret, behind.
TEST_F(QtSurfaceTest, EachFrameShowsThePictureWhileLinesScrollIn) {
  HWND w = ShownWindow("KeepPixels", KeepPixelsProc, 300, 230);
  ASSERT_TRUE(w);
  QWidget* client = winqt::ClientWidgetOf(w);
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  client->installEventFilter(&paints);
  RECT cr;
  GetClientRect(w, &cr);
  const int rowH = 16, rows = cr.bottom / rowH - 1;   // a margin of more than a row below them
  const RECT screen{0, 0, cr.right, rows * rowH}, middle{0, rowH, cr.right, 4 * rowH};
  HFONT oem = GetStockObject(OEM_FIXED_FONT);
  const COLORREF colours[] = {RGB(128, 0, 0), RGB(0, 128, 0), RGB(0, 0, 128), RGB(128, 128, 0), RGB(0, 128, 128)};
  CreateCaret(w, nullptr, 8, rowH);
  ShowCaret(w);
  int line = 0;
  auto newLine = [&](const RECT* area) {
    ScrollWindow(w, 0, -rowH, area, area);
    const int bottom = area ? area->bottom : cr.bottom;
    HDC dc = GetDC(w);
    SelectObject(dc, oem);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, colours[line % 5]);
    const std::string text = "line " + std::to_string(line);
    RECT r{0, bottom - rowH, cr.right, bottom};
    ExtTextOut(dc, 0, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, text.data(), int(text.size()), nullptr);
    if (line % 7 == 0) {   // the margin changes now and then
      RECT margin{0, screen.bottom, cr.right, cr.bottom};
      HBRUSH b = CreateSolidBrush(colours[(line / 7) % 5]);
      FillRect(dc, &margin, b);
      DeleteObject(b);
    }
    ReleaseDC(w, dc);
    SetCaretPos(8 * (line % 30), bottom - rowH);
    ++line;
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);   // the look between chunks
  };
  const QPoint at = client->mapTo(client->window(), QPoint(0, 0));
  auto shownMatches = [&](std::string* why) {
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(client->window()->winId(), at.x(), at.y(), cr.right, cr.bottom)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage picture = winqt::WindowImage(w).convertToFormat(QImage::Format_RGB32);
    if (shown.size() != picture.size()) {
      *why = "sizes differ";
      return false;
    }
    const win::CaretState c = win::GetCaretState();
    const QRect caret(c.x, c.y, 8, rowH);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb want = picture.pixel(x, y), got = shown.pixel(x, y);
        // The caret blinks: its cell shows the picture inverted or not.
        const QRgb inverted = qRgb(255 - qRed(want), 255 - qGreen(want), 255 - qBlue(want));
        if (got == want || (caret.contains(x, y) && got == inverted)) continue;
        *why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " (row " + std::to_string(y / rowH) + ")";
        return false;
      }
    return true;
  };
  // How many lines come between two frames, and where they scroll.
  const struct {
    int lines;
    const RECT* area;
  } bursts[] = {{1, nullptr},        {3, nullptr}, {1, &screen}, {4, &screen}, {2, nullptr},
                {rows + 2, nullptr}, {1, &middle}, {2, &screen}, {1, nullptr}, {rows + 1, &screen},
                {3, &screen},        {2, &middle}, {1, &screen}, {5, nullptr}};
  for (int round = 0; round < 3; ++round)
    for (const auto& b : bursts) {
      const int before = paints.count;
      for (int i = 0; i < b.lines; ++i) newLine(b.area);
      ASSERT_TRUE(tt::WaitUntil(
          [&] {
            win::WaitForWork(20);
            return paints.count > before;
          },
          5000));
      win::WaitForWork(0);
      std::string why;
      ASSERT_TRUE(shownMatches(&why)) << why << " after line " << line << ", " << b.lines << " lines a frame";
    }
  client->removeEventFilter(&paints);
  DestroyCaret();
  DestroyWindow(w);
}

}   // namespace
